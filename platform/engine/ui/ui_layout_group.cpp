/*
 * Sizes and places a group's active children in two passes. The first measures each child,
 * gathering its size, its weight and the running total; the second turns the room left over into
 * wider slots or a starting offset and writes each child's rectangle. The passes can't be merged,
 * because a child's share depends on the weights of all of them. No measurements are kept between
 * calls, so every Apply starts again from the current rectangles.
 */
#include "platform/engine/ui/ui_layout_group.h"

#include <algorithm>
#include <vector>

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/ui/ui_layout.h"

namespace engine {
namespace UI {

void HorizontalOrVerticalLayoutGroup::DeclareFields(
    FieldDeclaration<HorizontalOrVerticalLayoutGroup>& d) {
  using G = HorizontalOrVerticalLayoutGroup;
  d.Member("padding", &G::padding)
      .Member("spacing", &G::spacing)
      .Member("childAlignment", &G::childAlignment)
      .Member("childControlWidth", &G::childControlWidth)
      .Member("childControlHeight", &G::childControlHeight)
      .Member("childForceExpandWidth", &G::childForceExpandWidth)
      .Member("childForceExpandHeight", &G::childForceExpandHeight);
}

void HorizontalOrVerticalLayoutGroup::Apply() {
  auto* self = gameObject() ? dynamic_cast<RectTransform*>(gameObject()->transform()) : nullptr;
  if (!self) return;
  const Rect area = self->rect();
  const float left = padding.x, right = padding.y, top = padding.z, bottom = padding.w;
  // Axis 0 is x (rightwards), 1 is y (downwards from the top), as the children are laid out.
  const float inner[2] = {area.width - left - right, area.height - top - bottom};
  const float start[2] = {left, top};
  const bool control[2] = {childControlWidth, childControlHeight};
  const bool expand[2] = {childForceExpandWidth, childForceExpandHeight};
  const int anchor = static_cast<int>(childAlignment);
  // Relies on TextAnchor counting in rows of three, left to right and then down: value 5 gives 5 %
  // 3 = 2 and 5 / 3 = 1, so x is 1.0 (right) and y is 0.5 (middle).
  const float align[2] = {(anchor % 3) * 0.5f, (anchor / 3) * 0.5f};
  const int along = axis_, across = 1 - axis_;
  auto preferred = [](const RectTransform* rt, int axis) {
    return axis == 0 ? LayoutUtility::GetPreferredWidth(rt) : LayoutUtility::GetPreferredHeight(rt);
  };
  auto flexible = [](const RectTransform* rt, int axis) {
    return axis == 0 ? LayoutUtility::GetFlexibleWidth(rt) : LayoutUtility::GetFlexibleHeight(rt);
  };

  struct Item {
    RectTransform* rt;
    float size[2];
    float weight;
  };
  std::vector<Item> items;
  float total = 0, weights = 0;
  for (int i = 0; i < self->childCount(); ++i) {
    auto* child = dynamic_cast<RectTransform*>(self->GetChild(i));
    if (!child || !child->gameObject()->activeSelf()) continue;
    if (auto* e = child->gameObject()->GetComponent<LayoutElement>(); e && e->ignoreLayout())
      continue;
    Item item{child, {child->sizeDelta().x, child->sizeDelta().y}, 0};
    if (control[along]) {
      item.size[along] = preferred(child, along);
      item.weight = std::max(flexible(child, along), 0.0f);
    }
    if (expand[along]) item.weight = std::max(item.weight, 1.0f);
    if (control[across]) {
      const bool fill = expand[across] || flexible(child, across) > 0;
      item.size[across] = fill ? inner[across] : std::min(preferred(child, across), inner[across]);
    }
    // Spacing is added before each child but the first, so three children count two gaps.
    total += item.size[along] + (items.empty() ? 0 : spacing);
    weights += item.weight;
    items.push_back(item);
  }
  const float room = inner[along] - total;
  // With 300 inside, two children of 100 and spacing 10, total is 210 and room 90; weights 1 and 2
  // make slots of 130 and 160, which with the gap fill the 300. Negative room is not shared but
  // goes through the alignment, so centred children that are too long stick out equally at both
  // ends.
  const bool share = room > 0 && weights > 0;
  float cursor = start[along] + (share ? 0 : room * align[along]);
  for (Item& item : items) {
    float slot = item.size[along];
    if (share) {
      slot += room * item.weight / weights;
      if (control[along]) item.size[along] = slot;
    }
    float topLeft[2];
    topLeft[along] = cursor + (slot - item.size[along]) * align[along];
    topLeft[across] = start[across] + (inner[across] - item.size[across]) * align[across];
    RectTransform* child = item.rt;
    const Vector2 size(item.size[0], item.size[1]);
    // Pivot y counts from the bottom, hence 1 - pivot.y: a 100 by 40 child at (10, 20) with a
    // centred pivot gets (60, -40).
    const Vector2 pivot = child->pivot();
    // Anchored to the group's top-left corner; positions count down from it.
    const Vector2 anchored(topLeft[0] + pivot.x * size.x, -(topLeft[1] + (1 - pivot.y) * size.y));
    if (child->anchorMin() != Vector2(0, 1)) child->set_anchorMin({0, 1});
    if (child->anchorMax() != Vector2(0, 1)) child->set_anchorMax({0, 1});
    if (child->sizeDelta() != size) child->set_sizeDelta(size);
    if (child->anchoredPosition() != anchored) child->set_anchoredPosition(anchored);
    cursor += slot + spacing;
  }
}

}  // namespace UI
}  // namespace engine

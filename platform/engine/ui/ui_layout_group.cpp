#include "platform/engine/ui/ui_layout_group.h"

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
      .Member("childControlWidth", &G::childControlWidth)
      .Member("childControlHeight", &G::childControlHeight);
}

void HorizontalOrVerticalLayoutGroup::Apply() {
  auto* self = gameObject() ? dynamic_cast<RectTransform*>(gameObject()->transform()) : nullptr;
  if (!self) return;
  const Rect area = self->rect();
  const float left = padding.x, right = padding.y, top = padding.z, bottom = padding.w;
  const float innerWidth = area.width - left - right, innerHeight = area.height - top - bottom;
  float cursor = axis_ == 0 ? left : top;
  for (int i = 0; i < self->childCount(); ++i) {
    auto* child = dynamic_cast<RectTransform*>(self->GetChild(i));
    if (!child || !child->gameObject()->activeSelf()) continue;
    if (auto* e = child->gameObject()->GetComponent<LayoutElement>(); e && e->ignoreLayout()) continue;
    Vector2 size = child->sizeDelta();
    if (childControlWidth) size.x = axis_ == 0 ? LayoutUtility::GetPreferredWidth(child) : innerWidth;
    if (childControlHeight) size.y = axis_ == 1 ? LayoutUtility::GetPreferredHeight(child) : innerHeight;
    const Vector2 topLeft = axis_ == 0 ? Vector2(cursor, top) : Vector2(left, cursor);
    const Vector2 pivot = child->pivot();
    // Anchored to the group's top-left corner; positions count down from it.
    const Vector2 anchored(topLeft.x + pivot.x * size.x, -(topLeft.y + (1 - pivot.y) * size.y));
    if (child->anchorMin() != Vector2(0, 1)) child->set_anchorMin({0, 1});
    if (child->anchorMax() != Vector2(0, 1)) child->set_anchorMax({0, 1});
    if (child->sizeDelta() != size) child->set_sizeDelta(size);
    if (child->anchoredPosition() != anchored) child->set_anchoredPosition(anchored);
    cursor += (axis_ == 0 ? size.x : size.y) + spacing;
  }
}

}  // namespace UI
}  // namespace engine

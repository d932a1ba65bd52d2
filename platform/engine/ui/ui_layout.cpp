/*
 * Measures UI objects from their layout components and resizes those with a ContentSizeFitter.
 * Enabled fitters sit in one static list; LayoutPass hooks Run into LateUpdate, which walks that
 * list, widths first and heights second. Each fitter asks LayoutUtility for a minimum or preferred
 * size, and SetSizeWithCurrentAnchors turns it into a sizeDelta and dirties the object's graphics.
 */
#include "platform/engine/ui/ui_layout.h"

#include <algorithm>

#include "platform/engine/base/profiler.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/ui/ui_graphic.h"

namespace engine {
namespace UI {
namespace {

// Holds raw pointers, so a fitter has to be taken out before its memory goes; OnDisable and the
// destructor both do so.
std::vector<ContentSizeFitter*>& Fitters() {
  static std::vector<ContentSizeFitter*> list;
  return list;
}

enum class Property { Min, Preferred, Flexible };

// The highest layoutPriority wins and ties take the larger value: 300 at priority 0, 100 and 120
// at priority 1 give 120. Negative values count as unset and are passed over, leaving `fallback`
// if nothing else answers. Disabled or destroyed components are skipped.
float LayoutProperty(const RectTransform* rect, int axis, Property property, float fallback) {
  if (!rect || !rect->gameObject()) return 0;
  float best = fallback;
  int bestPriority = -1000000;
  for (const auto& c : rect->gameObject()->components()) {
    auto* element = dynamic_cast<ILayoutElement*>(c.get());
    if (!element || c->IsDestroyed()) continue;
    auto* behaviour = dynamic_cast<Behaviour*>(c.get());
    if (behaviour && !behaviour->isActiveAndEnabled()) continue;
    // An active LayoutElement that ignores layout zeroes the result, whatever earlier components
    // offered.
    if (auto* le = dynamic_cast<LayoutElement*>(c.get()); le && le->ignoreLayout()) return 0;
    float value;
    switch (property) {
      case Property::Min:
        value = axis == 0 ? element->minWidth() : element->minHeight();
        break;
      case Property::Preferred:
        value = axis == 0 ? element->preferredWidth() : element->preferredHeight();
        break;
      default:
        value = axis == 0 ? element->flexibleWidth() : element->flexibleHeight();
        break;
    }
    if (value < 0) continue;
    const int priority = element->layoutPriority();
    if (priority > bestPriority) {
      best = value;
      bestPriority = priority;
    } else if (priority == bestPriority && value > best) {
      best = value;
    }
  }
  return best;
}

}  // namespace

namespace LayoutUtility {
float GetMinWidth(const RectTransform* r) {
  return LayoutProperty(r, 0, Property::Min, 0);
}
float GetPreferredWidth(const RectTransform* r) {
  // Preferred never falls below the minimum: a minimum of 80 with a preferred 50 gives 80.
  return std::max(GetMinWidth(r), LayoutProperty(r, 0, Property::Preferred, 0));
}
float GetFlexibleWidth(const RectTransform* r) {
  return LayoutProperty(r, 0, Property::Flexible, 0);
}
float GetMinHeight(const RectTransform* r) {
  return LayoutProperty(r, 1, Property::Min, 0);
}
float GetPreferredHeight(const RectTransform* r) {
  return std::max(GetMinHeight(r), LayoutProperty(r, 1, Property::Preferred, 0));
}
float GetFlexibleHeight(const RectTransform* r) {
  return LayoutProperty(r, 1, Property::Flexible, 0);
}
}  // namespace LayoutUtility

// Sets the size along one axis (0 is width, 1 height) without moving the anchors. sizeDelta is
// what the size adds to the anchored span of the parent: for size 300 in a parent 800 wide with
// anchors 0.25 to 0.75, the span is 400 and the delta -100. Without a RectTransform parent the
// delta is the size itself.
void SetSizeWithCurrentAnchors(RectTransform* rect, int axis, float size) {
  if (!rect) return;
  float parentSize = 0;
  if (auto* p = dynamic_cast<const RectTransform*>(rect->parent()))
    parentSize = axis == 0 ? p->rect().width : p->rect().height;
  Vector2 delta = rect->sizeDelta();
  const float anchors = axis == 0 ? rect->anchorMax().x - rect->anchorMin().x
                                  : rect->anchorMax().y - rect->anchorMin().y;
  const float value = size - parentSize * anchors;
  float& slot = axis == 0 ? delta.x : delta.y;
  // Stops here when nothing changed; otherwise the per-frame layout pass would dirty and rebuild
  // these graphics each frame.
  if (slot == value) return;
  slot = value;
  rect->set_sizeDelta(delta);
  if (GameObject* go = rect->gameObject())
    for (Graphic* g : go->GetComponents<Graphic>()) g->SetVerticesDirty();
}

ContentSizeFitter::~ContentSizeFitter() {
  auto& list = Fitters();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void ContentSizeFitter::OnEnable() {
  Fitters().push_back(this);
}

void ContentSizeFitter::OnDisable() {
  auto& list = Fitters();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<ContentSizeFitter*>& ContentSizeFitter::Enabled() {
  return Fitters();
}

void ContentSizeFitter::Fit(int axis, FitMode mode) {
  auto* rect = gameObject() ? dynamic_cast<RectTransform*>(gameObject()->transform()) : nullptr;
  // Unconstrained leaves the axis as it was set by hand or by other code.
  if (!rect || mode == FitMode::Unconstrained) return;
  const float size =
      mode == FitMode::MinSize
          ? (axis == 0 ? LayoutUtility::GetMinWidth(rect) : LayoutUtility::GetMinHeight(rect))
          : (axis == 0 ? LayoutUtility::GetPreferredWidth(rect)
                       : LayoutUtility::GetPreferredHeight(rect));
  SetSizeWithCurrentAnchors(rect, axis, size);
}

void ContentSizeFitter::SetLayoutHorizontal() {
  Fit(0, horizontalFit_);
}
void ContentSizeFitter::SetLayoutVertical() {
  Fit(1, verticalFit_);
}

LayoutPass::LayoutPass(Engine& engine) : engine_(&engine) {
  hook_ = engine.AddHook(FramePhase::LateUpdate, [] { Run(); });
}

LayoutPass::~LayoutPass() {
  // The stored pointer is only compared until it proves to be the current engine, so an engine
  // that has been replaced is not touched.
  if (Engine::Current() == engine_) engine_->RemoveHook(hook_);
}

void LayoutPass::Run() {
  APPHOST_PROFILE_SCOPE("UI layout");
  // Sizing runs the graphics' dirty callbacks, which may disable or destroy fitters: walk a
  // copy and skip the ones that left the list.
  const std::vector<ContentSizeFitter*> fitters = Fitters();
  // Searches by address without dereferencing, so it can be asked about a fitter that has already
  // been destroyed.
  auto live = [](ContentSizeFitter* f) {
    const auto& now = Fitters();
    return std::find(now.begin(), now.end(), f) != now.end();
  };
  // All widths are settled before any height, because a preferred height may depend on the width,
  // as with wrapped text. Liveness is tested again before each call, since any earlier one may
  // have removed fitters.
  for (ContentSizeFitter* f : fitters)
    if (live(f)) f->SetLayoutHorizontal();
  for (ContentSizeFitter* f : fitters)
    if (live(f)) f->SetLayoutVertical();
}

}  // namespace UI
}  // namespace engine

#include "platform/engine/ui/ui_scroll_rect.h"

#include <algorithm>

#include "platform/engine/ui/ui_graphic.h"

namespace engine {
namespace UI {

void ScrollRect::DeclareFields(FieldDeclaration<ScrollRect>& d) {
  d.Value("horizontal", &ScrollRect::horizontal, &ScrollRect::set_horizontal)
      .Value("vertical", &ScrollRect::vertical, &ScrollRect::set_vertical)
      .Value("movementType", &ScrollRect::movementType, &ScrollRect::set_movementType)
      .Reference(
          "content", "RectTransform", [](const ScrollRect& s) { return s.content_; },
          [](ScrollRect& s, ObjectHandle h) { s.content_ = h; })
      .Reference(
          "viewport", "RectTransform", [](const ScrollRect& s) { return s.viewport_; },
          [](ScrollRect& s, ObjectHandle h) { s.viewport_ = h; });
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != InputButton::Left || !isActiveAndEnabled()) return;
  dragging_ = true;
  lastPointer_ = e.position;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || e.button != InputButton::Left || !isActiveAndEnabled()) return;
  RectTransform* c = content();
  const Vector2 wanted = e.position - lastPointer_;
  lastPointer_ = e.position;
  if (!c) return;
  const Vector2 move = Allowed(wanted);
  if (move.x == 0 && move.y == 0) return;
  // Screen pixels to the content's local units: undo the scale of what holds it.
  Vector3 scale = Vector3::one();
  if (Transform* p = c->parent()) scale = p->lossyScale();
  const Vector2 local{scale.x != 0 ? move.x / scale.x : 0, scale.y != 0 ? move.y / scale.y : 0};
  c->set_anchoredPosition(c->anchoredPosition() + local);
  onValueChanged_.Invoke(c->anchoredPosition());
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  dragging_ = false;
}

Vector2 ScrollRect::Allowed(Vector2 wanted) const {
  Vector2 move{horizontal_ ? wanted.x : 0, vertical_ ? wanted.y : 0};
  if (movementType_ != MovementType::Clamped) return move;
  const RectTransform* c = content();
  const GameObject* viewObject = viewport() ? viewport()->gameObject() : gameObject();
  Rect content, view;
  if (!c || !ScreenRectOf(c->gameObject(), &content) || !ScreenRectOf(viewObject, &view))
    return move;
  // Keeps the content covering the view: its low edge at or below the view's, its high edge at
  // or above. A content smaller than the view stays where it is.
  auto clampAxis = [](float m, float cMin, float cMax, float vMin, float vMax) {
    if (cMax - cMin <= vMax - vMin) return 0.0f;
    const float lo = vMax - cMax;  // most negative move
    const float hi = vMin - cMin;  // most positive move
    return std::clamp(m, std::min(lo, 0.0f), std::max(hi, 0.0f));
  };
  move.x = clampAxis(move.x, content.xMin(), content.xMax(), view.xMin(), view.xMax());
  move.y = clampAxis(move.y, content.yMin(), content.yMax(), view.yMin(), view.yMax());
  return move;
}

}  // namespace UI
}  // namespace engine

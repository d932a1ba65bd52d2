#include "host/presentation/fixed_nest_scroll_rect.h"

#include <cmath>

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/ui/ui_scroll_rect.h"

namespace AppFramework {

using engine::UI::ScrollRect;

namespace {
engine::ObjectHandle HandleOf(const engine::Object* o) {
  return o ? o->handle() : engine::ObjectHandle{};
}
}  // namespace

ScrollRect* FixedNestScrollRect::thisScrollRect() const {
  return engine::Object::ResolveAs<ScrollRect>(thisScrollRect_);
}
void FixedNestScrollRect::set_thisScrollRect(ScrollRect* s) {
  thisScrollRect_ = HandleOf(s);
}
ScrollRect* FixedNestScrollRect::anotherScrollRect() const {
  return engine::Object::ResolveAs<ScrollRect>(anotherScrollRect_);
}
void FixedNestScrollRect::set_anotherScrollRect(ScrollRect* s) {
  anotherScrollRect_ = HandleOf(s);
}
engine::Transform* FixedNestScrollRect::parent() const {
  return engine::Object::ResolveAs<engine::Transform>(parent_);
}

void FixedNestScrollRect::FindScrollRects() {
  engine::Transform* now = transform()->parent();
  // An object at the top has no parent to compare with: it still needs its own scroll view.
  if (now == parent() && (now || thisScrollRect())) return;
  parent_ = HandleOf(now);
  anotherScrollRect_ = {};
  // Nearest first, disabled views included: this behaviour disables them itself.
  int found = 0;
  for (engine::Transform* t = transform(); t && found < 2; t = t->parent()) {
    for (ScrollRect* s : t->gameObject()->GetComponents<ScrollRect>()) {
      if (found == 0)
        thisScrollRect_ = s->handle();
      else if (found == 1)
        anotherScrollRect_ = s->handle();
      if (++found == 2) break;
    }
  }
}

bool FixedNestScrollRect::IsSideways(engine::Vector2 delta) {
  // The angle from up lies strictly between 45 and 135 degrees exactly when the drag moves
  // further across than up or down; comparing the components keeps a drag at exactly 45
  // degrees an up/down drag, where an arc cosine would land either side of 45 by rounding.
  return std::fabs(delta.x) > std::fabs(delta.y);
}

void FixedNestScrollRect::OnBeginDrag(engine::UI::PointerEventData& e) {
  if (ScrollRect* self = thisScrollRect()) thisIsUpAndDown = self->vertical();
  if (ScrollRect* other = anotherScrollRect()) other->OnBeginDrag(e);
}

void FixedNestScrollRect::OnDrag(engine::UI::PointerEventData& e) {
  ScrollRect* other = anotherScrollRect();
  if (!other) return;
  other->OnDrag(e);
  ScrollRect* self = thisScrollRect();
  if (IsSideways(e.delta)) {
    if (self) self->set_enabled(!thisIsUpAndDown);
    other->set_enabled(thisIsUpAndDown);
  } else {
    other->set_enabled(!thisIsUpAndDown);
    if (self) self->set_enabled(thisIsUpAndDown);
  }
}

void FixedNestScrollRect::OnEndDrag(engine::UI::PointerEventData& e) {
  ScrollRect* other = anotherScrollRect();
  if (!other) return;
  other->OnEndDrag(e);
  other->set_enabled(true);
  if (ScrollRect* self = thisScrollRect()) self->set_enabled(true);
}

void FixedNestScrollRect::DeclareFields(engine::FieldDeclaration<FixedNestScrollRect>& d) {
  d.Reference(
       "thisScrollRect", "ScrollRect",
       [](const FixedNestScrollRect& f) { return f.thisScrollRect_; },
       [](FixedNestScrollRect& f, engine::ObjectHandle h) { f.thisScrollRect_ = h; })
      .Reference(
          "anotherScrollRect", "ScrollRect",
          [](const FixedNestScrollRect& f) { return f.anotherScrollRect_; },
          [](FixedNestScrollRect& f, engine::ObjectHandle h) { f.anotherScrollRect_ = h; })
      .Value(
          "thisIsUpAndDown", [](const FixedNestScrollRect& f) { return f.thisIsUpAndDown; },
          [](FixedNestScrollRect& f, bool v) { f.thisIsUpAndDown = v; });
}

}  // namespace AppFramework

/*
 * Turns pointer events into a tint and a click. The pointer handlers record over_ and down_,
 * state() reduces those and interactable_ to one state, and ApplyTint multiplies the graphic's
 * untinted colour by that state's colour. A click takes its own path through Press, which does not
 * look at down_.
 */
#include "platform/engine/ui/ui_button.h"

#include "platform/engine/core/game_object.h"
#include "platform/engine/ui/ui_graphic.h"

namespace engine {
namespace UI {

void Button::DeclareFields(FieldDeclaration<Button>& d) {
  d.Value("interactable", &Button::interactable, &Button::set_interactable)
      .Reference(
          "targetGraphic", "", [](const Button& b) { return b.target_; },
          [](Button& b, ObjectHandle h) {
            b.target_ = h;
            b.baseRead_ = false;
          })
      .Member("normalColor", &Button::normalColor)
      .Member("highlightedColor", &Button::highlightedColor)
      .Member("pressedColor", &Button::pressedColor)
      .Member("disabledColor", &Button::disabledColor)
      .Calls(
          "onClick", CallArgKind::Void,
          [](const Button& b) -> const PersistentCallList& { return b.onClickCalls; },
          [](Button& b, PersistentCallList calls) { b.onClickCalls = std::move(calls); });
}

// Resolved afresh on each call; a handle that leads to no graphic falls back to the button's own
// object, which may yield null.
Graphic* Button::targetGraphic() const {
  if (auto* g = Object::ResolveAs<Graphic>(target_)) return g;
  // Scene data may name the object that holds the graphic.
  if (auto* go = Object::ResolveAs<GameObject>(target_))
    if (auto* g = go->GetComponent<Graphic>()) return g;
  return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr;
}

void Button::set_targetGraphic(Graphic* g) {
  target_ = g ? g->handle() : ObjectHandle{};
  // base_ belongs to the former graphic, so the next ApplyTint must read the new one's colour.
  baseRead_ = false;
  if (gameObject() && isActiveAndEnabled()) ApplyTint();
}

void Button::set_interactable(bool v) {
  interactable_ = v;
  // Forgets a press in progress, so turning interactable again under a held pointer shows
  // Highlighted, not Pressed.
  if (!v) down_ = false;
  if (gameObject() && isActiveAndEnabled()) ApplyTint();
}

Button::State Button::state() const {
  if (!interactable_) return State::Disabled;
  // A press that slides off shows Normal, and Pressed again when it slides back, since down_
  // outlasts the exit.
  if (down_ && over_) return State::Pressed;
  if (over_) return State::Highlighted;
  return State::Normal;
}

void Button::ApplyTint() {
  Graphic* g = targetGraphic();
  if (!g) return;
  // Read while still untinted: taking a pressed 0.784 grey as the base would give 0.784 x 0.784,
  // about 0.615, on the next press.
  if (!baseRead_) {
    base_ = g->color();
    baseRead_ = true;
  }
  Color tint = normalColor;
  switch (state()) {
    case State::Normal:
      tint = normalColor;
      break;
    case State::Highlighted:
      tint = highlightedColor;
      break;
    case State::Pressed:
      tint = pressedColor;
      break;
    case State::Disabled:
      tint = disabledColor;
      break;
  }
  g->set_color(base_ * tint);
}

void Button::Press() {
  if (!interactable_ || !isActiveAndEnabled()) return;
  InvokePersistentCalls(onClickCalls, CallArgument::Void());
  onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  Press();
}
void Button::OnPointerDown(PointerEventData& e) {
  if (e.button != InputButton::Left || !interactable_) return;
  down_ = true;
  over_ = true;  // a press lands on it, whatever enter events came before
  ApplyTint();
}
void Button::OnPointerUp(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  down_ = false;
  ApplyTint();
}
void Button::OnPointerEnter(PointerEventData&) {
  over_ = true;
  ApplyTint();
}
void Button::OnPointerExit(PointerEventData&) {
  over_ = false;
  ApplyTint();
}

void Button::Awake() {
  baseRead_ = false;
}
void Button::OnEnable() {
  ApplyTint();
}
void Button::OnDisable() {
  // Execute passes over inactive behaviours, so the exit and up events that would clear these
  // flags may not arrive.
  over_ = down_ = false;
  // Leaves the graphic in its own colour while the button is off.
  if (Graphic* g = targetGraphic(); g && baseRead_) g->set_color(base_);
}

}  // namespace UI
}  // namespace engine

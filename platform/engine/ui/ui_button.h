// A button: a click through the event system (press and release on it) invokes onClick, first
// the persistent calls of the scene data, then the listeners scripts added. While interactable
// it tints its target graphic as the pointer moves over it and presses it (normal, highlighted,
// pressed); when not interactable it shows the disabled tint and ignores clicks. The tint
// multiplies the graphic's own colour, read when the button wakes (or its target is set).
#pragma once

#include <string_view>

#include "platform/engine/base/color.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/persistent_call.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/ui/ui_event.h"
#include "platform/engine/ui/ui_event_system.h"

namespace engine {
namespace UI {

class Graphic;

class Button final : public Behaviour,
                     public IPointerClickHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerEnterHandler,
                     public IPointerExitHandler {
 public:
  enum class State { Normal, Highlighted, Pressed, Disabled };
  using ClickEvent = Event<>;

  std::string_view TypeName() const override { return "Button"; }
  static void DeclareFields(FieldDeclaration<Button>& d);
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }

  bool interactable() const { return interactable_; }
  void set_interactable(bool v);
  // The graphic tinted (in scene data a graphic or the object holding one); the button's own
  // object's graphic when none is set.
  Graphic* targetGraphic() const;
  void set_targetGraphic(Graphic* g);
  Color normalColor = Color::white();
  Color highlightedColor{0.961f, 0.961f, 0.961f, 1};
  Color pressedColor{0.784f, 0.784f, 0.784f, 1};
  Color disabledColor{0.784f, 0.784f, 0.784f, 0.502f};

  // Persistent calls (scene data), invoked before the listeners.
  PersistentCallList onClickCalls;
  ClickEvent onClick;
  // What a click does: the calls, then the listeners. Nothing when not interactable.
  void Press();
  State state() const;

  void OnPointerClick(PointerEventData& e) override;
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ApplyTint();
  bool interactable_ = true;
  ObjectHandle target_;
  Color base_ = Color::white();  // the target's own colour
  bool baseRead_ = false;
  bool over_ = false, down_ = false;
};

}  // namespace UI
}  // namespace engine

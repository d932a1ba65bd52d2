// The slot forwarders: behaviours that hold Lua functions in callback slots and call them when
// the engine reports the event for their object. A slot is the field m<Event>_Lua (empty or a
// function) behind the property <Event>_Lua; replacing or clearing it drops the old function
// without disposing of it. Each event reaches only its own slot.
#pragma once

#include <array>
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/messages.h"
#include "platform/engine/ui/ui_event_system.h"
#include "platform/lua/reference.h"

namespace Extends {

#define EXTENDS_SLOT_OF(Type, Event)         \
 public:                                     \
  Type m##Event##_Lua;                       \
  const lua::Function& Event##_Lua() const { \
    return m##Event##_Lua;                   \
  }                                          \
  void set_##Event##_Lua(lua::Function fn) { \
    m##Event##_Lua = std::move(fn);          \
  }
#define EXTENDS_SLOT(Event) EXTENDS_SLOT_OF(lua::Function, Event)

// A collision slot: whether it is set decides whether the physics worlds build collision records
// for its object, so every assignment tells them to ask again.
class CollisionSlot : public lua::Function {
 public:
  CollisionSlot() = default;
  CollisionSlot(const CollisionSlot&) = default;
  CollisionSlot& operator=(const CollisionSlot& other) { return Set(other); }
  CollisionSlot& operator=(CollisionSlot&& other) noexcept { return Set(std::move(other)); }
  // A template, so that `slot = {}` means the empty slot without ambiguity.
  template <class F>
  requires std::same_as<std::remove_cvref_t<F>, lua::Function> CollisionSlot& operator=(F&& fn) {
    return Set(std::forward<F>(fn));
  }
  void Dispose() { Set(lua::Function{}); }

 private:
  template <class F>
  CollisionSlot& Set(F&& fn) {
    lua::Function::operator=(std::forward<F>(fn));
    engine::CollisionReceiver::NoteWantsChanged();
    return *this;
  }
};
#define EXTENDS_COLLISION_SLOT(Event) EXTENDS_SLOT_OF(CollisionSlot, Event)

class UpdateExt final : public engine::Behaviour {
  EXTENDS_SLOT(Update)
  std::string_view TypeName() const override { return "UpdateExt"; }
  void Update() override;
};

class LateUpdateExt final : public engine::Behaviour {
  EXTENDS_SLOT(LateUpdate)
  std::string_view TypeName() const override { return "LateUpdateExt"; }
  void LateUpdate() override;
};

class FixedUpdateExt final : public engine::Behaviour {
  EXTENDS_SLOT(FixedUpdate)
  std::string_view TypeName() const override { return "FixedUpdateExt"; }
  void FixedUpdate() override;
};

// Once per frame, with the device's current acceleration.
class AccelerationExt final : public engine::Behaviour {
  EXTENDS_SLOT(Onacceleration)
  std::string_view TypeName() const override { return "AccelerationExt"; }
  void Update() override;
};

class CollisionExt final : public engine::Behaviour, public engine::CollisionReceiver {
  EXTENDS_COLLISION_SLOT(OnCollisionEnter)
  EXTENDS_COLLISION_SLOT(OnCollisionStay)
  EXTENDS_COLLISION_SLOT(OnCollisionExit)
  std::string_view TypeName() const override { return "CollisionExt"; }
  void OnCollisionEnter(const engine::Collision& c) override;
  void OnCollisionStay(const engine::Collision& c) override;
  void OnCollisionExit(const engine::Collision& c) override;
  unsigned CollisionsWanted() const override;
};

class Collision2DExt final : public engine::Behaviour, public engine::CollisionReceiver2D {
  EXTENDS_COLLISION_SLOT(OnCollisionEnter2D)
  EXTENDS_COLLISION_SLOT(OnCollisionStay2D)
  EXTENDS_COLLISION_SLOT(OnCollisionExit2D)
  std::string_view TypeName() const override { return "Collision2DExt"; }
  void OnCollisionEnter2D(const engine::Collision2D& c) override;
  void OnCollisionStay2D(const engine::Collision2D& c) override;
  void OnCollisionExit2D(const engine::Collision2D& c) override;
  unsigned Collisions2DWanted() const override;
};

class TriggerExt final : public engine::Behaviour, public engine::CollisionReceiver {
  EXTENDS_SLOT(OnTriggerEnter)
  EXTENDS_SLOT(OnTriggerExit)
  EXTENDS_SLOT(OnTriggerStay)
  std::string_view TypeName() const override { return "TriggerExt"; }
  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;
  void OnTriggerStay(engine::Collider* other) override;
  unsigned CollisionsWanted() const override { return 0; }
};

// Stays come every fixed step for every contact: the script value of the other collider is kept
// from the first stay until the exit, so a stay costs one call.
class Trigger2DExt final : public engine::Behaviour, public engine::CollisionReceiver2D {
  EXTENDS_SLOT(OnTriggerEnter2D)
  EXTENDS_SLOT(OnTriggerExit2D)
  EXTENDS_SLOT(OnTriggerStay2D)
  std::string_view TypeName() const override { return "Trigger2DExt"; }
  void OnTriggerEnter2D(engine::Collider2D* other) override;
  void OnTriggerExit2D(engine::Collider2D* other) override;
  void OnTriggerStay2D(engine::Collider2D* other) override;
  unsigned Collisions2DWanted() const override { return 0; }
  StayReads StayReadsAhead() const override;

 private:
  // The stay of a contact without a kept value in the first entry.
  [[gnu::noinline]] void StayWithNewValue(engine::Collider2D* other);
  struct StayArg {
    engine::Collider2D* collider = nullptr;
    engine::ObjectHandle handle;  // tells at an exit whether the collider is gone
    lua::Ref value;
    const void* state = nullptr;  // value's, compared with the slot's: the value is then alive
    int slot = LUA_NOREF;
  };
  // Kept in the behaviour itself: most triggers hold a contact or two at a time; the others'
  // stays push their argument as any call does.
  std::array<StayArg, 4> stayArgs_;
};

class PointerExt final : public engine::Behaviour,
                         public engine::UI::IPointerEnterHandler,
                         public engine::UI::IPointerExitHandler,
                         public engine::UI::IPointerDownHandler,
                         public engine::UI::IPointerUpHandler,
                         public engine::UI::IPointerClickHandler {
  EXTENDS_SLOT(OnPointerEnter)
  EXTENDS_SLOT(OnPointerExit)
  EXTENDS_SLOT(OnPointerDown)
  EXTENDS_SLOT(OnPointerUp)
  EXTENDS_SLOT(OnPointerClick)
  std::string_view TypeName() const override { return "PointerExt"; }
  void OnPointerEnter(engine::UI::PointerEventData& e) override;
  void OnPointerExit(engine::UI::PointerEventData& e) override;
  void OnPointerDown(engine::UI::PointerEventData& e) override;
  void OnPointerUp(engine::UI::PointerEventData& e) override;
  void OnPointerClick(engine::UI::PointerEventData& e) override;
};

class DragExt final : public engine::Behaviour,
                      public engine::UI::IBeginDragHandler,
                      public engine::UI::IDragHandler,
                      public engine::UI::IEndDragHandler {
  EXTENDS_SLOT(OnBeginDrag)
  EXTENDS_SLOT(OnDrag)
  EXTENDS_SLOT(OnEndDrag)
  std::string_view TypeName() const override { return "DragExt"; }
  void OnBeginDrag(engine::UI::PointerEventData& e) override;
  void OnDrag(engine::UI::PointerEventData& e) override;
  void OnEndDrag(engine::UI::PointerEventData& e) override;
};

// Forwards drops: the end of a drag over this object, with the event data (its pointerDrag is
// the object dragged).
class DropExt final : public engine::Behaviour, public engine::UI::IDropHandler {
  EXTENDS_SLOT(OnDrop)
  std::string_view TypeName() const override { return "DropExt"; }
  void OnDrop(engine::UI::PointerEventData& e) override;
};

class VisibleExt final : public engine::Behaviour, public engine::VisibilityReceiver {
  EXTENDS_SLOT(OnBecameInvisible)
  EXTENDS_SLOT(OnBecameVisible)
  std::string_view TypeName() const override { return "VisibleExt"; }
  void OnBecameInvisible() override;
  void OnBecameVisible() override;
};

class CommonExt final : public engine::Behaviour, public engine::ApplicationReceiver {
  EXTENDS_SLOT(OnApplicationFocus)
  EXTENDS_SLOT(OnApplicationPause)
  std::string_view TypeName() const override { return "CommonExt"; }
  void OnApplicationFocus(bool hasFocus) override;
  void OnApplicationPause(bool paused) override;
};

// Forwards the animation events that name the method "Event", with their string parameter.
class AnimationExt final : public engine::Behaviour, public engine::AnimationEventReceiver {
 public:
  lua::Function mevent_Lua;
  const lua::Function& Event_Lua() const { return mevent_Lua; }
  void set_Event_Lua(lua::Function fn) { mevent_Lua = std::move(fn); }
  std::string_view TypeName() const override { return "AnimationExt"; }
  void OnAnimationEvent(std::string_view functionName, const std::string& stringParameter) override;
  void Event(const std::string& param);
};

#undef EXTENDS_SLOT

}  // namespace Extends

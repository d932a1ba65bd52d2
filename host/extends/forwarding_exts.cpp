#include "host/extends/forwarding_exts.h"

#include <memory>

#include "host/extends/forwarding_call.h"
#include "platform/engine/device/input.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/engine/physics/physics3d.h"
#include "platform/lua/stack.h"

namespace Extends {

namespace {
// Records cross as script-visible copies, so a script may keep them after the call.
std::shared_ptr<engine::Collision> Record(const engine::Collision& c) {
  return std::make_shared<engine::Collision>(c);
}
std::shared_ptr<engine::Collision2D> Record(const engine::Collision2D& c) {
  return std::make_shared<engine::Collision2D>(c);
}
std::shared_ptr<engine::UI::PointerEventData> Record(engine::UI::PointerEventData& e) {
  return e.shared_from_this();
}
}  // namespace

void UpdateExt::Update() {
  ForwardCall(mUpdate_Lua);
}
void LateUpdateExt::LateUpdate() {
  ForwardCall(mLateUpdate_Lua);
}
void FixedUpdateExt::FixedUpdate() {
  ForwardCall(mFixedUpdate_Lua);
}
void AccelerationExt::Update() {
  ForwardCall(mOnacceleration_Lua, engine::Input::acceleration());
}

void CollisionExt::OnCollisionEnter(const engine::Collision& c) {
  ForwardCall(mOnCollisionEnter_Lua, Record(c));
}
void CollisionExt::OnCollisionStay(const engine::Collision& c) {
  if (mOnCollisionStay_Lua.IsSet()) ForwardCall(mOnCollisionStay_Lua, Record(c));
}
void CollisionExt::OnCollisionExit(const engine::Collision& c) {
  ForwardCall(mOnCollisionExit_Lua, Record(c));
}
unsigned CollisionExt::CollisionsWanted() const {
  return (mOnCollisionEnter_Lua.IsSet() ? 1u : 0u) | (mOnCollisionStay_Lua.IsSet() ? 2u : 0u) |
         (mOnCollisionExit_Lua.IsSet() ? 4u : 0u);
}

void Collision2DExt::OnCollisionEnter2D(const engine::Collision2D& c) {
  ForwardCall(mOnCollisionEnter2D_Lua, Record(c));
}
void Collision2DExt::OnCollisionStay2D(const engine::Collision2D& c) {
  if (mOnCollisionStay2D_Lua.IsSet()) ForwardCall(mOnCollisionStay2D_Lua, Record(c));
}
void Collision2DExt::OnCollisionExit2D(const engine::Collision2D& c) {
  ForwardCall(mOnCollisionExit2D_Lua, Record(c));
}
unsigned Collision2DExt::Collisions2DWanted() const {
  return (mOnCollisionEnter2D_Lua.IsSet() ? 1u : 0u) | (mOnCollisionStay2D_Lua.IsSet() ? 2u : 0u) |
         (mOnCollisionExit2D_Lua.IsSet() ? 4u : 0u);
}

void TriggerExt::OnTriggerEnter(engine::Collider* o) {
  ForwardCall(mOnTriggerEnter_Lua, o);
}
void TriggerExt::OnTriggerExit(engine::Collider* o) {
  ForwardCall(mOnTriggerExit_Lua, o);
}
void TriggerExt::OnTriggerStay(engine::Collider* o) {
  ForwardCall(mOnTriggerStay_Lua, o);
}
void Trigger2DExt::OnTriggerEnter2D(engine::Collider2D* o) {
  ForwardCall(mOnTriggerEnter2D_Lua, o);
}
void Trigger2DExt::OnTriggerExit2D(engine::Collider2D* o) {
  // The contact ends: its kept value goes, and so does any whose collider is gone.
  for (StayArg& a : stayArgs_)
    if (a.collider && (a.collider == o || engine::Object::Resolve(a.handle) != a.collider))
      a = StayArg{};
  ForwardCall(mOnTriggerExit2D_Lua, o);
}
void Trigger2DExt::OnTriggerStay2D(engine::Collider2D* o) {
  lua::Function& slot = mOnTriggerStay2D_Lua;
  // Most triggers hold one contact: its kept value sits first. (The exit of a contact clears its
  // entry before any later contact can stay, so an address kept here is that collider's.)
  const StayArg& first = stayArgs_[0];
  if (first.collider == o && o && first.state == slot.StateIdentity()) [[likely]] {
    // No copy of the slot for this call, the one made every step: a call reads nothing of its
    // reference once Lua runs, so the callback may replace the slot meanwhile.
    slot.Call(lua::RegistrySlot{first.slot});
    return;
  }
  StayWithNewValue(o);
}

void Trigger2DExt::StayWithNewValue(engine::Collider2D* o) {
  lua::Function& slot = mOnTriggerStay2D_Lua;
  if (!slot.IsSet() || !slot.IsAlive()) return;
  if (!o) {
    ForwardCall(slot, o);
    return;
  }
  const void* state = slot.StateIdentity();
  StayArg* free = nullptr;
  for (StayArg& a : stayArgs_) {
    // The exit of a contact clears its entry before any later contact can stay, so an address
    // kept here is that collider's.
    if (a.collider == o) {
      // A value kept from another (closed) state is made again below.
      if (a.state == state) {
        slot.Call(lua::RegistrySlot{a.slot});
        return;
      }
      a = StayArg{};
    }
    if (!free && !a.collider) free = &a;
  }
  if (free) {
    lua_State* L = slot.L();
    lua::Push(L, o);
    free->value = lua::Ref::FromStack(L, -1);
    lua_pop(L, 1);
    if (free->value.IsSet()) {
      free->collider = o;
      free->handle = o->handle();
      free->slot = free->value.RegistrySlot();
      free->state = free->value.StateIdentity();
      ForwardCall(slot, free->value);
      return;
    }
  }
  ForwardCall(slot, o);
}

engine::CollisionReceiver2D::StayReads Trigger2DExt::StayReadsAhead() const {
  const auto reads = mOnTriggerStay2D_Lua.CallReads();
  return {reads.first, reads.second};
}

void PointerExt::OnPointerEnter(engine::UI::PointerEventData& e) {
  ForwardCall(mOnPointerEnter_Lua, Record(e));
}
void PointerExt::OnPointerExit(engine::UI::PointerEventData& e) {
  ForwardCall(mOnPointerExit_Lua, Record(e));
}
void PointerExt::OnPointerDown(engine::UI::PointerEventData& e) {
  ForwardCall(mOnPointerDown_Lua, Record(e));
}
void PointerExt::OnPointerUp(engine::UI::PointerEventData& e) {
  ForwardCall(mOnPointerUp_Lua, Record(e));
}
void PointerExt::OnPointerClick(engine::UI::PointerEventData& e) {
  ForwardCall(mOnPointerClick_Lua, Record(e));
}

void DragExt::OnBeginDrag(engine::UI::PointerEventData& e) {
  ForwardCall(mOnBeginDrag_Lua, Record(e));
}
void DragExt::OnDrag(engine::UI::PointerEventData& e) {
  ForwardCall(mOnDrag_Lua, Record(e));
}
void DragExt::OnEndDrag(engine::UI::PointerEventData& e) {
  ForwardCall(mOnEndDrag_Lua, Record(e));
}

void DropExt::OnDrop(engine::UI::PointerEventData& e) {
  ForwardCall(mOnDrop_Lua, Record(e));
}

void VisibleExt::OnBecameInvisible() {
  ForwardCall(mOnBecameInvisible_Lua);
}
void VisibleExt::OnBecameVisible() {
  ForwardCall(mOnBecameVisible_Lua);
}

void CommonExt::OnApplicationFocus(bool hasFocus) {
  ForwardCall(mOnApplicationFocus_Lua, hasFocus);
}
void CommonExt::OnApplicationPause(bool paused) {
  ForwardCall(mOnApplicationPause_Lua, paused);
}

void AnimationExt::OnAnimationEvent(std::string_view functionName, const std::string& param) {
  if (functionName == "Event") Event(param);
}
void AnimationExt::Event(const std::string& param) {
  ForwardCall(mevent_Lua, param);
}

}  // namespace Extends

// The event-forwarding behaviours as scripts see them: each holds the Lua functions (`_Lua`
// slots) that the engine events on its object call.
#include "host/extends/extends_lua_private.h"

#include "host/extends/forwarding_exts.h"
#include "host/extends/game_object_ext.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace Extends {

using engine::Behaviour;
using GOE = GameObjectExt;

// A `_Lua` slot property and the event that calls it.
#define SLOT(c, Class, Event, Args, When)                                   \
  c.Property(#Event "_Lua", &Class::Event##_Lua, &Class::set_##Event##_Lua) \
      .Calls(#Event "_Lua", Args, When)

// Each block binds one class through a local named c, and the braces end that binder before the
// next block reuses the name. The get functions are implemented on GameObjectExt but published as
// static functions of the class they concern. The argument and timing texts given to SLOT are
// plain strings that the compiler cannot compare with the handlers, so they must change together
// with the ForwardCall arguments in forwarding_exts.cpp.
void RegisterForwardingExts(lua::State& L) {
  {
    lua::Class<UpdateExt, Behaviour> c(L, "Extends", "UpdateExt");
    c.Doc("Forwards the frame update to a Lua function")
        .StaticFunction("getUpdateExt", &GOE::getUpdateExt);
    // SLOT pastes the event name into every part: Update gives the property "Update_Lua", read by
    // UpdateExt::Update_Lua and written by set_Update_Lua. The argument text is empty because the
    // handler forwards nothing but the call.
    SLOT(c, UpdateExt, Update, "", "once per frame");
  }
  {
    lua::Class<LateUpdateExt, Behaviour> c(L, "Extends", "LateUpdateExt");
    c.Doc("Forwards the late frame update to a Lua function")
        .StaticFunction("getLateUpdateExt", &GOE::getLateUpdateExt);
    SLOT(c, LateUpdateExt, LateUpdate, "", "once per frame, after all frame ticks");
  }
  {
    lua::Class<FixedUpdateExt, Behaviour> c(L, "Extends", "FixedUpdateExt");
    c.Doc("Forwards the physics step to a Lua function")
        .StaticFunction("getFixedUpdateExt", &GOE::getFixedUpdateExt);
    SLOT(c, FixedUpdateExt, FixedUpdate, "", "at each physics step");
  }
  {
    lua::Class<AccelerationExt, Behaviour> c(L, "Extends", "AccelerationExt");
    c.Doc("Forwards the device acceleration to a Lua function every frame")
        .StaticFunction("getAccelerationExt", &GOE::getAccelerationExt);
    // The property is Onacceleration_Lua, with a small a, and the handler behind it is the
    // behaviour's Update, so the slot name matches no engine event.
    SLOT(c, AccelerationExt, Onacceleration, "acceleration: Vector3", "once per frame");
  }
  {
    lua::Class<CollisionExt, Behaviour> c(L, "Extends", "CollisionExt");
    c.Doc("Forwards 3D collision contacts to Lua functions")
        .StaticFunction("getCollisionExt", &GOE::getCollisionExt);
    // Assigning a collision property goes through CollisionSlot, which tells the physics side to
    // ask CollisionsWanted again. Enter counts 1, stay 2 and exit 4, so a script that sets only
    // enter and exit yields 5.
    SLOT(c, CollisionExt, OnCollisionEnter, "collision: Collision",
         "a 3D collision contact begins");
    // The stay handler tests its slot before copying the record, so an empty stay slot costs no
    // allocation at each step.
    SLOT(c, CollisionExt, OnCollisionStay, "collision: Collision",
         "at each physics step while a 3D contact lasts");
    SLOT(c, CollisionExt, OnCollisionExit, "collision: Collision", "a 3D collision contact ends");
  }
  {
    lua::Class<Collision2DExt, Behaviour> c(L, "Extends", "Collision2DExt");
    c.Doc("Forwards 2D collision contacts to Lua functions")
        .StaticFunction("getCollision2DExt", &GOE::getCollision2DExt);
    // These three slots feed Collisions2DWanted with the same 1, 2 and 4 bits, kept apart from the
    // 3D mask.
    SLOT(c, Collision2DExt, OnCollisionEnter2D, "collision: Collision2D",
         "a 2D collision contact begins");
    SLOT(c, Collision2DExt, OnCollisionStay2D, "collision: Collision2D",
         "at each physics step while a 2D contact lasts");
    SLOT(c, Collision2DExt, OnCollisionExit2D, "collision: Collision2D",
         "a 2D collision contact ends");
  }
  {
    // Trigger handlers pass the other collider itself, not a copied record, and their slots are
    // plain functions: CollisionsWanted stays 0 whatever a script sets.
    lua::Class<TriggerExt, Behaviour> c(L, "Extends", "TriggerExt");
    c.Doc("Forwards 3D trigger contacts to Lua functions")
        .StaticFunction("getTriggerExt", &GOE::getTriggerExt);
    SLOT(c, TriggerExt, OnTriggerEnter, "other: Collider", "a 3D trigger contact begins");
    SLOT(c, TriggerExt, OnTriggerExit, "other: Collider", "a 3D trigger contact ends");
    SLOT(c, TriggerExt, OnTriggerStay, "other: Collider",
         "at each physics step while a 3D trigger contact lasts");
  }
  {
    lua::Class<Trigger2DExt, Behaviour> c(L, "Extends", "Trigger2DExt");
    c.Doc("Forwards 2D trigger contacts to Lua functions")
        .StaticFunction("getTrigger2DExt", &GOE::getTrigger2DExt);
    SLOT(c, Trigger2DExt, OnTriggerEnter2D, "other: Collider2D", "a 2D trigger contact begins");
    // The exit handler drops the collider's kept script value before it calls the slot, and does
    // so even when this slot is empty.
    SLOT(c, Trigger2DExt, OnTriggerExit2D, "other: Collider2D", "a 2D trigger contact ends");
    // The first stay of a contact stores the collider's script value and later stays reuse it
    // while the slot belongs to the same Lua state. There are four entries, so a fifth
    // simultaneous contact still reaches the function but has its argument pushed anew each time.
    SLOT(c, Trigger2DExt, OnTriggerStay2D, "other: Collider2D",
         "at each physics step while a 2D trigger contact lasts");
  }
  {
    lua::Class<PointerExt, Behaviour> c(L, "Extends", "PointerExt");
    c.Doc("Forwards pointer enter, exit, down, up and click on the object to Lua functions")
        .StaticFunction("getPointerExt", &GOE::getPointerExt);
    // Unlike a collision record, the event data is shared with the engine through
    // shared_from_this, not copied, so a script that keeps it may see it change later. The drag
    // and drop slots below behave the same way.
    SLOT(c, PointerExt, OnPointerEnter, "eventData: PointerEventData",
         "the pointer enters the object");
    SLOT(c, PointerExt, OnPointerExit, "eventData: PointerEventData",
         "the pointer leaves the object");
    SLOT(c, PointerExt, OnPointerDown, "eventData: PointerEventData",
         "the pointer presses on the object");
    SLOT(c, PointerExt, OnPointerUp, "eventData: PointerEventData",
         "the pointer is released after pressing the object");
    SLOT(c, PointerExt, OnPointerClick, "eventData: PointerEventData",
         "the object is clicked (pressed and released on it)");
  }
  {
    lua::Class<DragExt, Behaviour> c(L, "Extends", "DragExt");
    c.Doc("Forwards drags that start on the object to Lua functions")
        .StaticFunction("getDragExt", &GOE::getDragExt);
    SLOT(c, DragExt, OnBeginDrag, "eventData: PointerEventData", "a drag starts on the object");
    SLOT(c, DragExt, OnDrag, "eventData: PointerEventData", "the pointer moves during a drag");
    SLOT(c, DragExt, OnEndDrag, "eventData: PointerEventData", "a drag ends");
  }
  {
    lua::Class<DropExt, Behaviour> c(L, "Extends", "DropExt");
    c.Doc("Forwards drops on the object to a Lua function")
        .StaticFunction("getDropExt", &GOE::getDropExt);
    SLOT(c, DropExt, OnDrop, "eventData: PointerEventData", "a drag ends over the object");
  }
  {
    lua::Class<VisibleExt, Behaviour> c(L, "Extends", "VisibleExt");
    c.Doc("Forwards visibility changes of the object's renderer to Lua functions")
        .StaticFunction("getVisibleExt", &GOE::getVisibleExt);
    SLOT(c, VisibleExt, OnBecameInvisible, "", "no camera sees the object any more");
    SLOT(c, VisibleExt, OnBecameVisible, "", "a camera starts seeing the object");
  }
  {
    lua::Class<CommonExt, Behaviour> c(L, "Extends", "CommonExt");
    c.Doc("Forwards application focus and pause to Lua functions")
        .StaticFunction("getCommonExt", &GOE::getCommonExt);
    // The two flags run in opposite senses: true here means focus was gained, while true in
    // OnApplicationPause means the application stopped.
    SLOT(c, CommonExt, OnApplicationFocus, "hasFocus: boolean",
         "the application gains or loses focus");
    SLOT(c, CommonExt, OnApplicationPause, "isPaused: boolean",
         "the application is paused or resumed");
  }
  // The field behind Event_Lua is mevent_Lua, with accessors written by hand. An animation event
  // passes only when its function name is exactly "Event"; "event" is dropped. The Event method
  // skips that test, so a script calling it with a string runs the slot directly.
  lua::Class<AnimationExt, Behaviour>(L, "Extends", "AnimationExt")
      .Doc("Forwards animation events naming the method Event to a Lua function")
      .StaticFunction("getAnimationExt", &GOE::getAnimationExt)
      .Property("Event_Lua", &AnimationExt::Event_Lua, &AnimationExt::set_Event_Lua)
      .Calls("Event_Lua", "parameter: string",
             "an animation clip on the object fires an event naming the method Event")
      .Method("Event", &AnimationExt::Event);
  // Every class bound above appears again here, fourteen in all and in the same order. Nothing
  // ties the two lists together at compile time, so a new forwarder needs both its block and its
  // line here.
  lua::RegisterComponentType<UpdateExt>(L);
  lua::RegisterComponentType<LateUpdateExt>(L);
  lua::RegisterComponentType<FixedUpdateExt>(L);
  lua::RegisterComponentType<AccelerationExt>(L);
  lua::RegisterComponentType<CollisionExt>(L);
  lua::RegisterComponentType<Collision2DExt>(L);
  lua::RegisterComponentType<TriggerExt>(L);
  lua::RegisterComponentType<Trigger2DExt>(L);
  lua::RegisterComponentType<PointerExt>(L);
  lua::RegisterComponentType<DragExt>(L);
  lua::RegisterComponentType<DropExt>(L);
  lua::RegisterComponentType<VisibleExt>(L);
  lua::RegisterComponentType<CommonExt>(L);
  lua::RegisterComponentType<AnimationExt>(L);
}

}  // namespace Extends

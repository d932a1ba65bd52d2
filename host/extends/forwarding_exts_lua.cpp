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
#define SLOT(Class, Event, Args, When)                                     \
  .Property(#Event "_Lua", &Class::Event##_Lua, &Class::set_##Event##_Lua) \
      .Calls(#Event "_Lua", Args, When)

void RegisterForwardingExts(lua::State& L) {
  lua::Class<UpdateExt, Behaviour>(L, "Extends", "UpdateExt")
      .Doc("Forwards the frame update to a Lua function")
      .StaticFunction("getUpdateExt", &GOE::getUpdateExt)
          SLOT(UpdateExt, Update, "", "once per frame");
  lua::Class<LateUpdateExt, Behaviour>(L, "Extends", "LateUpdateExt")
      .Doc("Forwards the late frame update to a Lua function")
      .StaticFunction("getLateUpdateExt", &GOE::getLateUpdateExt)
          SLOT(LateUpdateExt, LateUpdate, "", "once per frame, after all frame ticks");
  lua::Class<FixedUpdateExt, Behaviour>(L, "Extends", "FixedUpdateExt")
      .Doc("Forwards the physics step to a Lua function")
      .StaticFunction("getFixedUpdateExt", &GOE::getFixedUpdateExt)
          SLOT(FixedUpdateExt, FixedUpdate, "", "at each physics step");
  lua::Class<AccelerationExt, Behaviour>(L, "Extends", "AccelerationExt")
      .Doc("Forwards the device acceleration to a Lua function every frame")
      .StaticFunction("getAccelerationExt", &GOE::getAccelerationExt)
          SLOT(AccelerationExt, Onacceleration, "acceleration: Vector3", "once per frame");
  lua::Class<CollisionExt, Behaviour>(L, "Extends", "CollisionExt")
      .Doc("Forwards 3D collision contacts to Lua functions")
      .StaticFunction("getCollisionExt", &GOE::getCollisionExt) SLOT(
          CollisionExt, OnCollisionEnter, "collision: Collision", "a 3D collision contact begins")
          SLOT(CollisionExt, OnCollisionStay, "collision: Collision",
               "at each physics step while a 3D contact lasts")
              SLOT(CollisionExt, OnCollisionExit, "collision: Collision",
                   "a 3D collision contact ends");
  lua::Class<Collision2DExt, Behaviour>(L, "Extends", "Collision2DExt")
      .Doc("Forwards 2D collision contacts to Lua functions")
      .StaticFunction("getCollision2DExt", &GOE::getCollision2DExt)
          SLOT(Collision2DExt, OnCollisionEnter2D, "collision: Collision2D",
               "a 2D collision contact begins")
              SLOT(Collision2DExt, OnCollisionStay2D, "collision: Collision2D",
                   "at each physics step while a 2D contact lasts")
                  SLOT(Collision2DExt, OnCollisionExit2D, "collision: Collision2D",
                       "a 2D collision contact ends");
  lua::Class<TriggerExt, Behaviour>(L, "Extends", "TriggerExt")
      .Doc("Forwards 3D trigger contacts to Lua functions")
      .StaticFunction("getTriggerExt", &GOE::getTriggerExt)
          SLOT(TriggerExt, OnTriggerEnter, "other: Collider", "a 3D trigger contact begins")
              SLOT(TriggerExt, OnTriggerExit, "other: Collider", "a 3D trigger contact ends")
                  SLOT(TriggerExt, OnTriggerStay, "other: Collider",
                       "at each physics step while a 3D trigger contact lasts");
  lua::Class<Trigger2DExt, Behaviour>(L, "Extends", "Trigger2DExt")
      .Doc("Forwards 2D trigger contacts to Lua functions")
      .StaticFunction("getTrigger2DExt", &GOE::getTrigger2DExt)
          SLOT(Trigger2DExt, OnTriggerEnter2D, "other: Collider2D", "a 2D trigger contact begins")
              SLOT(Trigger2DExt, OnTriggerExit2D, "other: Collider2D", "a 2D trigger contact ends")
                  SLOT(Trigger2DExt, OnTriggerStay2D, "other: Collider2D",
                       "at each physics step while a 2D trigger contact lasts");
  lua::Class<PointerExt, Behaviour>(L, "Extends", "PointerExt")
      .Doc("Forwards pointer enter, exit, down, up and click on the object to Lua functions")
      .StaticFunction("getPointerExt", &GOE::getPointerExt)
          SLOT(PointerExt, OnPointerEnter, "eventData: PointerEventData",
               "the pointer enters the object")
              SLOT(PointerExt, OnPointerExit, "eventData: PointerEventData",
                   "the pointer leaves the object")
                  SLOT(PointerExt, OnPointerDown, "eventData: PointerEventData",
                       "the pointer presses on the object")
                      SLOT(PointerExt, OnPointerUp, "eventData: PointerEventData",
                           "the pointer is released after pressing the object")
                          SLOT(PointerExt, OnPointerClick, "eventData: PointerEventData",
                               "the object is clicked (pressed and released on it)");
  lua::Class<DragExt, Behaviour>(L, "Extends", "DragExt")
      .Doc("Forwards drags that start on the object to Lua functions")
      .StaticFunction("getDragExt", &GOE::getDragExt) SLOT(
          DragExt, OnBeginDrag, "eventData: PointerEventData", "a drag starts on the object")
          SLOT(DragExt, OnDrag, "eventData: PointerEventData", "the pointer moves during a drag")
              SLOT(DragExt, OnEndDrag, "eventData: PointerEventData", "a drag ends");
  lua::Class<DropExt, Behaviour>(L, "Extends", "DropExt")
      .Doc("Forwards drops on the object to a Lua function")
      .StaticFunction("getDropExt", &GOE::getDropExt)
          SLOT(DropExt, OnDrop, "eventData: PointerEventData", "a drag ends over the object");
  lua::Class<VisibleExt, Behaviour>(L, "Extends", "VisibleExt")
      .Doc("Forwards visibility changes of the object's renderer to Lua functions")
      .StaticFunction("getVisibleExt", &GOE::getVisibleExt)
          SLOT(VisibleExt, OnBecameInvisible, "", "no camera sees the object any more")
              SLOT(VisibleExt, OnBecameVisible, "", "a camera starts seeing the object");
  lua::Class<CommonExt, Behaviour>(L, "Extends", "CommonExt")
      .Doc("Forwards application focus and pause to Lua functions")
      .StaticFunction("getCommonExt", &GOE::getCommonExt)
          SLOT(CommonExt, OnApplicationFocus, "hasFocus: boolean",
               "the application gains or loses focus")
              SLOT(CommonExt, OnApplicationPause, "isPaused: boolean",
                   "the application is paused or resumed");
  lua::Class<AnimationExt, Behaviour>(L, "Extends", "AnimationExt")
      .Doc("Forwards animation events naming the method Event to a Lua function")
      .StaticFunction("getAnimationExt", &GOE::getAnimationExt)
      .Property("Event_Lua", &AnimationExt::Event_Lua, &AnimationExt::set_Event_Lua)
      .Calls("Event_Lua", "parameter: string",
             "an animation clip on the object fires an event naming the method Event")
      .Method("Event", &AnimationExt::Event);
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

// The extensions' script face: behaviours with their slot properties and listener lists,
// CountTimerInfo with every field, the offset enums, and every GameObjectExt operation as a
// method of GameObject (`go:Update_Lua(fn)`, `go:addSchedule(fn, 2, 1)`).
#include "host/extends/extends_lua_private.h"

#include <optional>

#include "host/extends/game_object_ext.h"
#include "host/extends/no_drawing_ray_cast.h"
#include "platform/engine/core/game_object.h"
#include "platform/lua/class.h"
#include "platform/lua/delegate.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/state.h"

namespace Extends {

namespace {

using engine::GameObject;
using engine::Behaviour;
using GOE = GameObjectExt;

// Adds one callback slot to a Class chain: the property `<Event>_Lua`, bound to that getter and
// its `set_` partner, and a Calls entry giving the function's arguments and when it runs.
// SLOT(UpdateExt, Update, ...) yields `Update_Lua`. The expansion starts with a dot and has no
// semicolon, so it must follow another call in the chain. Args and When are plain text that the
// compiler does not check against the C++ code.
#define SLOT(Class, Event, Args, When)                                 \
  .Property(#Event "_Lua", &Class::Event##_Lua, &Class::set_##Event##_Lua) \
      .Calls(#Event "_Lua", Args, When)

// Second registration step for types attached to objects. Each class below with a Behaviour or
// Graphic base goes through it; CountTimerInfo, which has no base, does not.
template <class T>
void Component(lua::State& L) {
  lua::RegisterComponentType<T>(L);
}

// Registers the script types, then runs Component for the attachable ones. A new behaviour needs a
// lua::Class block, a Component line at the end and, if its slots should be reachable from a
// GameObject, SLOT_OPS entries in RegisterGameObjectExt.
void RegisterBehaviours(lua::State& L) {
  // The static getter is the same function SLOT_OPS uses, so `Extends.UpdateExt.getUpdateExt(go)`
  // and `go:Update_Lua(fn)` reach the component the same way.
  lua::Class<UpdateExt, Behaviour>(L, "Extends", "UpdateExt")
      .Doc("Forwards the frame update to a Lua function")
      .StaticFunction("getUpdateExt", &GOE::getUpdateExt) SLOT(UpdateExt, Update, "", "once per frame");
  lua::Class<LateUpdateExt, Behaviour>(L, "Extends", "LateUpdateExt")
      .Doc("Forwards the late frame update to a Lua function")
      .StaticFunction("getLateUpdateExt", &GOE::getLateUpdateExt) SLOT(LateUpdateExt, LateUpdate, "", "once per frame, after all frame ticks");
  lua::Class<FixedUpdateExt, Behaviour>(L, "Extends", "FixedUpdateExt")
      .Doc("Forwards the physics step to a Lua function")
      .StaticFunction("getFixedUpdateExt", &GOE::getFixedUpdateExt) SLOT(FixedUpdateExt, FixedUpdate, "", "at each physics step");
  // The lower-case a is part of the script name: the property is `Onacceleration_Lua`.
  lua::Class<AccelerationExt, Behaviour>(L, "Extends", "AccelerationExt")
      .Doc("Forwards the device acceleration to a Lua function every frame")
      .StaticFunction("getAccelerationExt", &GOE::getAccelerationExt) SLOT(AccelerationExt, Onacceleration, "acceleration: Vector3", "once per frame");
  // All three contact slots live on one CollisionExt, so a single getter serves enter, stay and
  // exit.
  lua::Class<CollisionExt, Behaviour>(L, "Extends", "CollisionExt")
      .Doc("Forwards 3D collision contacts to Lua functions")
      .StaticFunction("getCollisionExt", &GOE::getCollisionExt)
      SLOT(CollisionExt, OnCollisionEnter, "collision: Collision", "a 3D collision contact begins") SLOT(CollisionExt, OnCollisionStay, "collision: Collision", "at each physics step while a 3D contact lasts") SLOT(CollisionExt, OnCollisionExit, "collision: Collision", "a 3D collision contact ends");
  // The 2D suffix on each event matters beyond this class: the same names become methods of the
  // one GameObject type, where they must not collide with the 3D ones.
  lua::Class<Collision2DExt, Behaviour>(L, "Extends", "Collision2DExt")
      .Doc("Forwards 2D collision contacts to Lua functions")
      .StaticFunction("getCollision2DExt", &GOE::getCollision2DExt)
      SLOT(Collision2DExt, OnCollisionEnter2D, "collision: Collision2D", "a 2D collision contact begins") SLOT(Collision2DExt, OnCollisionStay2D, "collision: Collision2D", "at each physics step while a 2D contact lasts")
          SLOT(Collision2DExt, OnCollisionExit2D, "collision: Collision2D", "a 2D collision contact ends");
  lua::Class<TriggerExt, Behaviour>(L, "Extends", "TriggerExt")
      .Doc("Forwards 3D trigger contacts to Lua functions")
      .StaticFunction("getTriggerExt", &GOE::getTriggerExt)
      SLOT(TriggerExt, OnTriggerEnter, "other: Collider", "a 3D trigger contact begins") SLOT(TriggerExt, OnTriggerExit, "other: Collider", "a 3D trigger contact ends") SLOT(TriggerExt, OnTriggerStay, "other: Collider", "at each physics step while a 3D trigger contact lasts");
  lua::Class<Trigger2DExt, Behaviour>(L, "Extends", "Trigger2DExt")
      .Doc("Forwards 2D trigger contacts to Lua functions")
      .StaticFunction("getTrigger2DExt", &GOE::getTrigger2DExt)
      SLOT(Trigger2DExt, OnTriggerEnter2D, "other: Collider2D", "a 2D trigger contact begins") SLOT(Trigger2DExt, OnTriggerExit2D, "other: Collider2D", "a 2D trigger contact ends") SLOT(Trigger2DExt, OnTriggerStay2D, "other: Collider2D", "at each physics step while a 2D trigger contact lasts");
  // Up and click differ in where the release happens: a click needs both press and release on the
  // object, while up is described only by the press having been on it.
  lua::Class<PointerExt, Behaviour>(L, "Extends", "PointerExt")
      .Doc("Forwards pointer enter, exit, down, up and click on the object to Lua functions")
      .StaticFunction("getPointerExt", &GOE::getPointerExt)
      SLOT(PointerExt, OnPointerEnter, "eventData: PointerEventData", "the pointer enters the object") SLOT(PointerExt, OnPointerExit, "eventData: PointerEventData", "the pointer leaves the object") SLOT(PointerExt, OnPointerDown, "eventData: PointerEventData", "the pointer presses on the object")
          SLOT(PointerExt, OnPointerUp, "eventData: PointerEventData", "the pointer is released after pressing the object") SLOT(PointerExt, OnPointerClick, "eventData: PointerEventData", "the object is clicked (pressed and released on it)");
  lua::Class<DragExt, Behaviour>(L, "Extends", "DragExt")
      .Doc("Forwards drags that start on the object to Lua functions")
      .StaticFunction("getDragExt", &GOE::getDragExt)
      SLOT(DragExt, OnBeginDrag, "eventData: PointerEventData", "a drag starts on the object") SLOT(DragExt, OnDrag, "eventData: PointerEventData", "the pointer moves during a drag") SLOT(DragExt, OnEndDrag, "eventData: PointerEventData", "a drag ends");
  // This slot belongs to the object under the end of a drag, DragExt's to the object where it
  // started. Dragging A onto B concerns OnEndDrag on A and OnDrop on B.
  lua::Class<DropExt, Behaviour>(L, "Extends", "DropExt")
      .Doc("Forwards drops on the object to a Lua function")
      .StaticFunction("getDropExt", &GOE::getDropExt)
      SLOT(DropExt, OnDrop, "eventData: PointerEventData", "a drag ends over the object");
  lua::Class<VisibleExt, Behaviour>(L, "Extends", "VisibleExt")
      .Doc("Forwards visibility changes of the object's renderer to Lua functions")
      .StaticFunction("getVisibleExt", &GOE::getVisibleExt)
      SLOT(VisibleExt, OnBecameInvisible, "", "no camera sees the object any more") SLOT(VisibleExt, OnBecameVisible, "", "a camera starts seeing the object");
  // One slot covers both directions of each change, so the function must look at its boolean:
  // hasFocus is false on losing focus, isPaused false on resuming.
  lua::Class<CommonExt, Behaviour>(L, "Extends", "CommonExt")
      .Doc("Forwards application focus and pause to Lua functions")
      .StaticFunction("getCommonExt", &GOE::getCommonExt)
      SLOT(CommonExt, OnApplicationFocus, "hasFocus: boolean", "the application gains or loses focus") SLOT(CommonExt, OnApplicationPause, "isPaused: boolean", "the application is paused or resumed");
  // Event is registered as a method besides its slot, because animation events address it by that
  // name; renaming it would break clips that use it.
  lua::Class<AnimationExt, Behaviour>(L, "Extends", "AnimationExt")
      .Doc("Forwards animation events naming the method Event to a Lua function")
      .StaticFunction("getAnimationExt", &GOE::getAnimationExt)
      .Property("Event_Lua", &AnimationExt::Event_Lua, &AnimationExt::set_Event_Lua)
      .Calls("Event_Lua", "parameter: string",
             "an animation clip on the object fires an event naming the method Event")
      .Method("Event", &AnimationExt::Event);
  // These are listener lists, not single `_Lua` slots, so the list itself is exposed and there is
  // no function to set or clear as with SLOT.
  lua::Class<StartExt, Behaviour>(L, "Extends", "StartExt")
      .Doc("Calls Lua listeners when the object starts, is enabled and is disabled")
      .StaticFunction("getStartExt", &GOE::getStartExt)
      .Property("mStartListeners", &StartExt::mStartListeners)
      .Property("mOnEnableListeners", &StartExt::mOnEnableListeners)
      .Property("mOnDisableListeners", &StartExt::mOnDisableListeners);
  lua::Class<OnDestroyExt, Behaviour>(L, "Extends", "OnDestroyExt")
      .Doc("Calls Lua listeners when the object is destroyed")
      .StaticFunction("getOnDestroyExt", &GOE::getOnDestroyExt)
      .Property("mOnDestroyListeners", &OnDestroyExt::mOnDestroyListeners);
  // A plain object, not a component: it has no base class here and scripts can construct it
  // directly.
  lua::Class<CountTimerInfo>(L, "Extends", "CountTimerInfo")
      .Doc("A per-object timer: interval, repeats, the Lua function it calls and the time left")
      .Constructor([](float second, int looptime, lua::Function func, bool isunscale) {
        // The order differs from `go:addSchedule`, which takes the function first: the same timer
        // is (2, 3, fn, false) here and (fn, 2, 3) there. isunscale is not optional in this
        // constructor.
        return std::make_shared<CountTimerInfo>(second, looptime, std::move(func), isunscale);
      })
      .Property("second", &CountTimerInfo::second)
      .Property("looptime", &CountTimerInfo::looptime)
      .Property("Countdown_time", &CountTimerInfo::Countdown_time)
      .Property("Last_Countdown_time", &CountTimerInfo::Last_Countdown_time)
      .Property("func", &CountTimerInfo::func)
      .Property("isunscale", &CountTimerInfo::isunscale)
      .Method("remove", &CountTimerInfo::remove);
  // `objects` is handed out by value through a getter, with no setter beside it.
  lua::Class<TimerExt, Behaviour>(L, "Extends", "TimerExt")
      .StaticFunction("getTimerExt", &GOE::getTimerExt)
      .Property("objects", [](TimerExt* t) { return t->objects; })
      .Method("addSchedule", &TimerExt::addSchedule);
  lua::Class<LoadSceneExt, Behaviour>(L, "Extends", "LoadSceneExt")
      .StaticFunction("getLoadSceneExt", &GOE::getLoadSceneExt)
      .Method("LoadSceneAsync", &LoadSceneExt::LoadSceneAsync)
      .Method("LoadScene", &LoadSceneExt::LoadScene);
  lua::Class<LuaTableExt, Behaviour>(L, "Extends", "LuaTableExt")
      .StaticFunction("getLuaTableExt", &GOE::getLuaTableExt)
      .Property("luatable", &LuaTableExt::luatable, &LuaTableExt::set_luatable);
  // The one attachable type here whose base is Graphic, not Behaviour.
  lua::Class<NoDrawingRayCast, engine::UI::Graphic>(L, "Extends", "NoDrawingRayCast");

  // The names and values come from the table in the class, so extending that table changes the
  // script enum with no edit here.
  lua::Enum(L, "Extends", "PositionOffsetType").Values(PositionOffectExt::kOffsetTypeNames);
  lua::Enum(L, "Extends", "RotationOffsetType").Values(RotationOffectExt::kOffsetTypeNames);
  lua::Enum(L, "Extends", "ScaleOffsetType").Values(ScaleOffectExt::kOffsetTypeNames);
  // mOt goes out as an int through a getter alone, so a script can read the mode but not assign it
  // through this property. The spellings `Offect` and `Offest` are names scripts use, so
  // correcting them would break those scripts.
  lua::Class<PositionOffectExt, Behaviour>(L, "Extends", "PositionOffectExt")
      .StaticFunction("getPositionOffectExt", &GOE::getPositionOffectExt)
      .Property("mOt", [](PositionOffectExt* p) { return static_cast<int>(p->mOt); })
      .Property("mOffest", &PositionOffectExt::mOffest)
      .Property("mSpeed", &PositionOffectExt::mSpeed)
      .Property("mLimitDist", &PositionOffectExt::mLimitDist)
      .Property("mRefresh_inLateUpdate", &PositionOffectExt::mRefresh_inLateUpdate);
  lua::Class<RotationOffectExt, Behaviour>(L, "Extends", "RotationOffectExt")
      .StaticFunction("getRotationOffectExt", &GOE::getRotationOffectExt)
      .Property("mOt", [](RotationOffectExt* p) { return static_cast<int>(p->mOt); })
      .Property("mLocalFollow", &RotationOffectExt::mLocalFollow)
      .Property("mRefresh_inLateUpdate", &RotationOffectExt::mRefresh_inLateUpdate);
  lua::Class<ScaleOffectExt, Behaviour>(L, "Extends", "ScaleOffectExt")
      .StaticFunction("getScaleOffectExt", &GOE::getScaleOffectExt)
      .Property("mOt", [](ScaleOffectExt* p) { return static_cast<int>(p->mOt); })
      .Property("mOffest", &ScaleOffectExt::mOffest)
      .Property("mRefresh_inLateUpdate", &ScaleOffectExt::mRefresh_inLateUpdate);

  // Keep this list in step with the classes above; nothing at compile time ties the two together.
  Component<UpdateExt>(L);
  Component<LateUpdateExt>(L);
  Component<FixedUpdateExt>(L);
  Component<AccelerationExt>(L);
  Component<CollisionExt>(L);
  Component<Collision2DExt>(L);
  Component<TriggerExt>(L);
  Component<Trigger2DExt>(L);
  Component<PointerExt>(L);
  Component<DragExt>(L);
  Component<DropExt>(L);
  Component<VisibleExt>(L);
  Component<CommonExt>(L);
  Component<AnimationExt>(L);
  Component<StartExt>(L);
  Component<OnDestroyExt>(L);
  Component<TimerExt>(L);
  Component<LoadSceneExt>(L);
  Component<LuaTableExt>(L);
  Component<NoDrawingRayCast>(L);
  Component<PositionOffectExt>(L);
  Component<RotationOffectExt>(L);
  Component<ScaleOffectExt>(L);
}

// A slot pair: `go:<Event>_Lua(fn)` and `go:<Event>_Remove_Lua()`.
#define SLOT_OPS(Getter, Event)                                                                   \
  .Method(#Event "_Lua", [](GameObject* go, lua::Function fn) { GOE::Getter(go)->m##Event##_Lua = std::move(fn); }) \
      .Method(#Event "_Remove_Lua", [](GameObject* go) { GOE::Getter(go)->m##Event##_Lua = {}; })

// Adds the extension operations to GameObject as methods. SLOT_OPS(getUpdateExt, Update) creates
// `Update_Lua` and `Update_Remove_Lua`; both fetch the component through the getter and assign its
// field mUpdate_Lua, one the given function, the other an empty one. Each slot holds a single
// function, so a second `go:Update_Lua(fn)` replaces the first. The macro writes the field
// directly, not through `set_Update_Lua`, so logic added to that setter would not run for these
// methods.
void RegisterGameObjectExt(lua::State& L) {
  using RT = RotationOffectExt::OffsetType;
  // Some slots are written out by hand. The focus and pause methods have no `_Remove_Lua` partner,
  // and the animation slot's field is mevent_Lua with a small e, which SLOT_OPS could not form
  // from Event. The six `KeepRotationOffest_` methods each fix one OffsetType, so a script passes
  // only the Transform; a new direction needs its own method here.
  lua::Extend<GameObject>(L)
      SLOT_OPS(getUpdateExt, Update) SLOT_OPS(getLateUpdateExt, LateUpdate) SLOT_OPS(getFixedUpdateExt, FixedUpdate)
      SLOT_OPS(getAccelerationExt, Onacceleration)
      SLOT_OPS(getCollisionExt, OnCollisionEnter) SLOT_OPS(getCollisionExt, OnCollisionStay)
      SLOT_OPS(getCollisionExt, OnCollisionExit)
      SLOT_OPS(getCollision2DExt, OnCollisionEnter2D) SLOT_OPS(getCollision2DExt, OnCollisionStay2D)
      SLOT_OPS(getCollision2DExt, OnCollisionExit2D)
      SLOT_OPS(getTriggerExt, OnTriggerEnter) SLOT_OPS(getTriggerExt, OnTriggerStay)
      SLOT_OPS(getTriggerExt, OnTriggerExit)
      SLOT_OPS(getTrigger2DExt, OnTriggerEnter2D) SLOT_OPS(getTrigger2DExt, OnTriggerStay2D)
      SLOT_OPS(getTrigger2DExt, OnTriggerExit2D)
      SLOT_OPS(getPointerExt, OnPointerEnter) SLOT_OPS(getPointerExt, OnPointerExit)
      SLOT_OPS(getPointerExt, OnPointerDown) SLOT_OPS(getPointerExt, OnPointerUp)
      SLOT_OPS(getPointerExt, OnPointerClick)
      SLOT_OPS(getDragExt, OnBeginDrag) SLOT_OPS(getDragExt, OnDrag) SLOT_OPS(getDragExt, OnEndDrag)
      SLOT_OPS(getDropExt, OnDrop)
      SLOT_OPS(getVisibleExt, OnBecameVisible) SLOT_OPS(getVisibleExt, OnBecameInvisible)
      .Method("OnApplicationFocus_Lua",
              [](GameObject* go, lua::Function fn) { GOE::getCommonExt(go)->mOnApplicationFocus_Lua = std::move(fn); })
      .Method("OnApplicationPause_Lua",
              [](GameObject* go, lua::Function fn) { GOE::getCommonExt(go)->mOnApplicationPause_Lua = std::move(fn); })
      .Method("AnimationEvent_Lua",
              [](GameObject* go, lua::Function fn) { GOE::getAnimationExt(go)->mevent_Lua = std::move(fn); })
      .Method("AnimationEvent_Remove_Lua", [](GameObject* go) { GOE::getAnimationExt(go)->mevent_Lua = {}; })
      .Method("getStartExt", &GOE::getStartExt)
      .Method("getOnDestroyExt", &GOE::getOnDestroyExt)
      .Method("setLuaTable", &GOE::setLuaTable)
      .Method("getLuaTable", &GOE::getLuaTable)
      .Method("addSchedule", [](GameObject* go, lua::Function fun, float second, int looptime,
                                std::optional<bool> isunscale) {
        // An omitted isunscale becomes false: `go:addSchedule(fn, 2, 1)` passes second 2, looptime
        // 1 and false.
        return GOE::addSchedule(go, std::move(fun), second, looptime, isunscale.value_or(false));
      })
      .Method("LoadSceneAsync", &GOE::LoadSceneAsync)
      .Method("LoadScene", &GOE::LoadScene)
      .Method("PositionAction_RefreshInLateUpdate", &GOE::PositionAction_RefreshInLateUpdate)
      .Method("KeepPositionOffest", &GOE::KeepPositionOffest)
      .Method("KeepScreenPositionOffest", &GOE::KeepScreenPositionOffest)
      .Method("KeepPositionFollow", &GOE::KeepPositionFollow)
      .Method("StopPositionAction", &GOE::StopPositionAction)
      .Method("RotationAction_RefreshInLateUpdate", &GOE::RotationAction_RefreshInLateUpdate)
      .Method("KeepRotationOffest_Forward", [](GameObject* go, engine::Transform* d) { GOE::KeepRotationOffest(go, d, RT::Forward); })
      .Method("KeepRotationOffest_Back", [](GameObject* go, engine::Transform* d) { GOE::KeepRotationOffest(go, d, RT::Back); })
      .Method("KeepRotationOffest_Up", [](GameObject* go, engine::Transform* d) { GOE::KeepRotationOffest(go, d, RT::Up); })
      .Method("KeepRotationOffest_Down", [](GameObject* go, engine::Transform* d) { GOE::KeepRotationOffest(go, d, RT::Down); })
      .Method("KeepRotationOffest_Right", [](GameObject* go, engine::Transform* d) { GOE::KeepRotationOffest(go, d, RT::Right); })
      .Method("KeepRotationOffest_Left", [](GameObject* go, engine::Transform* d) { GOE::KeepRotationOffest(go, d, RT::Left); })
      .Method("KeepRotationSame", &GOE::KeepRotationSame)
      .Method("StopRotationAction", &GOE::StopRotationAction)
      .Method("KeepScaleOffest", &GOE::KeepScaleOffest)
      .Method("StopScaleAction", &GOE::StopScaleAction)
      .Method("setSortingOrder", &GOE::setSortingOrder)
      .Method("getSortingOrder", &GOE::getSortingOrder)
      .Method("setEatTouch", &GOE::setEatTouch)
      .Method("stopParticleEmission", &GOE::stopParticleEmission)
      .Method("playParticleEmission", &GOE::playParticleEmission)
      .Method("getParticleMaxLeftTime", &GOE::getParticleMaxLeftTime)
      .Method("stopParticleEmissionAndReturnMaxLeftTime", &GOE::stopParticleEmissionAndReturnMaxLeftTime);
}

}  // namespace

// Entry point for this script face. Both steps have internal linkage, so other files can reach
// them only through this function.
void RegisterEventForwardingTypes(lua::State& L) {
  RegisterBehaviours(L);
  RegisterGameObjectExt(L);
}

}  // namespace Extends

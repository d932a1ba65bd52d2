// Every GameObjectExt operation as a method of GameObject (`go:Update_Lua(fn)`,
// `go:addSchedule(fn, 2, 1)`).
#include "host/extends/extends_lua_private.h"

#include <optional>
#include <utility>

#include "host/extends/forwarding_exts.h"
#include "host/extends/game_object_ext.h"
#include "host/extends/listener_exts.h"
#include "host/extends/offset_exts.h"
#include "host/extends/timer_ext.h"
#include "platform/engine/core/game_object.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace Extends {

using engine::GameObject;
using GOE = GameObjectExt;

// A slot pair: `go:<Event>_Lua(fn)` and `go:<Event>_Remove_Lua()`.
#define SLOT_OPS(Builder, Getter, Event)                         \
  Builder                                                        \
      .Method(#Event "_Lua",                                     \
              [](GameObject* go, lua::Function fn) {             \
                GOE::Getter(go)->m##Event##_Lua = std::move(fn); \
              })                                                 \
      .Method(#Event "_Remove_Lua", [](GameObject* go) { GOE::Getter(go)->m##Event##_Lua = {}; })

// Scripts see plain method names in place of C++ details: the six KeepRotationOffest_ bindings
// each fix one OffsetType, so no enum value has to cross from Lua. Bindings that take a
// GameObjectExt function directly have the same argument order as in C++.
void RegisterGameObjectExt(lua::State& L) {
  using RT = RotationOffectExt::OffsetType;
  lua::Extend<GameObject> ext(L);
  // The last argument is both text and identifier: Update yields the script names Update_Lua and
  // Update_Remove_Lua and the field mUpdate_Lua. It must therefore match the field's spelling, and
  // changing it renames what scripts call. Each slot holds one function, so a second Update_Lua
  // replaces the first. Removing empties the slot but leaves the behaviour attached, and even adds
  // it when it was absent.
  SLOT_OPS(ext, getUpdateExt, Update);
  SLOT_OPS(ext, getLateUpdateExt, LateUpdate);
  SLOT_OPS(ext, getFixedUpdateExt, FixedUpdate);
  // The lower-case a follows the field name, so scripts have to write Onacceleration_Lua.
  SLOT_OPS(ext, getAccelerationExt, Onacceleration);
  // The three collision events are separate slots of one CollisionExt: the first call attaches it,
  // later ones find it, and removing one handler leaves the other two set.
  SLOT_OPS(ext, getCollisionExt, OnCollisionEnter);
  SLOT_OPS(ext, getCollisionExt, OnCollisionStay);
  SLOT_OPS(ext, getCollisionExt, OnCollisionExit);
  // The 2D events sit on a behaviour of their own, so an object can hold 3D and 2D handlers side
  // by side without either replacing the other.
  SLOT_OPS(ext, getCollision2DExt, OnCollisionEnter2D);
  SLOT_OPS(ext, getCollision2DExt, OnCollisionStay2D);
  SLOT_OPS(ext, getCollision2DExt, OnCollisionExit2D);
  SLOT_OPS(ext, getTriggerExt, OnTriggerEnter);
  SLOT_OPS(ext, getTriggerExt, OnTriggerStay);
  SLOT_OPS(ext, getTriggerExt, OnTriggerExit);
  SLOT_OPS(ext, getTrigger2DExt, OnTriggerEnter2D);
  SLOT_OPS(ext, getTrigger2DExt, OnTriggerStay2D);
  SLOT_OPS(ext, getTrigger2DExt, OnTriggerExit2D);
  // All five pointer slots share one PointerExt, while dragging and dropping use other behaviours;
  // an object that only asks for clicks gets no DragExt or DropExt.
  SLOT_OPS(ext, getPointerExt, OnPointerEnter);
  SLOT_OPS(ext, getPointerExt, OnPointerExit);
  SLOT_OPS(ext, getPointerExt, OnPointerDown);
  SLOT_OPS(ext, getPointerExt, OnPointerUp);
  SLOT_OPS(ext, getPointerExt, OnPointerClick);
  SLOT_OPS(ext, getDragExt, OnBeginDrag);
  SLOT_OPS(ext, getDragExt, OnDrag);
  SLOT_OPS(ext, getDragExt, OnEndDrag);
  SLOT_OPS(ext, getDropExt, OnDrop);
  // These use an activating getter, so the first call on an inactive object, a removal included,
  // briefly activates it if the behaviour is not there yet.
  SLOT_OPS(ext, getVisibleExt, OnBecameVisible);
  SLOT_OPS(ext, getVisibleExt, OnBecameInvisible);
  // The two application events are written out because SLOT_OPS would also register _Remove_Lua
  // methods for them. Both slots share the object's one CommonExt, and setting a function again
  // replaces the previous one.
  ext.Method("OnApplicationFocus_Lua",
             [](GameObject* go, lua::Function fn) {
               GOE::getCommonExt(go)->mOnApplicationFocus_Lua = std::move(fn);
             })
      .Method("OnApplicationPause_Lua",
              [](GameObject* go, lua::Function fn) {
                GOE::getCommonExt(go)->mOnApplicationPause_Lua = std::move(fn);
              })
      .Method("AnimationEvent_Lua",
              [](GameObject* go, lua::Function fn) {
                // The script name and the field differ here (AnimationEvent against mevent_Lua),
                // which SLOT_OPS cannot express because it builds both from a single word.
                GOE::getAnimationExt(go)->mevent_Lua = std::move(fn);
              })
      .Method("AnimationEvent_Remove_Lua",
              [](GameObject* go) { GOE::getAnimationExt(go)->mevent_Lua = {}; })
      .Method("getStartExt", &GOE::getStartExt)
      .Method("getOnDestroyExt", &GOE::getOnDestroyExt)
      .Method("setLuaTable", &GOE::setLuaTable)
      .Method("getLuaTable", &GOE::getLuaTable)
      .Method("addSchedule",
              [](GameObject* go, lua::Function fun, float second, int looptime,
                 std::optional<bool> isunscale) {
                // A C++ default argument is lost when a function is bound by pointer, so the
                // optional flag is resolved here: go:addSchedule(fn, 2, 1) arrives with second 2,
                // looptime 1 and isunscale false.
                return GOE::addSchedule(go, std::move(fun), second, looptime,
                                        isunscale.value_or(false));
              })
      .Method("LoadSceneAsync", &GOE::LoadSceneAsync)
      .Method("LoadScene", &GOE::LoadScene)
      .Method("PositionAction_RefreshInLateUpdate", &GOE::PositionAction_RefreshInLateUpdate)
      .Method("KeepPositionOffest", &GOE::KeepPositionOffest)
      .Method("KeepScreenPositionOffest", &GOE::KeepScreenPositionOffest)
      .Method("KeepPositionFollow", &GOE::KeepPositionFollow)
      .Method("StopPositionAction", &GOE::StopPositionAction)
      .Method("RotationAction_RefreshInLateUpdate", &GOE::RotationAction_RefreshInLateUpdate)
      .Method(
          "KeepRotationOffest_Forward",
          [](GameObject* go, engine::Transform* d) { GOE::KeepRotationOffest(go, d, RT::Forward); })
      .Method(
          "KeepRotationOffest_Back",
          [](GameObject* go, engine::Transform* d) { GOE::KeepRotationOffest(go, d, RT::Back); })
      .Method("KeepRotationOffest_Up",
              [](GameObject* go, engine::Transform* d) { GOE::KeepRotationOffest(go, d, RT::Up); })
      .Method(
          "KeepRotationOffest_Down",
          [](GameObject* go, engine::Transform* d) { GOE::KeepRotationOffest(go, d, RT::Down); })
      .Method(
          "KeepRotationOffest_Right",
          [](GameObject* go, engine::Transform* d) { GOE::KeepRotationOffest(go, d, RT::Right); })
      .Method(
          "KeepRotationOffest_Left",
          [](GameObject* go, engine::Transform* d) { GOE::KeepRotationOffest(go, d, RT::Left); })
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
      .Method("stopParticleEmissionAndReturnMaxLeftTime",
              &GOE::stopParticleEmissionAndReturnMaxLeftTime);
}

}  // namespace Extends

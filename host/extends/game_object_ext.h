// The extension operations scripts call on scene objects (`go:Update_Lua(fn)`): each finds or
// adds one of the forwarding or offset behaviours and sets a field of it, or serves the object
// itself (sorting orders, touch blocking, particle emission, scene loads, an attached table).
// None of them disposes of a Lua function it replaces.
#pragma once

#include <string>

#include "host/extends/forwarding_exts.h"
#include "host/extends/listener_exts.h"
#include "host/extends/load_scene_ext.h"
#include "host/extends/offset_exts.h"
#include "host/extends/timer_ext.h"
#include "platform/engine/core/game_object.h"

namespace Extends {

class GameObjectExt {
 public:
  using GO = engine::GameObject;

  // Get-or-add of each behaviour (the activating variant where the behaviour needs its
  // creation and enable steps at once).
  static UpdateExt* getUpdateExt(GO* go);
  static LateUpdateExt* getLateUpdateExt(GO* go);
  static FixedUpdateExt* getFixedUpdateExt(GO* go);
  static AccelerationExt* getAccelerationExt(GO* go);
  static CollisionExt* getCollisionExt(GO* go);
  static Collision2DExt* getCollision2DExt(GO* go);
  static TriggerExt* getTriggerExt(GO* go);
  static Trigger2DExt* getTrigger2DExt(GO* go);
  static PointerExt* getPointerExt(GO* go);
  static DragExt* getDragExt(GO* go);
  static DropExt* getDropExt(GO* go);
  static VisibleExt* getVisibleExt(GO* go);
  static CommonExt* getCommonExt(GO* go);
  static AnimationExt* getAnimationExt(GO* go);
  static StartExt* getStartExt(GO* go);
  static OnDestroyExt* getOnDestroyExt(GO* go);
  static TimerExt* getTimerExt(GO* go);
  static LoadSceneExt* getLoadSceneExt(GO* go);
  static LuaTableExt* getLuaTableExt(GO* go);
  static PositionOffectExt* getPositionOffectExt(GO* go);
  static RotationOffectExt* getRotationOffectExt(GO* go);
  static ScaleOffectExt* getScaleOffectExt(GO* go);

  static void setLuaTable(GO* go, lua::Table luatable);
  static lua::Table getLuaTable(GO* go);

  static CountTimerInfoPtr addSchedule(GO* go, lua::Function fun, float second, int looptime,
                                       bool isunscale = false);
  static void LoadSceneAsync(GO* go, const std::string& scene_name, lua::Function fun);
  static void LoadScene(GO* go, const std::string& scene_name);

  static void PositionAction_RefreshInLateUpdate(GO* go, bool refresh_inLateUpdate);
  static void KeepPositionOffest(GO* go, engine::Transform* des, float x, float y, float z);
  static void KeepScreenPositionOffest(GO* go, engine::Transform* des, engine::Camera* meCam,
                                       engine::Camera* targetCam, float x, float y, float z);
  static void KeepPositionFollow(GO* go, engine::Transform* des, float speed, float limitDist,
                                 lua::Function successfollow, lua::Function missdes);
  static void StopPositionAction(GO* go);
  static void RotationAction_RefreshInLateUpdate(GO* go, bool refresh_inLateUpdate);
  static void KeepRotationOffest(GO* go, engine::Transform* des,
                                 RotationOffectExt::OffsetType mode);
  static void KeepRotationSame(GO* go, engine::Transform* des, bool b);
  static void StopRotationAction(GO* go);
  static void KeepScaleOffest(GO* go, engine::Transform* des, float x, float y, float z);
  static void StopScaleAction(GO* go);

  static void setSortingOrder(GO* go, int order);
  static int getSortingOrder(GO* go);
  static void setEatTouch(GO* go, bool isEatTouch);
  static void stopParticleEmission(GO* go);
  static void playParticleEmission(GO* go);
  static float getParticleMaxLeftTime(GO* go);
  static float stopParticleEmissionAndReturnMaxLeftTime(GO* go);

 private:
  static void resetSorting(engine::Transform* tran, int order, bool findCanvas,
                           bool findSortingGroup, bool first);
};

}  // namespace Extends

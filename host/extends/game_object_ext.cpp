/*
 * Attaches behaviours to a scene object on demand and passes script calls on to them. The getters
 * go through GetOrAdd, so repeated calls on one object reach the same behaviour, and state such as
 * a table, a timer or an offset lives there, not in this class. The sorting, touch and particle
 * operations work on the engine's components instead, some of them down through the object's
 * children. Callers must pass a real object: the getters answer null for a null one, and the
 * operations below use the result unchecked.
 */
#include "host/extends/game_object_ext.h"

#include <algorithm>

#include "host/extends/get_or_add.h"
#include "host/extends/no_drawing_ray_cast.h"
#include "platform/engine/core/particle_system.h"
#include "platform/engine/render/sorting_group.h"
#include "platform/engine/ui/ui_canvas.h"

namespace Extends {

using GO = engine::GameObject;

// The second argument of GetOrAdd matters only when the behaviour is new and the object is
// inactive in the hierarchy: true runs its creation and enable steps inside this call, false
// leaves them until the object is activated. An existing behaviour is returned untouched either
// way.
UpdateExt* GameObjectExt::getUpdateExt(GO* go) {
  return GetOrAdd<UpdateExt>(go, true);
}
LateUpdateExt* GameObjectExt::getLateUpdateExt(GO* go) {
  return GetOrAdd<LateUpdateExt>(go, true);
}
FixedUpdateExt* GameObjectExt::getFixedUpdateExt(GO* go) {
  return GetOrAdd<FixedUpdateExt>(go, true);
}
AccelerationExt* GameObjectExt::getAccelerationExt(GO* go) {
  return GetOrAdd<AccelerationExt>(go, false);
}
CollisionExt* GameObjectExt::getCollisionExt(GO* go) {
  return GetOrAdd<CollisionExt>(go, false);
}
Collision2DExt* GameObjectExt::getCollision2DExt(GO* go) {
  return GetOrAdd<Collision2DExt>(go, false);
}
TriggerExt* GameObjectExt::getTriggerExt(GO* go) {
  return GetOrAdd<TriggerExt>(go, false);
}
Trigger2DExt* GameObjectExt::getTrigger2DExt(GO* go) {
  return GetOrAdd<Trigger2DExt>(go, false);
}
PointerExt* GameObjectExt::getPointerExt(GO* go) {
  return GetOrAdd<PointerExt>(go, false);
}
DragExt* GameObjectExt::getDragExt(GO* go) {
  return GetOrAdd<DragExt>(go, false);
}
DropExt* GameObjectExt::getDropExt(GO* go) {
  return GetOrAdd<DropExt>(go, false);
}
VisibleExt* GameObjectExt::getVisibleExt(GO* go) {
  return GetOrAdd<VisibleExt>(go, true);
}
CommonExt* GameObjectExt::getCommonExt(GO* go) {
  return GetOrAdd<CommonExt>(go, true);
}
AnimationExt* GameObjectExt::getAnimationExt(GO* go) {
  return GetOrAdd<AnimationExt>(go, false);
}
// The first enable has already gone by when this returns a new StartExt, and on an inactive object
// a disable has followed it. Both ran with only the no-op entry in their lists, so listeners added
// afterwards hear the next enable or disable.
StartExt* GameObjectExt::getStartExt(GO* go) {
  return GetOrAdd<StartExt>(go, true);
}
OnDestroyExt* GameObjectExt::getOnDestroyExt(GO* go) {
  return GetOrAdd<OnDestroyExt>(go, true);
}
TimerExt* GameObjectExt::getTimerExt(GO* go) {
  return GetOrAdd<TimerExt>(go, false);
}
LoadSceneExt* GameObjectExt::getLoadSceneExt(GO* go) {
  return GetOrAdd<LoadSceneExt>(go, false);
}
// Not activating, so on an inactive object LuaTableExt::Awake runs later. It keeps a table that is
// already set, which lets a script's earlier setLuaTable win over the module named in scene data.
LuaTableExt* GameObjectExt::getLuaTableExt(GO* go) {
  return GetOrAdd<LuaTableExt>(go, false);
}
PositionOffectExt* GameObjectExt::getPositionOffectExt(GO* go) {
  return GetOrAdd<PositionOffectExt>(go, false);
}
RotationOffectExt* GameObjectExt::getRotationOffectExt(GO* go) {
  return GetOrAdd<RotationOffectExt>(go, false);
}
ScaleOffectExt* GameObjectExt::getScaleOffectExt(GO* go) {
  return GetOrAdd<ScaleOffectExt>(go, false);
}

void GameObjectExt::setLuaTable(GO* go, lua::Table luatable) {
  getLuaTableExt(go)->mluatable = std::move(luatable);
}
// Reading attaches a LuaTableExt when there is none, and the result is then an unset table.
lua::Table GameObjectExt::getLuaTable(GO* go) {
  return getLuaTableExt(go)->mluatable;
}

CountTimerInfoPtr GameObjectExt::addSchedule(GO* go, lua::Function fun, float second, int looptime,
                                             bool isunscale) {
  // The argument order changes here: scripts give the function first, the timer takes it after the
  // delay and the loop count.
  return getTimerExt(go)->addSchedule(second, looptime, std::move(fun), isunscale);
}
void GameObjectExt::LoadSceneAsync(GO* go, const std::string& scene_name, lua::Function fun) {
  getLoadSceneExt(go)->LoadSceneAsync(scene_name, std::move(fun));
}
void GameObjectExt::LoadScene(GO* go, const std::string& scene_name) {
  getLoadSceneExt(go)->LoadScene(scene_name);
}

// The position operations share one PositionOffectExt per object, so this flag and the Keep calls
// act on the same behaviour whatever order they come in.
void GameObjectExt::PositionAction_RefreshInLateUpdate(GO* go, bool r) {
  getPositionOffectExt(go)->RefreshInLateUpdate(r);
}
void GameObjectExt::KeepPositionOffest(GO* go, engine::Transform* des, float x, float y, float z) {
  getPositionOffectExt(go)->KeepPositionOffest(des, x, y, z);
}
void GameObjectExt::KeepScreenPositionOffest(GO* go, engine::Transform* des, engine::Camera* meCam,
                                             engine::Camera* targetCam, float x, float y, float z) {
  getPositionOffectExt(go)->KeepScreenPositionOffest(des, meCam, targetCam, x, y, z);
}
void GameObjectExt::KeepPositionFollow(GO* go, engine::Transform* des, float speed, float limitDist,
                                       lua::Function successfollow, lua::Function missdes) {
  getPositionOffectExt(go)->KeepPositionFollow(des, speed, limitDist, std::move(successfollow),
                                               std::move(missdes));
}
// Stopping also goes through get-or-add: an object that never had a position action gets the
// behaviour attached.
void GameObjectExt::StopPositionAction(GO* go) {
  getPositionOffectExt(go)->StopPositionAction();
}
void GameObjectExt::RotationAction_RefreshInLateUpdate(GO* go, bool r) {
  getRotationOffectExt(go)->RefreshInLateUpdate(r);
}
void GameObjectExt::KeepRotationOffest(GO* go, engine::Transform* des,
                                       RotationOffectExt::OffsetType mode) {
  getRotationOffectExt(go)->KeepRotation(des, mode);
}
void GameObjectExt::KeepRotationSame(GO* go, engine::Transform* des, bool b) {
  getRotationOffectExt(go)->KeepSameRotation(des, b);
}
void GameObjectExt::StopRotationAction(GO* go) {
  getRotationOffectExt(go)->StopRotationAction();
}
void GameObjectExt::KeepScaleOffest(GO* go, engine::Transform* des, float x, float y, float z) {
  getScaleOffectExt(go)->KeepScaleOffest(des, x, y, z);
}
void GameObjectExt::StopScaleAction(GO* go) {
  getScaleOffectExt(go)->StopScaleAction();
}

// ---- object services -----------------------------------------------------------------------

void GameObjectExt::resetSorting(engine::Transform* tran, int order, bool findCanvas,
                                 bool findSortingGroup, bool first) {
  // Canvases and sorting groups are two independent searches sharing one walk; each next flag says
  // whether its search goes on below this object.
  bool nextCanvas = false;
  if (findCanvas) {
    auto* canvas = tran->gameObject()->GetComponent<engine::UI::Canvas>();
    // A canvas that does not override sorting is left alone and the search continues beneath it.
    if (canvas && canvas->overrideSorting()) {
      canvas->set_sortingOrder(order);
      // Only the starting object lets the search go on past a match. With overriding canvases on
      // the root, its child and its grandchild, order 5 reaches the root and the child; there
      // first is false, so the grandchild keeps its own order.
      nextCanvas = first;
    } else {
      nextCanvas = true;
    }
  }
  bool nextGroup = false;
  if (findSortingGroup) {
    if (auto* group = tran->gameObject()->GetComponent<engine::SortingGroup>()) {
      group->set_sortingOrder(order);
      nextGroup = first;
    } else {
      nextGroup = true;
    }
  }
  // Both searches are over on this branch, which saves walking the rest of it. Siblings are
  // unaffected, since the flags are passed by value.
  if (!nextCanvas && !nextGroup) return;
  const std::vector<engine::Transform*> children = tran->children();
  for (engine::Transform* child : children)
    resetSorting(child, order, nextCanvas, nextGroup, false);
}

void GameObjectExt::setSortingOrder(GO* go, int order) {
  resetSorting(go->transform(), order, true, true, true);
}

// Not a pure read: without a canvas it adds one that overrides sorting at order 0, so a later
// setSortingOrder finds it. An existing canvas reports its order whether or not it overrides
// sorting.
int GameObjectExt::getSortingOrder(GO* go) {
  auto* canvas = go->GetComponent<engine::UI::Canvas>();
  if (!canvas) {
    canvas = go->AddComponent<engine::UI::Canvas>();
    canvas->set_overrideSorting(true);
    canvas->set_sortingOrder(0);
    return 0;
  }
  return canvas->sortingOrder();
}

void GameObjectExt::setEatTouch(GO* go, bool isEatTouch) {
  // The ray cast target is added even when the flag is false, and turning touches off later only
  // clears its flag; the component stays.
  GetOrAdd<NoDrawingRayCast>(go, false)->set_raycastTarget(isEatTouch);
}

namespace {
std::vector<engine::ParticleSystem*> SystemsOf(GO* go) {
  // The object itself counts even when inactive; below it, active descendants only.
  std::vector<engine::ParticleSystem*> out = go->GetComponents<engine::ParticleSystem>();
  // Starting at the direct children avoids listing the object's own systems twice, since they are
  // already in the result.
  for (engine::Transform* child : go->transform()->children()) {
    auto more = child->gameObject()->GetComponentsInChildren<engine::ParticleSystem>(false);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}
}  // namespace

// Only the emission flag changes. Descendants inactive at the time are not reached, so a system
// stopped here and then deactivated stays stopped through a playParticleEmission made meanwhile.
void GameObjectExt::stopParticleEmission(GO* go) {
  for (auto* p : SystemsOf(go)) p->emission.enabled = false;
}
void GameObjectExt::playParticleEmission(GO* go) {
  for (auto* p : SystemsOf(go)) p->emission.enabled = true;
}
// The result is the largest startLifetime setting, not a measure of the particles now alive: 1.5,
// 3 and 0.5 give 3, and no systems give 0.
float GameObjectExt::getParticleMaxLeftTime(GO* go) {
  float best = 0;
  for (auto* p : SystemsOf(go)) best = std::max(best, p->main.startLifetime);
  return best;
}
float GameObjectExt::stopParticleEmissionAndReturnMaxLeftTime(GO* go) {
  float best = 0;
  // One pass does both jobs, so the returned time covers exactly the systems that were stopped.
  for (auto* p : SystemsOf(go)) {
    p->emission.enabled = false;
    best = std::max(best, p->main.startLifetime);
  }
  return best;
}

}  // namespace Extends

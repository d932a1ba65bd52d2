/*
 * Turns changes of the enabled flag, the object's activity and destruction into OnEnable,
 * OnDisable and OnDestroy calls, and keeps the engine's phase lists in step. RefreshEnabledState
 * compares the wanted state with the last one announced; set_enabled and DestroyImmediateImpl both
 * go through it. Routines live in the engine, and the behaviour holds pointers to its own.
 */
#include "platform/engine/core/behaviour.h"

#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/routine_private.h"

namespace engine {

Behaviour::~Behaviour() {
  // Normally already done by DestroyImmediate; this covers objects freed by engine teardown.
  if (Engine* e = Engine::Current()) {
    if (runningCoroutineCount() != 0) StopAllCoroutines();
    e->UnregisterBehaviour(this);
  }
}

void Behaviour::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  RefreshEnabledState();
}

void Behaviour::RefreshEnabledState() {
  GameObject* go = gameObject();
  bool want = enabled_ && awoken_ && !destroying_ && go && go->activeInHierarchy();
  if (want == enabledNotified_) return;
  // Set before the callback, so an OnEnable that disables the behaviour again gets a nested
  // refresh that sees the new state and undoes it.
  enabledNotified_ = want;
  Engine* e = Engine::Current();
  if (!e) return;
  if (want) {
    e->RegisterBehaviour(this);
    e->Invoke(this, "OnEnable", [this] { OnEnable(); });
  } else {
    e->UnregisterBehaviour(this);
    e->Invoke(this, "OnDisable", [this] { OnDisable(); });
  }
}

void Behaviour::DropPhase(BehaviourPhase phase) {
  // The bit makes AddToPhases pass over this phase when the behaviour is enabled again.
  skippedPhases_ |= static_cast<uint8_t>(1u << static_cast<int>(phase));
  if (Engine* e = Engine::Current()) e->RemoveFromPhase(this, phase);
}

void Behaviour::FixedUpdate() {
  DropPhase(BehaviourPhase::FixedUpdate);
}
void Behaviour::Update() {
  DropPhase(BehaviourPhase::Update);
}
void Behaviour::LateUpdate() {
  DropPhase(BehaviourPhase::LateUpdate);
}

Coroutine Behaviour::StartCoroutine(Routine routine) {
  Engine* e = Engine::Current();
  return e ? e->StartRoutine(this, std::move(routine)) : Coroutine{};
}

void Behaviour::StopCoroutine(Coroutine routine) {
  Engine* e = Engine::Current();
  if (!e || !routine) return;
  for (RoutineTask* t : routines_) {
    if (t && t->id == routine.id) {
      e->KillTask(t);
      return;
    }
  }
}

void Behaviour::StopAllCoroutines() {
  Engine* e = Engine::Current();
  if (!e) return;
  // KillTask nulls and compacts routines_, so the loop walks a copy.
  std::vector<RoutineTask*> tasks = routines_;
  for (RoutineTask* t : tasks) {
    if (t) e->KillTask(t);
  }
}

void Behaviour::DestroyImmediateImpl() {
  if (destroying_) return;
  // Set first so that the refresh wants the disabled state: an enabled behaviour gets OnDisable
  // before OnDestroy.
  destroying_ = true;
  RefreshEnabledState();
  StopAllCoroutines();
  if (awoken_) {
    if (Engine* e = Engine::Current()) e->Invoke(this, "OnDestroy", [this] { OnDestroy(); });
  }
  Component::DestroyImmediateImpl();
}

}  // namespace engine

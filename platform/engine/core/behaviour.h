// A component with an enabled flag, the per-frame life cycle and frame routines.
//
// Life cycle: Awake when the component first finds its object active in the hierarchy (at once
// when added to an active object); OnEnable whenever it becomes enabled and active in the
// hierarchy; Start before its first FixedUpdate or Update; then FixedUpdate / Update /
// LateUpdate each step and frame; OnDisable when it stops being enabled or active; OnDestroy
// when it is destroyed (only if it had awoken).
//
// Dispatch is per phase: the engine keeps an array of the behaviours that take part in each
// phase. The base Update, LateUpdate and FixedUpdate remove the behaviour from their phase the
// first time they run, so a behaviour pays only for the phases it overrides. An override must
// therefore not call the base version.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/core/component.h"
#include "platform/engine/core/routine.h"

namespace engine {

enum class BehaviourPhase : uint8_t { FixedUpdate, Update, LateUpdate };
inline constexpr int kBehaviourPhaseCount = 3;

class Behaviour : public Component {
 public:
  ~Behaviour() override;
  // Script behaviours without a name of their own show as "Behaviour".
  std::string_view TypeName() const override { return "Behaviour"; }

  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  // Enabled, on an object active in the hierarchy, and its OnEnable has run.
  bool isActiveAndEnabled() const { return enabledNotified_; }
  // Destruction has begun (its OnDisable and OnDestroy are running or have run).
  bool isDestroying() const { return destroying_; }

  // Runs the routine now up to its first wait. Fails (logs, returns an empty id) when the object
  // is inactive or the behaviour is being destroyed.
  Coroutine StartCoroutine(Routine routine);
  void StopCoroutine(Coroutine routine);
  void StopAllCoroutines();
  size_t runningCoroutineCount() const { return routines_.size() - routineHoles_; }

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate();
  virtual void Update();
  virtual void LateUpdate();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 protected:
  Behaviour() = default;
  // Copies keep `enabled` and nothing of the life cycle or routines.
  Behaviour(const Behaviour& other) : Component(other), enabled_(other.enabled_) {}

  void DestroyImmediateImpl() override;

 private:
  friend class Engine;
  friend class GameObject;

  // Brings OnEnable / OnDisable and the engine's lists in line with enabled && active.
  void RefreshEnabledState();
  void DropPhase(BehaviourPhase phase);

  bool enabled_ = true;
  bool awoken_ = false;
  bool enabledNotified_ = false;
  bool started_ = false;
  bool destroying_ = false;
  uint8_t skippedPhases_ = 0;  // bit per BehaviourPhase the subclass does not override
  int32_t phaseSlot_[kBehaviourPhaseCount] = {-1, -1, -1};
  int32_t startSlot_ = -1;
  // Null where a routine ended: removal is O(1), holes go once they outnumber the routines.
  std::vector<RoutineTask*> routines_;
  size_t routineHoles_ = 0;
};

}  // namespace engine

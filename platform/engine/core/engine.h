// The frame loop: owns the scenes and their objects, dispatches the behaviours' life cycle,
// resumes frame routines, and lets other subsystems plug into fixed points of the frame.
//
// One Engine::Tick(dt) runs, in order:
//   time -> EarlyUpdate hooks -> fixed steps (each: FixedUpdate, FixedUpdate / Physics /
//   Collisions hooks) -> Input hooks -> Start where due, Update, Update hooks -> routines waiting
//   for the next frame, seconds, async operations or conditions -> Tweens hooks -> LateUpdate,
//   LateUpdate hooks -> Render hooks -> end-of-frame routines, EndOfFrame hooks -> deferred
//   destroys -> DeferredRelease hooks.
// Fixed steps of fixedDeltaTime are worked off from the scaled time, at most maximumDeltaTime's
// worth per frame. Objects and behaviours created during a pass take part from the next pass.
//
// There is one engine per process in practice; Current() is the most recently constructed one
// that is still alive. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/base/log.h"
#include "platform/engine/base/profiler.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/object.h"
#include "platform/engine/core/routine.h"
#include "platform/engine/core/scene.h"
#include "platform/engine/core/time.h"

namespace engine {

class Engine;
class GameObject;
struct RoutineTask;

// A per-engine service (physics worlds, the input state, the event system's dispatch) that
// lives as long as its engine: made on first use, destroyed after every scene object is gone.
class EngineSubsystem {
 public:
  virtual ~EngineSubsystem() = default;
};

enum class FramePhase : uint8_t {
  EarlyUpdate,      // before the fixed steps: polling of requests and loads
  FixedUpdate,      // each fixed step, after the behaviours' FixedUpdate
  Physics,          // each fixed step: the physics step
  Collisions,       // each fixed step: contact and trigger events
  Input,            // input and UI events
  Update,           // after the behaviours' Update
  Tweens,           // tweens and animations
  LateUpdate,       // after the behaviours' LateUpdate
  Render,           // mesh rebuilds, visibility, drawing
  EndOfFrame,       // after the end-of-frame routines
  DeferredRelease,  // after deferred destroys: queued script reference releases
};
inline constexpr int kFramePhaseCount = 11;

// Where the last measured frame's time went, in milliseconds (the on-screen profiler's bars).
struct FrameTimings {
  enum Part {
    Fixed,
    Input,
    Update,
    Coroutines,
    Tweens,
    LateUpdate,
    Render,
    EndOfFrame,
    Other,
    kCount
  };
  static const char* PartName(int part);
  double ms[kCount] = {};
  double total = 0;
};

class Engine {
 public:
  Engine();
  // Destroys every scene object (OnDisable and OnDestroy run) and every routine.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();
  // Distinct for every engine made in this process (a new engine may reuse an old address).
  uint64_t serial() const { return serial_; }

  // Runs one frame of deltaTime unscaled seconds (negative counts as 0). Not reentrant.
  void Tick(double deltaTime);

  TimeState& time() { return time_; }
  const TimeState& time() const { return time_; }
  uint64_t frameCount() const { return time_.frameCount; }
  bool inTick() const { return inTick_; }
  // Measured while profiling is on or SetPhaseTiming(true) asked for it.
  const FrameTimings& lastFrameTimings() const { return lastTimings_; }
  void SetPhaseTiming(bool on) { measurePhases_ = on; }
  // True from the end-of-frame routines of the current frame until the frame ends.
  bool endOfFramePassed() const { return endOfFramePassed_; }

  // Runs the Start step of every behaviour whose Start is due, as the next frame would first;
  // for start-up sequences that must see it before their first frame.
  void RunPendingStarts() {
    if (!inTick_) RunStarts();
  }

  // Hooks run in registration order within their phase. A hook may add or remove hooks; one
  // added during its phase first runs the next time the phase comes. Exceptions are logged.
  int AddHook(FramePhase phase, std::function<void()> fn);
  bool RemoveHook(int id);

  // --- scenes ---
  Scene* activeScene() const { return activeScene_; }
  bool SetActiveScene(Scene* scene);
  Scene* CreateScene(std::string name);
  Scene* GetSceneByName(std::string_view name) const;
  const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }
  // Destroys the scene's objects now and drops the scene. When the active scene goes, the first
  // remaining one (or a new empty one) becomes active.
  void UnloadScene(Scene* scene);
  // Moves a root object (with its children) to another scene.
  bool MoveGameObjectToScene(GameObject* object, Scene* scene);

  // The engine's T, made (as T(Engine&)) on first use. Subsystems end after the scene objects,
  // in the reverse order of their creation.
  template <class T>
  T& Subsystem();
  // The engine's T if it was made, else null.
  template <class T>
  T* FindSubsystem() const;

  // --- counts, for tests and diagnostics ---
  size_t gameObjectCount() const { return objects_.size() - freeSlots_.size(); }
  size_t behaviourCount(BehaviourPhase phase) const;
  size_t routineCount() const;

  // Deferred destruction (Object::Destroy).
  void QueueDestroy(ObjectHandle handle, float delay);

 private:
  friend class Behaviour;
  friend class Component;
  friend class GameObject;
  friend class Transform;
  friend GameObject* Instantiate(const GameObject*, Transform*, bool);

  struct Hook {
    int id = 0;
    std::function<void()> fn;
    bool removed = false;
  };
  struct PendingDestroy {
    ObjectHandle handle;
    double due = 0;
  };

  // Runs a life-cycle call, logging what it throws.
  template <class F>
  void Invoke(Object* target, const char* what, F&& f);

  void RunHooks(FramePhase phase);
  void RunStarts();
  template <class F>
  void RunPhase(BehaviourPhase phase, F&& call);
  void CompactPhase(BehaviourPhase phase);
  void RunRoutines(bool endOfFrame);
  void ProcessDestroyQueue();

  void RegisterBehaviour(Behaviour* b);
  void UnregisterBehaviour(Behaviour* b);
  void AddToPhases(Behaviour* b);
  void RemoveFromPhase(Behaviour* b, BehaviourPhase phase);

  Coroutine StartRoutine(Behaviour* owner, Routine routine);
  void ResumeTask(RoutineTask* task);
  void KillTask(RoutineTask* task);
  void DetachTask(RoutineTask* task);  // from its owner's list
  void CompactTasks();

  GameObject* Store(std::unique_ptr<GameObject> object);
  void Release(GameObject* object);
  // Frees now, or at the end of the frame while callbacks may still be using the object.
  void Bury(std::unique_ptr<Object> object);

  static Engine* current_;
  uint64_t serial_ = 0;
  Engine* previous_ = nullptr;

  TimeState time_;
  bool inTick_ = false;
  bool endOfFramePassed_ = false;
  int callbackDepth_ = 0;

  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* activeScene_ = nullptr;
  int nextSceneHandle_ = 1;
  std::vector<std::unique_ptr<GameObject>> objects_;  // null where an object was released
  std::vector<size_t> freeSlots_;                     // those null slots

  std::vector<Behaviour*> phases_[kBehaviourPhaseCount];
  size_t phaseHoles_[kBehaviourPhaseCount] = {};
  int phaseIterating_[kBehaviourPhaseCount] = {};
  std::vector<Behaviour*> starts_;
  int startsIterating_ = 0;

  std::vector<std::unique_ptr<RoutineTask>> tasks_;
  uint64_t nextTaskId_ = 1;
  int tasksIterating_ = 0;
  size_t deadTasks_ = 0;

  std::vector<std::unique_ptr<Hook>> hooks_[kFramePhaseCount];
  int hooksIterating_[kFramePhaseCount] = {};
  int nextHookId_ = 1;

  FrameTimings timings_;      // the frame being run
  FrameTimings lastTimings_;  // the last one that ended
  bool measurePhases_ = false;

  std::vector<PendingDestroy> destroyQueue_;
  std::vector<std::unique_ptr<Object>> graveyard_;
  std::vector<std::unique_ptr<EngineSubsystem>> subsystems_;
};

template <class T>
T* Engine::FindSubsystem() const {
  for (const auto& s : subsystems_)
    if (auto* t = dynamic_cast<T*>(s.get())) return t;
  return nullptr;
}

template <class T>
T& Engine::Subsystem() {
  if (T* t = FindSubsystem<T>()) return *t;
  auto made = std::make_unique<T>(*this);
  T* raw = made.get();
  subsystems_.push_back(std::move(made));
  return *raw;
}

template <class F>
void Engine::Invoke(Object* target, const char* what, F&& f) {
  ++callbackDepth_;
  ProfileContext context(target);
  try {
    f();
  } catch (const std::exception& e) {
    Log::Error(std::string("Exception in ") + std::string(target->TypeName()) + "." + what +
               " of '" + target->name() + "': " + e.what());
  } catch (...) {
    Log::Error(std::string("Exception in ") + std::string(target->TypeName()) + "." + what +
               " of '" + target->name() + "'");
  }
  --callbackDepth_;
}

}  // namespace engine

/*
 * Runs the frame: Tick advances the time state, then takes starts, fixed steps, input, updates,
 * routines, tweens, late updates, rendering and destruction in a fixed order. Behaviours, hooks
 * and routines sit in lists that callbacks may change during a pass, so removal leaves a null or a
 * mark, additions wait for a later pass, and compaction waits until no pass is running on the
 * list. Objects destroyed inside a frame or callback go to graveyard_ and are freed later, so
 * pointers further up the call stack stay valid.
 */
#include "platform/engine/core/engine.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/routine_private.h"
#include "platform/engine/core/transform.h"

namespace engine {

Engine* Engine::current_ = nullptr;

namespace {

enum PhaseName {
  kFrame,
  kEarlyUpdate,
  kFixedStep,
  kFixedUpdate,
  kPhysics,
  kCollisions,
  kInput,
  kStart,
  kUpdate,
  kUpdateHooks,
  kCoroutines,
  kTweens,
  kLateUpdate,
  kRender,
  kEndOfFrame,
  kDestroy,
  kDeferredRelease,
  kPhaseNames
};

const uint32_t* PhaseIds() {
  // Interned once, on first use. The names must stay in the order of PhaseName, which indexes the
  // result.
  static const auto ids = [] {
    static const char* names[kPhaseNames] = {
        "Frame",      "EarlyUpdate", "FixedStep",  "FixedUpdate", "Physics",        "Collisions",
        "Input",      "Start",       "Update",     "UpdateHooks", "Coroutines",     "Tweens",
        "LateUpdate", "Render",      "EndOfFrame", "Destroy",     "DeferredRelease"};
    std::array<uint32_t, kPhaseNames> out{};
    for (int i = 0; i < kPhaseNames; ++i) out[i] = Profiler::Intern(names[i]);
    return out;
  }();
  return ids.data();
}

// A frame phase's scope; while profiling its time also goes to the frame's figures.
class PhaseScope {
 public:
  // ms is null when the frame's figures are not wanted.
  PhaseScope(PhaseName name, double* ms)
      : scope_(Profiler::Enabled() ? PhaseIds()[name] : 0),
        ms_(ms),
        start_(ms_ ? Profiler::Now() : 0) {}
  ~PhaseScope() {
    // Adds rather than assigns, since several scopes share a part: the fixed steps of a frame sum
    // up, and both Start and Update count as Update. A difference of 2,500,000 adds 2.5.
    if (ms_) *ms_ += static_cast<double>(Profiler::Now() - start_) / 1e6;
  }

 private:
  // Declared first, so the profiler scope closes after the destructor has added the time. ms_ must
  // come before start_, whose initialiser reads it.
  ProfileScope scope_;
  double* ms_;
  uint64_t start_;
};

}  // namespace

const char* FrameTimings::PartName(int part) {
  static const char* names[kCount] = {"fixed", "input",  "update", "routines", "tweens",
                                      "late",  "render", "end",    "other"};
  return part >= 0 && part < kCount ? names[part] : "";
}

// Engines nest: the new one becomes current and remembers the one before, which the destructor
// puts back.
Engine::Engine() : previous_(current_) {
  static uint64_t serials = 0;
  serial_ = ++serials;
  current_ = this;
  activeScene_ = CreateScene("Main");
}

Engine::~Engine() {
  // Life-cycle calls of the teardown may still reach Current(); stay current until done.
  ++callbackDepth_;
  // OnDestroy may create objects (even scenes); a bounded number of sweeps catches those, and
  // whatever a runaway callback still adds is freed below without life-cycle calls.
  for (int round = 0; round < 100; ++round) {
    bool any = false;
    // Indexed, with the size read again on each turn, because OnDestroy may add scenes while the
    // loop runs.
    for (size_t i = 0; i < scenes_.size(); ++i) {
      while (!scenes_[i]->roots_.empty()) {
        any = true;
        Object::DestroyImmediate(scenes_[i]->roots_.back()->gameObject());
      }
    }
    if (!any) break;
  }
  // Done while callbackDepth_ is still raised, so objects that a routine's locals destroy go to
  // the graveyard, which is cleared just below.
  for (auto& task : tasks_) KillTask(task.get());
  tasks_.clear();
  --callbackDepth_;
  graveyard_.clear();
  // Objects go before the subsystems because their destructors may still look one up, as
  // Animation's does. A subsystem's destructor may in turn use the engine, as AnimationSystem's
  // does to remove its hook.
  objects_.clear();
  while (!subsystems_.empty()) subsystems_.pop_back();
  // Leaves current_ alone when another engine has become current since.
  if (current_ == this) current_ = previous_;
}

Engine* Engine::Current() {
  return current_;
}

// --- frame ---

void Engine::Tick(double deltaTime) {
  if (inTick_) {
    Log::Error("Engine::Tick called from inside a frame; ignored");
    return;
  }
  // Written as a negation so that a NaN is caught along with negative times; both become a frame
  // of length 0.
  if (!(deltaTime > 0)) deltaTime = 0;
  inTick_ = true;
  endOfFramePassed_ = false;
  // The frame's figures (an on-screen profiler's bars) are measured while profiling or asked for.
  const bool measured = Profiler::Enabled() || measurePhases_;
  timings_ = FrameTimings{};
  // Each phase adds to its part; with nothing measured every phase gets a null slot.
  double* ms = measured ? timings_.ms : nullptr;
  auto slot = [ms](int part) { return ms ? ms + part : nullptr; };
  const uint64_t frameStart = measured ? Profiler::Now() : 0;
  std::optional<PhaseScope> frameScope;
  if (measured) frameScope.emplace(kFrame, nullptr);

  TimeState& t = time_;
  ++t.frameCount;
  t.unscaledDeltaTime = static_cast<float>(deltaTime);
  t.unscaledTime += deltaTime;
  t.realtimeSinceStartup += deltaTime;
  // timeScale acts on deltaTime, time and the fixed steps. The unscaled values and
  // realtimeSinceStartup take the raw delta, so at scale 0 they go on while game time stands
  // still.
  double scaled = deltaTime * t.timeScale;
  t.deltaTime = static_cast<float>(scaled);
  t.time += scaled;

  {
    PhaseScope phase(kEarlyUpdate, slot(FrameTimings::Other));
    RunHooks(FramePhase::EarlyUpdate);
  }
  {
    PhaseScope phase(kStart, slot(FrameTimings::Update));
    // Run here so that a behaviour has started before its first fixed step, and again before
    // Update for those enabled in between.
    RunStarts();
  }
  // With maximumDeltaTime at 0.1 and a scale of 1, a hitch of 2 seconds adds 0.1 here although
  // time itself has moved on by 2.
  t.fixedAccumulator += std::min<double>(scaled, t.maximumDeltaTime);
  // A step set directly on the time state may be tiny or not a number: the floor keeps the loop
  // below finite, the cap keeps a frame from running away when steps are slow.
  const double step =
      t.fixedDeltaTime >= kMinFixedDeltaTime ? t.fixedDeltaTime : kMinFixedDeltaTime;
  int fixedSteps = 0;
  // The tolerance keeps decimal frame times (0.04 = two steps of 0.02) from losing a step to
  // rounding.
  while (t.fixedAccumulator + 1e-7 >= step) {
    if (fixedSteps++ == kMaxFixedStepsPerFrame) {
      t.fixedAccumulator = 0;  // time the steps could not catch up with is dropped
      break;
    }
    // Clamped because the tolerance lets a step run on slightly too little: 0.01999999 less 0.02
    // would leave a negative rest. A positive rest carries over: 0.05 with steps of 0.02 runs two
    // and keeps 0.01 for the next frame.
    t.fixedAccumulator = std::max(0.0, t.fixedAccumulator - step);
    t.fixedTime += step;
    t.inFixedTimeStep = true;
    PhaseScope step(kFixedStep, slot(FrameTimings::Fixed));
    {
      APPHOST_PROFILE_SCOPE_ID(PhaseIds()[kFixedUpdate]);
      RunPhase(BehaviourPhase::FixedUpdate, [](Behaviour* b) { b->FixedUpdate(); });
      RunHooks(FramePhase::FixedUpdate);
    }
    {
      APPHOST_PROFILE_SCOPE_ID(PhaseIds()[kPhysics]);
      RunHooks(FramePhase::Physics);
    }
    {
      APPHOST_PROFILE_SCOPE_ID(PhaseIds()[kCollisions]);
      RunHooks(FramePhase::Collisions);
    }
    t.inFixedTimeStep = false;
  }

  {
    PhaseScope phase(kInput, slot(FrameTimings::Input));
    RunHooks(FramePhase::Input);
  }
  {
    PhaseScope phase(kUpdate, slot(FrameTimings::Update));
    RunStarts();
    RunPhase(BehaviourPhase::Update, [](Behaviour* b) { b->Update(); });
    APPHOST_PROFILE_SCOPE_ID(PhaseIds()[kUpdateHooks]);
    RunHooks(FramePhase::Update);
  }
  {
    PhaseScope phase(kCoroutines, slot(FrameTimings::Coroutines));
    RunRoutines(false);
  }
  {
    PhaseScope phase(kTweens, slot(FrameTimings::Tweens));
    RunHooks(FramePhase::Tweens);
  }
  {
    PhaseScope phase(kLateUpdate, slot(FrameTimings::LateUpdate));
    RunPhase(BehaviourPhase::LateUpdate, [](Behaviour* b) { b->LateUpdate(); });
    RunHooks(FramePhase::LateUpdate);
  }
  {
    PhaseScope phase(kRender, slot(FrameTimings::Render));
    RunHooks(FramePhase::Render);
  }
  endOfFramePassed_ = true;
  {
    PhaseScope phase(kEndOfFrame, slot(FrameTimings::EndOfFrame));
    // Resumes the routines that wait for the end of the frame; the earlier pass dealt with the
    // other kinds of wait.
    RunRoutines(true);
    RunHooks(FramePhase::EndOfFrame);
  }
  {
    PhaseScope phase(kDestroy, slot(FrameTimings::Other));
    // An object queued without delay during the frame goes here, after the update, routine and
    // render work of that frame.
    ProcessDestroyQueue();
  }
  {
    PhaseScope phase(kDeferredRelease, slot(FrameTimings::Other));
    RunHooks(FramePhase::DeferredRelease);
  }

  // Lowered before the graveyard is cleared: an object destroyed by one of those destructors is
  // then freed directly by Bury instead of being added to the list under clearance.
  inTick_ = false;
  graveyard_.clear();
  frameScope.reset();
  if (measured) {
    timings_.total = static_cast<double>(Profiler::Now() - frameStart) / 1e6;
    lastTimings_ = timings_;
  }
}

// Goes by index, since a callback may append to the list and move its storage. A behaviour that
// leaves during the pass has its entry nulled and is skipped if its turn has not come. An
// exception is logged and ends that behaviour's call, not the pass.
template <class F>
void Engine::RunPhase(BehaviourPhase phase, F&& call) {
  const int p = static_cast<int>(phase);
  std::vector<Behaviour*>& list = phases_[p];
  ++phaseIterating_[p];
  // Behaviours registered during the pass are appended and wait for the next one.
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = list[i];
    if (!b) continue;
    ProfileContext context(b);
    try {
      call(b);
    } catch (const std::exception& e) {
      Log::Error(std::string("Exception in ") + std::string(b->TypeName()) + " of '" + b->name() +
                 "': " + e.what());
    } catch (...) {
      Log::Error(std::string("Exception in ") + std::string(b->TypeName()) + " of '" + b->name() +
                 "'");
    }
  }
  --phaseIterating_[p];
  if (phaseHoles_[p] && !phaseIterating_[p]) CompactPhase(phase);
}

void Engine::CompactPhase(BehaviourPhase phase) {
  const int p = static_cast<int>(phase);
  std::vector<Behaviour*>& list = phases_[p];
  size_t out = 0;
  for (Behaviour* b : list) {
    if (!b) continue;
    // The slot must follow the move, because RemoveFromPhase finds the entry by it without a
    // search. [A, null, C] becomes [A, C], with C now at slot 1.
    b->phaseSlot_[p] = static_cast<int32_t>(out);
    list[out++] = b;
  }
  list.resize(out);
  phaseHoles_[p] = 0;
}

void Engine::RunStarts() {
  if (starts_.empty()) return;
  ++startsIterating_;
  const size_t n = starts_.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = starts_[i];
    if (!b) continue;
    // The entry is taken out and started_ set before Start runs, so a Start that disables and
    // enables its own behaviour neither touches this list nor queues a second Start.
    starts_[i] = nullptr;
    b->startSlot_ = -1;
    b->started_ = true;
    Invoke(b, "Start", [b] { b->Start(); });
    // A Start that disabled or destroyed its behaviour leaves enabledNotified_ false, which keeps
    // it out of the phase lists. Reading b is still possible after destruction because the frame
    // defers the freeing.
    if (b->enabledNotified_) AddToPhases(b);
  }
  --startsIterating_;
  if (!startsIterating_) {
    size_t out = 0;
    for (Behaviour* b : starts_) {
      if (!b) continue;
      b->startSlot_ = static_cast<int32_t>(out);
      starts_[out++] = b;
    }
    starts_.resize(out);
  }
}

// A behaviour that has not started goes to starts_ alone. RunStarts adds it to the phase lists
// after Start, which keeps Start ahead of its updates.
void Engine::RegisterBehaviour(Behaviour* b) {
  if (!b->started_) {
    if (b->startSlot_ < 0) {
      b->startSlot_ = static_cast<int32_t>(starts_.size());
      starts_.push_back(b);
    }
    return;
  }
  AddToPhases(b);
}

void Engine::UnregisterBehaviour(Behaviour* b) {
  if (b->startSlot_ >= 0) {
    starts_[b->startSlot_] = nullptr;
    b->startSlot_ = -1;
  }
  for (int p = 0; p < kBehaviourPhaseCount; ++p) RemoveFromPhase(b, static_cast<BehaviourPhase>(p));
}

void Engine::AddToPhases(Behaviour* b) {
  for (int p = 0; p < kBehaviourPhaseCount; ++p) {
    // Passes over phases dropped by the base methods and those where the behaviour already has a
    // slot, so registering twice adds no second entry.
    if (b->skippedPhases_ & (1u << p) || b->phaseSlot_[p] >= 0) continue;
    b->phaseSlot_[p] = static_cast<int32_t>(phases_[p].size());
    phases_[p].push_back(b);
  }
}

void Engine::RemoveFromPhase(Behaviour* b, BehaviourPhase phase) {
  const int p = static_cast<int>(phase);
  if (b->phaseSlot_[p] < 0) return;
  phases_[p][b->phaseSlot_[p]] = nullptr;
  b->phaseSlot_[p] = -1;
  ++phaseHoles_[p];
  // Between passes, do not let holes pile up in a list nobody iterates.
  if (!phaseIterating_[p] && phaseHoles_[p] > 64 && phaseHoles_[p] * 2 > phases_[p].size()) {
    // 65 holes in a list of 129 lead here; 65 in a list of 130 do not yet.
    CompactPhase(phase);
  }
}

size_t Engine::behaviourCount(BehaviourPhase phase) const {
  const int p = static_cast<int>(phase);
  return phases_[p].size() - phaseHoles_[p];
}

// --- hooks ---

int Engine::AddHook(FramePhase phase, std::function<void()> fn) {
  auto hook = std::make_unique<Hook>();
  hook->id = nextHookId_++;
  hook->fn = std::move(fn);
  int id = hook->id;
  hooks_[static_cast<int>(phase)].push_back(std::move(hook));
  return id;
}

bool Engine::RemoveHook(int id) {
  for (int p = 0; p < kFramePhaseCount; ++p) {
    auto& list = hooks_[p];
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i]->id != id || list[i]->removed) continue;
      if (hooksIterating_[p]) {
        list[i]->removed = true;  // the function may be running: free it after the pass
      } else {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      }
      return true;
    }
  }
  return false;
}

// Runs the hooks in the order they were added. Each Hook has its own heap allocation, so a hook
// that adds another may grow the list without moving the function that is running.
void Engine::RunHooks(FramePhase phase) {
  const int p = static_cast<int>(phase);
  auto& list = hooks_[p];
  if (list.empty()) return;
  ++hooksIterating_[p];
  const size_t n = list.size();
  bool anyRemoved = false;
  for (size_t i = 0; i < n; ++i) {
    Hook* hook = list[i].get();
    if (hook->removed) {
      anyRemoved = true;
      continue;
    }
    try {
      hook->fn();
    } catch (const std::exception& e) {
      Log::Error(std::string("Exception in frame hook: ") + e.what());
    } catch (...) {
      Log::Error("Exception in frame hook");
    }
    anyRemoved = anyRemoved || hook->removed;
  }
  --hooksIterating_[p];
  if (anyRemoved && !hooksIterating_[p]) {
    std::erase_if(list, [](const std::unique_ptr<Hook>& h) { return h->removed; });
  }
}

// --- routines ---

Coroutine Engine::StartRoutine(Behaviour* owner, Routine routine) {
  if (!routine.valid() || routine.done()) return {};
  GameObject* go = owner->gameObject();
  if (owner->destroying_ || owner->IsDestroyed() || !go || go->isDestroying() ||
      !go->activeInHierarchy()) {
    Log::Warning("Coroutine couldn't be started because the game object '" + owner->name() +
                 "' is inactive!");
    return {};
  }
  auto task = std::make_unique<RoutineTask>();
  RoutineTask* t = task.get();
  t->id = nextTaskId_++;
  t->owner = owner;
  t->top = routine.release();
  t->top.promise().task = t;
  t->leaf = t->top;
  tasks_.push_back(std::move(task));
  t->ownerSlot = owner->routines_.size();
  owner->routines_.push_back(t);
  Coroutine id{t->id};
  // This may be called outside a frame; the raised depth makes Bury keep objects the routine
  // destroys until the routine is off the stack.
  ++callbackDepth_;
  ResumeTask(t);
  --callbackDepth_;
  return id;
}

void Engine::ResumeTask(RoutineTask* t) {
  // The old wait is cleared before resuming, so that what the routine sets for its next wait is
  // not wiped afterwards.
  t->wait = RoutineWait::None;
  t->op.reset();
  t->predicate = nullptr;
  t->running = true;
  t->leaf.resume();
  t->running = false;
  // running is false again by now, so KillTask can destroy the coroutine. A stop requested during
  // the run takes effect here.
  if (t->top.done() || t->faulted || t->stopRequested) KillTask(t);
}

// Nulls the owner's entry, trims nulls from the end and compacts once holes exceed half the list.
// With [A, B, C, D], ending A and B leaves two holes; ending C makes three, more than 4 / 2, so D
// moves to slot 0.
void Engine::DetachTask(RoutineTask* t) {
  std::vector<RoutineTask*>& list = t->owner->routines_;
  size_t& holes = t->owner->routineHoles_;
  size_t i = t->ownerSlot;
  if (i >= list.size() || list[i] != t) return;
  list[i] = nullptr;
  ++holes;
  while (!list.empty() && !list.back()) {
    list.pop_back();
    --holes;
  }
  if (holes > list.size() / 2) {
    size_t j = 0;
    for (RoutineTask* r : list) {
      if (!r) continue;
      r->ownerSlot = j;
      list[j++] = r;
    }
    list.resize(j);
    holes = 0;
  }
}

// Ends a task but leaves its record in tasks_, marked dead, until CompactTasks, because a pass may
// be indexing that list. The owner link is cut at once, even when the routine is still running and
// its coroutine has to be destroyed later.
void Engine::KillTask(RoutineTask* t) {
  if (t->dead) return;
  if (t->owner) DetachTask(t);
  t->owner = nullptr;
  if (t->running) {
    t->stopRequested = true;  // destroyed when the running frame suspends
    return;
  }
  // Marked before the coroutine is destroyed, so a second call reached from the destructor of one
  // of its locals returns at once.
  t->dead = true;
  ++deadTasks_;
  // Destroying the outermost frame destroys the nested routines it awaits, and every local.
  if (t->top) std::exchange(t->top, {}).destroy();
  t->op.reset();
  t->predicate = nullptr;
}

// Runs twice a frame, the second time for routines waiting on the end of the frame. Tasks started
// during a pass lie beyond n and wait for a later one, having had their first run in StartRoutine.
// A task is also held back until the frame count reaches its readyFrame.
void Engine::RunRoutines(bool endOfFrame) {
  if (tasks_.empty()) return;
  ++tasksIterating_;
  const size_t n = tasks_.size();
  const uint64_t frame = time_.frameCount;
  for (size_t i = 0; i < n; ++i) {
    RoutineTask* t = tasks_[i].get();
    if (t->dead || t->running || frame < t->readyFrame) continue;
    bool ready = false;
    switch (t->wait) {
      case RoutineWait::None:
        break;
      case RoutineWait::EndOfFrame:
        ready = endOfFrame;
        break;
      case RoutineWait::NextFrame:
        ready = !endOfFrame;
        break;
      case RoutineWait::Seconds:
        // Compares with scaled time, so this wait stands still while timeScale is 0; the realtime
        // wait below goes on.
        ready = !endOfFrame && time_.time >= t->until;
        break;
      case RoutineWait::SecondsRealtime:
        ready = !endOfFrame && time_.realtimeSinceStartup >= t->until;
        break;
      case RoutineWait::Async:
        ready = !endOfFrame && (!t->op || t->op->isDone());
        break;
      case RoutineWait::Until:
        if (endOfFrame) break;
        try {
          ready = !t->predicate || t->predicate() == t->expected;
        } catch (const std::exception& e) {
          Log::Error(std::string("Exception in routine wait condition: ") + e.what());
          KillTask(t);
        }
        break;
    }
    // dead is checked again because the predicate may have stopped its own routine.
    if (ready && !t->dead) ResumeTask(t);
  }
  --tasksIterating_;
  CompactTasks();
}

void Engine::CompactTasks() {
  if (!deadTasks_ || tasksIterating_) return;
  std::erase_if(tasks_, [](const std::unique_ptr<RoutineTask>& t) { return t->dead; });
  deadTasks_ = 0;
}

size_t Engine::routineCount() const {
  return tasks_.size() - deadTasks_;
}

// --- destruction ---

void Engine::QueueDestroy(ObjectHandle handle, float delay) {
  // Due in scaled game time, with a negative delay taken as 0. At time 10, a delay of 1.5 falls
  // due in the first frame whose time reaches 11.5.
  destroyQueue_.push_back({handle, time_.time + std::max(0.0f, delay)});
}

void Engine::ProcessDestroyQueue() {
  // OnDestroy may destroy more objects; those go in the same frame. The bound only stops a
  // callback that keeps queueing forever.
  for (int round = 0; round < 100 && !destroyQueue_.empty(); ++round) {
    // The queue is swapped out so that callbacks can add to it during the loop. Entries not yet
    // due are then joined with the new ones, and a round that found nothing due ends the work.
    std::vector<PendingDestroy> pending;
    pending.swap(destroyQueue_);
    std::vector<PendingDestroy> later;
    bool any = false;
    for (const PendingDestroy& d : pending) {
      if (d.due > time_.time) {
        later.push_back(d);
        continue;
      }
      any = true;
      Object::DestroyImmediate(Object::Resolve(d.handle));
    }
    later.insert(later.end(), destroyQueue_.begin(), destroyQueue_.end());
    destroyQueue_.swap(later);
    if (!any) break;
  }
}

// Takes the slot freed last, or appends one. storeIndex_ lets Release find the object without a
// search.
GameObject* Engine::Store(std::unique_ptr<GameObject> object) {
  size_t i = objects_.size();
  if (!freeSlots_.empty()) {
    i = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    objects_.emplace_back();
  }
  object->storeIndex_ = static_cast<uint32_t>(i);
  objects_[i] = std::move(object);
  return objects_[i].get();
}

// The slot goes on a free list for the next object: nothing walks the store in order, and
// closing the gap would touch every other object, which at tens of thousands of objects is a
// cache miss each.
void Engine::Release(GameObject* object) {
  size_t i = object->storeIndex_;
  // A buried object keeps its old index while the slot may already hold another, so the pointer is
  // compared too; releasing an object twice does nothing.
  if (i >= objects_.size() || objects_[i].get() != object) return;
  std::unique_ptr<GameObject> owned = std::move(objects_[i]);
  freeSlots_.push_back(i);
  Bury(std::move(owned));
}

// Frees at once when no frame or callback is running. Otherwise the object waits in graveyard_, as
// its own methods may still be on the stack. Tick empties that list as it ends, so what a callback
// outside a frame buries waits for the next Tick or the engine's end.
void Engine::Bury(std::unique_ptr<Object> object) {
  if (inTick_ || callbackDepth_ > 0) {
    graveyard_.push_back(std::move(object));
  } else {
    object.reset();
  }
}

// --- scenes ---

Scene* Engine::CreateScene(std::string name) {
  scenes_.push_back(std::make_unique<Scene>(std::move(name), nextSceneHandle_++));
  return scenes_.back().get();
}

bool Engine::SetActiveScene(Scene* scene) {
  for (auto& s : scenes_) {
    if (s.get() == scene) {
      activeScene_ = scene;
      return true;
    }
  }
  return false;
}

Scene* Engine::GetSceneByName(std::string_view name) const {
  for (auto& s : scenes_) {
    if (s->name() == name) return s.get();
  }
  return nullptr;
}

void Engine::UnloadScene(Scene* scene) {
  auto it = std::find_if(scenes_.begin(), scenes_.end(),
                         [scene](const std::unique_ptr<Scene>& s) { return s.get() == scene; });
  if (it == scenes_.end()) return;
  scene->loaded_ = false;
  // OnDestroy may create objects; those land in the active scene, which may be this one, so
  // keep going until it is empty.
  for (int round = 0; round < 100 && !scene->roots_.empty(); ++round) {
    while (!scene->roots_.empty()) Object::DestroyImmediate(scene->roots_.back()->gameObject());
  }
  std::unique_ptr<Scene> owned = std::move(*it);
  scenes_.erase(it);
  // activeScene_ must point to a scene in the list, so the first remaining one takes over, or a
  // new one when none is left.
  if (activeScene_ == scene) {
    activeScene_ = scenes_.empty() ? CreateScene("Untitled") : scenes_.front().get();
  }
}

// Works on the scenes' lists of roots, so an object with a parent is refused. Moving to the scene
// it is already in succeeds without a change.
bool Engine::MoveGameObjectToScene(GameObject* object, Scene* scene) {
  if (!object || object->IsDestroyed() || !scene || object->transform()->parent()) return false;
  if (object->scene_ == scene) return true;
  object->scene_->roots_.Remove(object->transform());
  scene->roots_.push_back(object->transform());
  std::vector<GameObject*> subtree;
  object->CollectSubtree(subtree);
  // Descendants hold their own scene_ pointer, which has to follow the root.
  for (GameObject* g : subtree) g->scene_ = scene;
  return true;
}

}  // namespace engine

// Timers that fire on the main thread, and the main-thread dispatcher of the SDK bridges:
// a foreign thread schedules `addSchedule(0, 1, f)` and `f` runs in the next frame.
//
// Once per frame every record advances by the frame's unscaled time; a due record fires at most
// once per frame and carries the surplus to its next firing. The list is walked from the newest
// record to the oldest; records added during a pass are first visited in the next frame, and a
// finished record leaves the list one pass after it finished.
//
// New records wait in an arrival list under a mutex, which each pass takes whole and appends to
// its own list; the pass then runs on the main thread's list alone, without the lock, so
// callbacks may schedule freely.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/engine/core/behaviour.h"

namespace AppFramework {

class TimerInfo {
 public:
  // Receives the seconds elapsed since the previous firing (or since scheduling).
  using Action = std::function<void(float pNewValue)>;

  TimerInfo(float second, int looptime, Action func)
      : second(second), looptime(looptime), func(std::move(func)) {}

  // Stops the timer; the record leaves the list at the next pass.
  void remove() { looptime = 0; }

  float second = 0;
  // Firings left: counts down when positive, 0 is finished, negative repeats for ever.
  int looptime = 0;
  float Countdown_time = 0;
  float Last_Countdown_time = 0;
  Action func;

 private:
  friend class TimerManager;
  bool dropped_ = false;  // found finished by a pass; leaves the list at the end of it
  // The job of a dispatched record, run when some dispatched record fires (oldest job first).
  struct Job {
    virtual void Run() = 0;

   protected:
    ~Job() = default;  // owned by its record, never deleted as a Job
  };
  Job* job_ = nullptr;
};

using TimerInfoPtr = std::shared_ptr<TimerInfo>;

class TimerManager : public engine::Behaviour {
 public:
  TimerManager();
  ~TimerManager() override;
  std::string_view TypeName() const override { return "TimerManager"; }

  static TimerManager* Instanse() { return instanse_.load(std::memory_order_acquire); }

  // Any thread may schedule; the callback always runs on the main thread.
  TimerInfoPtr addSchedule(float second, int looptime, TimerInfo::Action func);

  // Hands `job` to the main thread through the current instance with one addSchedule(0, 1, ...)
  // and returns true; returns false (the job is dropped) when there is no instance or it is
  // being destroyed. Safe from any thread. Because a pass fires the newest records first, each
  // scheduled record runs the oldest job not yet run, so jobs run in the order they arrived.
  // The job lives inside the record scheduled for it: one allocation per dispatch.
  template <class F>
  static bool Dispatch(F&& job);

  // One pass over the records with the given unscaled frame time (Update calls it).
  void Tick(float unscaledDeltaTime);
  // Records in the list or waiting to join it (main thread).
  size_t count() const;

  void Update() override;
  void OnDestroy() override;

 private:
  template <class F>
  struct DispatchedRecord;
  // Pushes a dispatched record to the current instance; false when there is none.
  static bool DispatchRecord(TimerInfoPtr info);
  void Arrive(TimerInfoPtr info);
  void TakeArrivals();
  void RunOldestJob();
  // Clears instanse_; once it returns no dispatch reaches this instance.
  void Retire();

  // A dispatch reads the instance and pushes to it under dispatchMutex_, so Retire, which takes
  // it too, never leaves one half-way into a manager being destroyed.
  static inline std::mutex dispatchMutex_;
  static inline std::atomic<TimerManager*> instanse_{nullptr};
  mutable std::mutex arrivalsMutex_;
  std::vector<TimerInfoPtr> arrivals_;  // oldest first
  std::vector<TimerInfoPtr> objects;    // main thread only
  std::deque<TimerInfo::Job*> jobs_;    // jobs of dispatched records, oldest first (main thread)
};

template <class F>
struct TimerManager::DispatchedRecord final : TimerInfo, TimerInfo::Job {
  explicit DispatchedRecord(F&& f) : TimerInfo(0.0f, 1, nullptr), fn(std::forward<F>(f)) {
    job_ = this;
  }
  void Run() override { fn(); }
  std::decay_t<F> fn;
};

template <class F>
bool TimerManager::Dispatch(F&& job) {
  return DispatchRecord(std::make_shared<DispatchedRecord<F>>(std::forward<F>(job)));
}

}  // namespace AppFramework

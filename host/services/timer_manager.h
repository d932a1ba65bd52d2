// Timers that fire on the main thread, and the main-thread dispatcher of the SDK bridges:
// a foreign thread schedules `addSchedule(0, 1, f)` and `f` runs in the next frame.
//
// Once per frame every record advances by the frame's unscaled time; a due record fires at most
// once per frame and carries the surplus to its next firing. The list is walked from the newest
// record to the oldest; records added during a pass are first visited in the next frame, and a
// finished record leaves the list one pass after it finished.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/engine/behaviour.h"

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
};

using TimerInfoPtr = std::shared_ptr<TimerInfo>;

class TimerManager : public engine::Behaviour {
 public:
  TimerManager();
  ~TimerManager() override;
  std::string_view TypeName() const override { return "TimerManager"; }

  static TimerManager* Instanse() { return instanse_; }

  // Any thread may schedule; the callback always runs on the main thread.
  TimerInfoPtr addSchedule(float second, int looptime, TimerInfo::Action func);

  // One pass over the records with the given unscaled frame time (Update calls it).
  void Tick(float unscaledDeltaTime);
  size_t count() const;

  void Update() override;
  void OnDestroy() override;

 private:
  static inline TimerManager* instanse_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<TimerInfoPtr> objects;
};

}  // namespace AppFramework

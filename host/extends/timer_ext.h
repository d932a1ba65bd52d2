// Per-object timers. Once per frame every record adds the frame time (scaled, or unscaled when
// isunscale) to its accumulator; a due record fires at most once per frame with the time since
// its previous firing, keeps the surplus, and counts down its looptime. Records added during a
// tick are first seen on the next one; a finished record is disposed of and removed on the tick
// after it finished.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/core/behaviour.h"
#include "platform/lua/reference.h"

namespace Extends {

class CountTimerInfo {
 public:
  CountTimerInfo(float second, int looptime, lua::Function func, bool isunscale)
      : second(second), looptime(looptime), func(std::move(func)), isunscale(isunscale) {}
  void remove() { looptime = 0; }

  float second = 0;
  // Firings still to come: negative is unlimited, 0 is finished.
  int looptime = 0;
  float Countdown_time = 0;
  float Last_Countdown_time = 0;
  lua::Function func;
  bool isunscale = false;
};

using CountTimerInfoPtr = std::shared_ptr<CountTimerInfo>;

class TimerExt final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "TimerExt"; }
  CountTimerInfoPtr addSchedule(float second, int looptime, lua::Function func, bool isunscale);
  // One tick with the frame's scaled and unscaled times (Update calls it).
  void Tick(float deltaTime, float unscaledDeltaTime);

  std::vector<CountTimerInfoPtr> objects;

  void Update() override;
  void OnDestroy() override;

 private:
  // A record that is due or finished: fires it, or disposes of it and takes it out. False when
  // the call destroyed this behaviour.
  [[gnu::noinline]] bool Settle(size_t& i, size_t& count);
};

}  // namespace Extends

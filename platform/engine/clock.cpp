#include "platform/engine/clock.h"

#include <thread>

#include "platform/engine/core/engine.h"

namespace engine {

Clock::Clock(Engine& engine, int fps) : engine_(engine), fps_(fps < 0 ? 0 : fps) {
  last_ = SteadyClock::now();
}

double Clock::Tick() {
  // Nothing precedes the first frame, so there is no budget to wait out yet.
  if (fps_ > 0 && ticked_) {
    auto budget = std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(1.0 / fps_));
    std::this_thread::sleep_until(last_ + budget);
  }
  auto now = SteadyClock::now();
  double dt = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  ticked_ = true;
  engine_.Tick(dt);
  return dt;
}

}  // namespace engine

/*
 * Measures frame times on a replaceable time source, holds a frame rate by a schedule of slots,
 * and gives a wall time that can be pinned. Tick is Measure followed by the engine's tick. last_
 * holds the previous reading and yields dt, while next_ holds the current slot and decides whether
 * to wait.
 */
#include "platform/engine/core/clock.h"

#include <thread>

#include "platform/engine/core/engine.h"

namespace engine {

Clock::Clock(Engine& engine, int fps, TimeSource source)
    : engine_(engine), source_(std::move(source)), fps_(fps < 0 ? 0 : fps) {
  if (!source_.now) source_.now = [] { return SteadyClock::now(); };
  if (!source_.sleepUntil)
    source_.sleepUntil = [](SteadyClock::time_point t) { std::this_thread::sleep_until(t); };
  last_ = source_.now();
  next_ = last_;
}

double Clock::Tick() {
  const double dt = Measure();
  engine_.Tick(dt);
  return dt;
}

double Clock::Measure() {
  auto now = source_.now();
  // Nothing precedes the first frame, so there is no budget to wait out yet.
  if (fps_ > 0 && !ticked_) next_ = now;
  if (fps_ > 0 && ticked_) {
    const auto budget = std::chrono::duration_cast<SteadyClock::duration>(
        std::chrono::duration<double>(1.0 / fps_));
    // At 50 fps the budget is 20 ms. After a slot at 100 ms, a frame arriving at 125 is 5 late and
    // runs at once, with the next slot still at 140; one arriving at 145 is 25 late and moves the
    // slot to 145.
    next_ += budget;
    if (now < next_) {
      source_.sleepUntil(next_);
      now = source_.now();
    } else if (now - next_ > budget) {
      next_ = now;
    }
  }
  double dt = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  ticked_ = true;
  return dt;
}

std::atomic<double> WallClock::pinned_{-1.0};

double WallClock::Now() {
  const double pinned = pinned_.load(std::memory_order_relaxed);
  if (pinned >= 0) return pinned;
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void WallClock::Pin(double seconds) {
  // Negative means unpinned, so a negative time is stored as 0.
  pinned_.store(seconds < 0 ? 0 : seconds, std::memory_order_relaxed);
}

void WallClock::Unpin() {
  pinned_.store(-1.0, std::memory_order_relaxed);
}

}  // namespace engine

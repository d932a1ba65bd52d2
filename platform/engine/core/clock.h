// Real-time driving of the frame loop: measures each frame's delta on a steady clock and
// optionally throttles to a frame rate. Tests and headless runs call Engine::Tick directly.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace engine {

class Engine;

class Clock {
 public:
  using SteadyClock = std::chrono::steady_clock;
  // Where the clock reads the time and waits: the steady clock unless given (tests).
  struct TimeSource {
    std::function<SteadyClock::time_point()> now;
    std::function<void(SteadyClock::time_point)> sleepUntil;
  };
  // fps 0 runs unthrottled.
  explicit Clock(Engine& engine, int fps = 0, TimeSource source = {});

  // Ticks the engine with the time measured since the previous tick (since construction for
  // the first). When throttled, waits first for the frame's slot on a fixed schedule counted
  // from the first frame, which runs at once: a late wake-up or a slow frame is made up by the
  // frames after it, so N frames take N budgets. A frame more than a whole budget late starts
  // the schedule anew rather than run a burst of frames to catch up. Returns the dt it ticked
  // with.
  double Tick();
  // What Tick waits and measures, without ticking: for a caller that ticks the engine itself.
  double Measure();
  int fps() const { return fps_; }
  void set_fps(int fps) {
    fps_ = fps < 0 ? 0 : fps;
    next_ = last_;
  }

 private:
  Engine& engine_;
  TimeSource source_;
  int fps_;
  bool ticked_ = false;
  SteadyClock::time_point last_;
  SteadyClock::time_point next_;  // the slot of the last frame when throttled
};

// The calendar time the game sees (location fixes, time stamps). The system clock unless a
// recorded session pins it, so a replay reads the same times as the session it replays. Any
// thread.
class WallClock {
 public:
  // Seconds since 1970-01-01 00:00:00 UTC.
  static double Now();
  // From now on Now() answers `seconds` until the next Pin or Unpin.
  static void Pin(double seconds);
  static void Unpin();
  static bool IsPinned() { return pinned_.load(std::memory_order_relaxed) >= 0; }

 private:
  static std::atomic<double> pinned_;  // negative: not pinned
};

}  // namespace engine

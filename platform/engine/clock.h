// Real-time driving of the frame loop: measures each frame's delta on a steady clock and
// optionally throttles to a frame rate. Tests and headless runs call Engine::Tick directly.
#pragma once

#include <chrono>

namespace engine {

class Engine;

class Clock {
 public:
  // fps 0 runs unthrottled.
  explicit Clock(Engine& engine, int fps = 0);

  // Ticks the engine with the time measured since the previous tick (since construction for
  // the first). When throttled, waits first for the rest of the previous frame's budget: the
  // first frame runs at once. Returns the dt it ticked with.
  double Tick();
  int fps() const { return fps_; }
  void set_fps(int fps) { fps_ = fps < 0 ? 0 : fps; }

 private:
  using SteadyClock = std::chrono::steady_clock;
  Engine& engine_;
  int fps_;
  bool ticked_ = false;
  SteadyClock::time_point last_;
};

}  // namespace engine

// Frame time as scripts see it. Values come from the running engine (zero without one); the
// engine's clock is whatever the caller passes to Engine::Tick, so tests are deterministic.
#pragma once

#include <cstdint>

namespace engine {

// The smallest fixed step the loop takes, and the most fixed steps one frame runs.
inline constexpr float kMinFixedDeltaTime = 1e-4f;
inline constexpr int kMaxFixedStepsPerFrame = 4000;

struct TimeState {
  double time = 0;  // scaled seconds since start (fixed time inside fixed steps)
  double unscaledTime = 0;
  double realtimeSinceStartup = 0;  // advances with the unscaled deltas given to Tick
  double fixedTime = 0;
  double fixedAccumulator = 0;
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 0.3333333f;  // most scaled time worked off by fixed steps per frame
  uint64_t frameCount = 0;
  bool inFixedTimeStep = false;
};

class Time {
 public:
  // Inside a fixed step these are the fixed step's values, as the engine does.
  static float deltaTime();
  static float time();
  static float unscaledDeltaTime();
  static float unscaledTime();
  static float realtimeSinceStartup();
  static float fixedDeltaTime();
  static float fixedTime();
  static float timeScale();
  static float maximumDeltaTime();
  static int frameCount();
  static bool inFixedTimeStep();

  static void set_timeScale(float scale);      // clamped to >= 0
  static void set_fixedDeltaTime(float step);  // ignored unless > 0; at least kMinFixedDeltaTime
  static void set_maximumDeltaTime(float max);
};

}  // namespace engine

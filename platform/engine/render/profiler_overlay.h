// The on-screen profiler: a panel in the top-left corner of the screen with the frame times of
// the last 240 frames as a graph (green within a 60 Hz frame, yellow within two, red beyond),
// where the last frame's time went per phase, the Lua memory and the engine objects alive. The
// render pass draws it over everything else while it is shown; the player toggles it (F3).
#pragma once

#include <array>
#include <cstddef>

#include "platform/engine/core/engine.h"
#include "platform/engine/graphics/framebuffer.h"

namespace engine {

class ProfilerOverlay {
 public:
  static constexpr int kHistory = 240;
  // The panel's place and size on the screen, in pixels.
  static constexpr int kLeft = 8, kTop = 8, kWidth = kHistory + 16;
  static constexpr int kGraphTop = kTop + 20, kGraphHeight = 64;
  static int Height();

  bool visible() const { return visible_; }
  void SetVisible(bool on) { visible_ = on; }
  void Toggle() { visible_ = !visible_; }

  // One frame's figures: its time in milliseconds, where it went, the Lua heap and the objects.
  void Record(double frameMs, const FrameTimings& timings, double luaKB, size_t objects);
  size_t recorded() const { return count_; }
  // The graph's full height in milliseconds: at least a 60 Hz frame, else the history's slowest
  // rounded up to a multiple of 16.7 ms.
  double GraphScaleMs() const;

  // Draws the panel when shown.
  void Draw(Framebuffer& target) const;

 private:
  bool visible_ = false;
  std::array<double, kHistory> frames_{};  // ring, oldest at next_ once full
  size_t next_ = 0;
  size_t count_ = 0;
  FrameTimings last_;
  double luaKB_ = 0;
  size_t objects_ = 0;
};

}  // namespace engine

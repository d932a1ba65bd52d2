// The screen: its size, density and sleep time-out come from the launch profile; its pixels are
// one process-wide framebuffer of that size. Main thread only, like the engine's.
#pragma once

#include "platform/engine/base/math.h"
#include "platform/engine/graphics/framebuffer.h"

namespace engine {

class Screen {
 public:
  static int width();
  static int height();
  static float dpi();
  // SleepTimeout::NeverSleep, SleepTimeout::SystemSetting, or seconds.
  static int sleepTimeout();
  static void SetSleepTimeout(int value);
  static void SetResolution(int width, int height);
  // The part of the screen no notch, rounded corner or system bar covers, in pixels from the
  // bottom-left corner; it follows the screen's size.
  static Rect safeArea();

  // Follows the screen's size: after a resolution change the next call resizes (and clears) it.
  static Framebuffer& framebuffer();
};

}  // namespace engine

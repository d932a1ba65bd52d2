/*
 * Serves the screen's metrics out of the current launch profile and keeps one framebuffer to
 * match. A setter copies the profile, changes the copy and installs it whole with SetCurrent. It
 * leaves the framebuffer alone; framebuffer() compares sizes on each call and catches up then.
 */
#include "platform/engine/graphics/screen.h"

#include <algorithm>

#include "platform/engine/device/profile.h"

namespace engine {
namespace {

// Allocated on first use and not deleted, so references to it stay valid during static
// destruction.
Framebuffer& ScreenBuffer() {
  static Framebuffer* buffer = new Framebuffer();
  return *buffer;
}

}  // namespace

int Screen::width() {
  return Application::Current().screenWidth;
}
int Screen::height() {
  return Application::Current().screenHeight;
}
float Screen::dpi() {
  return Application::Current().dpi;
}
int Screen::sleepTimeout() {
  return Application::Current().sleepTimeout;
}

void Screen::SetSleepTimeout(int value) {
  LaunchProfile p = Application::Current();
  p.sleepTimeout = value;
  Application::SetCurrent(std::move(p));
}

void Screen::SetResolution(int width, int height) {
  LaunchProfile p = Application::Current();
  // Sizes below 1 become 1: SetResolution(0, -5) gives 1 x 1.
  p.screenWidth = std::max(width, 1);
  p.screenHeight = std::max(height, 1);
  Application::SetCurrent(std::move(p));
}

Rect Screen::safeArea() {
  const LaunchProfile p = Application::Current();
  const SafeAreaInsets& in = p.safeArea;
  // Insets that overlap give an empty area, not a negative one: a width of 100 with insets of 60
  // and 60 gives width 0 at x = 60.
  const int width = std::max(p.screenWidth - in.left - in.right, 0);
  const int height = std::max(p.screenHeight - in.top - in.bottom, 0);
  return Rect(static_cast<float>(std::min(in.left, p.screenWidth)),
              static_cast<float>(std::min(in.bottom, p.screenHeight)), static_cast<float>(width),
              static_cast<float>(height));
}

Framebuffer& Screen::framebuffer() {
  Framebuffer& fb = ScreenBuffer();
  LaunchProfile p = Application::Current();
  if (fb.width() != p.screenWidth || fb.height() != p.screenHeight)
    fb.Resize(p.screenWidth, p.screenHeight);
  return fb;
}

}  // namespace engine

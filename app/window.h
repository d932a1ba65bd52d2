// The desktop player window: shows the software renderer's screen each frame and turns the
// mouse, the keyboard's text and the window's focus into what a device's touch screen, keyboard
// and application focus would give the game.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/session.h"
#include "platform/engine/graphics/framebuffer.h"

namespace apphost {

class Window {
 public:
  // Opens a window of the given size; null, with the reason, without a display to open it on.
  static std::unique_ptr<Window> Open(const std::string& title, int width, int height,
                                      std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Takes every event the window received since the last call; each becomes a device event
  // handed to `sink` in order. False once the window was closed.
  bool Pump(const std::function<void(SessionEvent)>& sink);
  // Shows the screen; scaled when the window's size differs.
  void Present(const engine::Framebuffer& screen);
  // Puts UTF-8 text on the desktop's clipboard.
  void SetClipboard(const std::string& text);

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace apphost

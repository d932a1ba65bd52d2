// The error screen of development runs: the frame the game showed last, darkened, with the error
// and its traceback over it and the keys that act on it. Drawn by the engine into the screen's
// framebuffer like any frame, so a screenshot shows what the developer saw.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/graphics/framebuffer.h"

namespace engine {

struct ErrorScreenText {
  std::string title;    // one line: "Lua error" and how many there were
  std::string message;  // the error and its traceback; lines wrap at the screen's width
  std::string keys;     // one line at the bottom: what the keys do
};

// Draws over what `screen` holds. Text that does not fit ends with a line saying so.
void DrawErrorScreen(Framebuffer& screen, const ErrorScreenText& text);

}  // namespace engine

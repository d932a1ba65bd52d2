/*
 * Setters for a label's content that mark its vertices dirty only when the stored value really
 * changes.
 */
#include "platform/engine/ui_text.h"

namespace engine {
namespace UI {

Text::Text() { set_color(Color::black()); }

void Text::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  SetVerticesDirty();
}

void Text::set_fontSize(int size) {
  // Zero and negative sizes become 1.
  const int clamped = size > 0 ? size : 1;
  if (clamped == fontSize_) return;
  fontSize_ = clamped;
  SetVerticesDirty();
}

}  // namespace UI
}  // namespace engine

// A UI text label: the string it shows and how. Layout and glyphs belong to the text renderer;
// until it exists a text is a graphic that carries its content and draws nothing.
#pragma once

#include <string>

#include "platform/engine/ui_graphic.h"

namespace engine {
namespace UI {

class Text : public Graphic {
 public:
  Text();
  std::string_view TypeName() const override { return "Text"; }

  const std::string& text() const { return text_; }
  void set_text(std::string text);
  int fontSize() const { return fontSize_; }
  void set_fontSize(int size);  // at least 1

  void Draw(Framebuffer&) override {}

 private:
  std::string text_;
  int fontSize_ = 14;
};

}  // namespace UI
}  // namespace engine

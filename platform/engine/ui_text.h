// A UI text label: the string it shows and how. Layout and glyphs belong to the text renderer;
// this component only carries the content.
#pragma once

#include <string>

#include "platform/engine/assets/serialized_fields.h"
#include "platform/engine/behaviour.h"
#include "platform/engine/color.h"

namespace engine {
namespace UI {

class Text : public Behaviour {
 public:
  std::string_view TypeName() const override { return "Text"; }

  const std::string& text() const { return text_; }
  void set_text(std::string text) { text_ = std::move(text); }
  Color color() const { return color_; }
  void set_color(Color color) { color_ = color; }
  int fontSize() const { return fontSize_; }
  void set_fontSize(int size);  // at least 1

  static void DeclareFields(FieldDeclaration<Text>& d) {
    d.Value("text", &Text::text, &Text::set_text)
        .Value("color", &Text::color, &Text::set_color)
        .Value("fontSize", &Text::fontSize, &Text::set_fontSize);
  }

 private:
  std::string text_;
  Color color_ = Color::black();
  int fontSize_ = 14;
};

}  // namespace UI
}  // namespace engine

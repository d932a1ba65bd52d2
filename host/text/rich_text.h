// The markup model of rich texts beyond the engine's own tags: underline spans written on the
// engine's material tag ("<material=underline c=#ff0000 h=2>text</material>"), the tag records
// that the parser finds, and the record of one rectangle drawn over a text (an inline icon or
// one line of an underline). Character indices count code points of the UTF-8 text, the unit
// in which the text generator gives its four vertices per character.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/base/color.h"
#include "platform/engine/base/math.h"

namespace AppFramework {

enum class RichTextTagType : int32_t { None = 0, Underline = 1 };
enum class RichTextResourceType : int32_t { Image = 0 };

// A decimal number as the markup writes it; anything that does not parse reads as 0.
float ParseMarkupFloat(std::string_view text);

class RichTextTag {
 public:
  virtual ~RichTextTag() = default;
  virtual RichTextTagType tagType() const = 0;
  virtual void SetValue(std::string_view key, std::string_view value) = 0;

  int32_t start = 0;  // first character behind the opening tag
  int32_t end = 0;    // last character before the closing tag
};

class RichTextUnderlineTag : public RichTextTag {
 public:
  RichTextTagType tagType() const override { return RichTextTagType::Underline; }
  // Keys "c" (HTML colour; unparsable gives all zero), "h", "x", "y", "a"; others are ignored.
  void SetValue(std::string_view key, std::string_view value) override;

  engine::Color color = engine::Color::white();
  float a = 1;       // replaces color's alpha when drawn
  float height = 1;  // canvas units
  float offset_x = 0;
  float offset_y = 0;
};

struct RichTextImageInfo {
  std::string name;  // icons only
  engine::Vector2 size;
  engine::Vector2 position;  // centre, relative to the centre of the text's rectangle
  int32_t startVertex = 0;
  int32_t vertexLength = 0;
  engine::Color color;
  float widthScale = 1;
  float heightScale = 1;
  float offset_x = 0;
  float offset_y = 0;

  // Keys "w", "h", "x", "y"; others are ignored.
  void SetValue(std::string_view key, std::string_view value);
};

class RichTextTagParser {
 public:
  // The tag record of the opening tag `content`, or null when it names no underline.
  std::shared_ptr<RichTextTag> Parse() const;

  std::string content;
  int32_t start = 0;
  int32_t end = 0;
};

class RichTextParser {
 public:
  // Finds the underline spans of the text, inner spans before the spans that enclose them. The
  // list is the parser's own and stays valid until its next Parse. Linear in the text's length.
  const std::vector<std::shared_ptr<RichTextTag>>& Parse(std::string_view richText);
  bool Parse(std::string_view richText, const std::vector<std::shared_ptr<RichTextTag>>** tags) {
    *tags = &Parse(richText);
    return !(*tags)->empty();
  }

  std::vector<RichTextTagParser> tagParserStack;
  std::vector<std::shared_ptr<RichTextTag>> tagList;
};

}  // namespace AppFramework

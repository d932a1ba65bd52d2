// The text generator: lays a string out in a rectangle and gives four vertices per character of
// the string (markup characters, spaces and line breaks included) in the order top-left,
// top-right, bottom-right, bottom-left, positions in pixels relative to the rectangle's pivot,
// followed by one quad for the end of the text. Characters of lines cut off by vertical
// truncation get no vertices.
//
// Characters are code points; invalid UTF-8 is read as U+FFFD. Advances and kerning are whole
// pixels, so glyphs sit on the pixel grid. With rich text on, the tags
// <b>, <i>, <size=N>, <color=C> and <material=M> and their closing forms take no room: their
// vertices collapse onto the pen position. A closing tag counts only when its kind is open.
// Wrapping breaks after spaces (never at a no-break space) and around CJK ideographs, or between
// characters when a word is wider than the line. Laying out is linear in the text's length.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/base/color.h"
#include "platform/engine/base/math.h"
#include "platform/engine/core/enum_names.h"
#include "platform/engine/graphics/ui_vertex.h"
#include "platform/engine/text/font.h"

namespace engine {

enum class TextAnchor {
  UpperLeft = 0,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight,
};
inline constexpr EnumNames kTextAnchorNames{"TextAnchor",
                                            {{"UpperLeft", TextAnchor::UpperLeft},
                                             {"UpperCenter", TextAnchor::UpperCenter},
                                             {"UpperRight", TextAnchor::UpperRight},
                                             {"MiddleLeft", TextAnchor::MiddleLeft},
                                             {"MiddleCenter", TextAnchor::MiddleCenter},
                                             {"MiddleRight", TextAnchor::MiddleRight},
                                             {"LowerLeft", TextAnchor::LowerLeft},
                                             {"LowerCenter", TextAnchor::LowerCenter},
                                             {"LowerRight", TextAnchor::LowerRight}}};
constexpr const EnumNames& EnumNamesOf(TextAnchor) {
  return kTextAnchorNames;
}
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
inline constexpr EnumNames kHorizontalWrapModeNames{
    "HorizontalWrapMode",
    {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}}};
constexpr const EnumNames& EnumNamesOf(HorizontalWrapMode) {
  return kHorizontalWrapModeNames;
}
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };
inline constexpr EnumNames kVerticalWrapModeNames{
    "VerticalWrapMode",
    {{"Truncate", VerticalWrapMode::Truncate}, {"Overflow", VerticalWrapMode::Overflow}}};
constexpr const EnumNames& EnumNamesOf(VerticalWrapMode) {
  return kVerticalWrapModeNames;
}

// The pivot of an alignment: (0, 1) for UpperLeft ... (1, 0) for LowerRight.
Vector2 TextAnchorPivot(TextAnchor anchor);

struct TextGenerationSettings {
  std::shared_ptr<Font> font;
  uint64_t fontVersion = 0;  // the font's version() when laid out: a reloaded face lays out anew
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1;
  bool richText = true;
  TextAnchor textAnchor = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  // The rectangle's size in canvas units; zero on an axis means unbounded on it.
  Vector2 generationExtents;
  Vector2 pivot{0.5f, 0.5f};
  float scaleFactor = 1;  // pixels per canvas unit
  Color color = Color::white();

  bool operator==(const TextGenerationSettings&) const = default;
};

class TextGenerator {
 public:
  struct LineInfo {
    int startCharIdx = 0;  // first character of the line
    float topY = 0;        // pixels, relative to the pivot
    float height = 0;
    float width = 0;  // ink width, trailing spaces left out
  };

  // Lays the text out; false (and no vertices) without a font.
  bool Populate(std::string_view text, const TextGenerationSettings& settings);
  const std::vector<UIVertex>& verts() const { return verts_; }
  int vertexCount() const { return static_cast<int>(verts_.size()); }
  int characterCount() const { return vertexCount() / 4; }
  const std::vector<LineInfo>& lines() const { return lines_; }
  int lineCount() const { return static_cast<int>(lines_.size()); }

  // Pixels: the widest line without wrapping, and the height of all lines wrapped at the
  // settings' width (nothing truncated).
  float GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings);
  float GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings);

  // The cached layout is reused while text and settings stay the same.
  bool PopulateCached(std::string_view text, const TextGenerationSettings& settings);
  void Invalidate() { cachedValid_ = false; }

 private:
  struct Layout {
    float width = 0, height = 0;
  };
  bool Run(std::string_view text, const TextGenerationSettings& settings, bool truncate,
           Layout* out);
  // The layout over code points (char32_t) or ASCII bytes (unsigned char).
  template <class C>
  bool Lay(const C* chars, size_t count, const TextGenerationSettings& settings, bool truncate,
           Layout* out);

  std::vector<UIVertex> verts_;
  std::vector<LineInfo> lines_;
  std::u32string chars_;
  std::string cachedText_;
  TextGenerationSettings cachedSettings_;
  bool cachedValid_ = false;
};

}  // namespace engine

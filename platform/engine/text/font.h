// Fonts: TrueType / OpenType faces read by FreeType, with glyph metrics, kerning and a glyph
// cache whose grey-scale rasters live in one atlas per font. Glyphs are rendered at integer pixel
// sizes; bold and italic are drawn from the regular outline (emboldened, slanted). The atlas only
// grows downwards, so a glyph's place in it never moves once given out.
//
// The built-in font is DejaVu Sans, found at run time where Debian installs it
// (fonts-dejavu-core). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/resources.h"

namespace engine {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };

// One glyph at one size and style. Pixel units; the bitmap's top-left corner sits at
// (pen x + left, baseline + top), y up. Glyphs without ink have width or height 0.
struct GlyphInfo {
  float advance = 0;
  int left = 0, top = 0;
  int width = 0, height = 0;
  int atlasX = 0, atlasY = 0;  // top-left of the raster in the atlas (rows go down)
};

struct FontLineMetrics {
  float ascent = 0;      // above the baseline
  float descent = 0;     // below the baseline, positive
  float lineHeight = 0;  // baseline to baseline
};

class Font : public Object {
 public:
  ~Font() override;
  std::string_view TypeName() const override { return "Font"; }

  // Null (and *error set) when the data is no font FreeType can read.
  static std::shared_ptr<Font> FromFile(const std::string& path, std::string* error);
  static std::shared_ptr<Font> FromMemory(std::vector<uint8_t> bytes, std::string name,
                                          std::string* error);
  // The built-in font, loaded once. Null, with one error in the log, when it is not installed.
  static std::shared_ptr<Font> Default();
  // The owning share of a live font (null for one that is gone).
  static std::shared_ptr<Font> ShareOf(const Font* font);
  // Where the built-in font is looked for, first match wins.
  static const std::vector<std::string>& DefaultFontPaths();

  // Cached after the first request; size is clamped to 1..1000 pixels.
  const GlyphInfo& Glyph(char32_t cp, int size, FontStyle style);
  // Extra advance between two glyphs (negative pulls them together).
  float Kerning(char32_t left, char32_t right, int size);
  bool hasKerning() const { return hasKerning_; }
  FontLineMetrics LineMetrics(int size);
  bool HasCharacter(char32_t cp) const;

  // The grey-scale atlas: atlasWidth() bytes per row, rows top first.
  int atlasWidth() const { return kAtlasWidth; }
  int atlasHeight() const { return atlasHeight_; }
  const uint8_t* atlas() const { return atlas_.data(); }
  uint8_t AtlasAt(int x, int y) const {
    return x < 0 || y < 0 || x >= kAtlasWidth || y >= atlasHeight_
               ? 0
               : atlas_[static_cast<size_t>(y) * kAtlasWidth + x];
  }

 private:
  struct Private {};

 public:
  Font(Private, std::string name);

 private:
  static constexpr int kAtlasWidth = 1024;
  static std::shared_ptr<Font> Open(std::vector<uint8_t> bytes, const std::string* path,
                                    std::string name, std::string* error);
  void SetSize(int size);
  GlyphInfo Render(char32_t cp, int size, FontStyle style);
  void Place(GlyphInfo& g, const uint8_t* rows, int pitch);

  void* face_ = nullptr;  // FT_Face
  std::vector<uint8_t> data_;
  bool hasKerning_ = false;
  int currentSize_ = 0;
  // Glyph cache: ASCII in flat tables per size and style, everything else in a map.
  struct AsciiTable {
    GlyphInfo glyphs[128];
    bool loaded[128] = {};
  };
  std::unordered_map<uint32_t, std::unique_ptr<AsciiTable>> ascii_;
  std::unordered_map<uint64_t, GlyphInfo> glyphs_;
  std::unordered_map<uint64_t, float> kerning_;
  std::unordered_map<int, FontLineMetrics> metrics_;
  // Atlas packing: shelves left to right, top to bottom.
  std::vector<uint8_t> atlas_;
  int atlasHeight_ = 0;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
};

// Resources.Load of a font asset (a .ttf / .otf file under the resources folder).
template <>
std::shared_ptr<Font> Resources::Load<Font>(std::string_view name);

}  // namespace engine

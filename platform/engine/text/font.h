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
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/core/enum_names.h"
#include "platform/engine/core/object.h"

namespace engine {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };
inline constexpr EnumNames kFontStyleNames{"FontStyle",
                                           {{"Normal", FontStyle::Normal},
                                            {"Bold", FontStyle::Bold},
                                            {"Italic", FontStyle::Italic},
                                            {"BoldAndItalic", FontStyle::BoldAndItalic}}};
constexpr const EnumNames& EnumNamesOf(FontStyle) {
  return kFontStyleNames;
}

// One glyph at one size and style. Pixel units, advances whole pixels; the bitmap's top-left
// corner sits at (pen x + left, baseline + top), y up. Glyphs without ink have width or height 0.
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
  // True when `head` (a file's first bytes, at least 4 of them) starts as a font file FreeType
  // reads does: TrueType, OpenType, collections, WOFF, Type 1, BDF, PCF. Checked before a file
  // offered as a font is read whole.
  static bool HasFontSignature(std::span<const uint8_t> head);
  // The built-in font, loaded once. Null, with one error in the log, when it is not installed.
  static std::shared_ptr<Font> Default();
  // The owning share of a live font (null for one that is gone).
  static std::shared_ptr<Font> ShareOf(const Font* font);
  // Where the built-in font is looked for, first match wins.
  static const std::vector<std::string>& DefaultFontPaths();

  // Cached after the first request; size is clamped to 1..1000 pixels.
  const GlyphInfo& Glyph(char32_t cp, int size, FontStyle style) {
    // Layout asks for runs of ASCII at one size: answer those from the last table directly.
    if (cp < 128) {
      const RecentTable& recent = recentAscii_[RecentSlot(size, style)];
      if (recent.table && recent.size == size && recent.style == style && recent.table->loaded[cp])
        return recent.table->glyphs[cp];
    }
    return GlyphSlow(cp, size, style);
  }
  // Extra advance between two glyphs (negative pulls them together).
  float Kerning(char32_t left, char32_t right, int size) {
    if (!hasKerning_) return 0;
    if (left < 128 && right < 128 && recentKern_ && recentKernSize_ == size)
      return recentKern_->pairs[left * 128 + right];
    return KerningSlow(left, right, size);
  }
  // Kerning of ASCII pairs at one size in whole pixels: pairs[left * 128 + right], and a bit per
  // left character (bit c & 7 of lefts[c >> 3]) set when it kerns with any right one.
  struct AsciiKerningTable {
    int8_t pairs[128 * 128] = {};
    uint8_t lefts[16] = {};
  };
  // Null when the font has no kerning or the size is over 200 pixels (then ask Kerning).
  const AsciiKerningTable* AsciiKerning(int size) {
    if (!hasKerning_ || size < 1 || size > 200) return nullptr;
    if (recentKern_ && recentKernSize_ == size) return recentKern_;
    if (previousKern_ && previousKernSize_ == size) {  // texts switch between a few sizes
      std::swap(recentKern_, previousKern_);
      std::swap(recentKernSize_, previousKernSize_);
      return recentKern_;
    }
    return KernTableFor(size);
  }
  bool hasKerning() const { return hasKerning_; }
  FontLineMetrics LineMetrics(int size) {
    const RecentMetrics& r = recentMetrics_[static_cast<size_t>(size) & 7];
    return r.size == size ? r.metrics : LineMetricsSlow(size);
  }
  bool HasCharacter(char32_t cp) const;

  // Takes a new face from `bytes` in place (a font file changed on disk in a development run):
  // every glyph is rendered anew and version() moves on, so texts laid out with the old face
  // lay out again. False, the font unchanged, when the bytes are no font.
  bool Reload(std::vector<uint8_t> bytes, std::string* error);
  uint64_t version() const { return version_; }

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
  // From `bytes`, or from the file at `path` when `bytes` is empty.
  static std::shared_ptr<Font> Open(std::vector<uint8_t> bytes, const std::string* path,
                                    std::string name, std::string* error);
  void SetSize(int size);
  const GlyphInfo& GlyphSlow(char32_t cp, int size, FontStyle style);
  float KerningSlow(char32_t left, char32_t right, int size);
  GlyphInfo Render(char32_t cp, int size, FontStyle style);
  void Place(GlyphInfo& g, const uint8_t* rows, int pitch);

  void* face_ = nullptr;       // FT_Face
  std::vector<uint8_t> data_;  // a face from memory reads it lazily: it lives with the font
  bool hasKerning_ = false;
  int currentSize_ = 0;
  // Glyph cache: ASCII in flat tables per size and style, everything else in a map.
  struct AsciiTable {
    GlyphInfo glyphs[128];
    bool loaded[128] = {};
  };
  std::unordered_map<uint32_t, std::unique_ptr<AsciiTable>> ascii_;
  std::unordered_map<uint64_t, GlyphInfo> glyphs_;
  // The ASCII tables last used, by a small hash of size and style: texts switch between a few
  // sizes and styles with their tags.
  struct RecentTable {
    AsciiTable* table = nullptr;
    int size = 0;
    FontStyle style = FontStyle::Normal;
  };
  static size_t RecentSlot(int size, FontStyle style) {
    return (static_cast<size_t>(size) * 4 + static_cast<size_t>(style)) & 15;
  }
  RecentTable recentAscii_[16];
  // Kerning of ASCII pairs at sizes up to 200 pixels: whole pixels (grid-fitted kerning is), in
  // one 16 KiB table per size filled at its first use, so a lookup is one load. Other pairs go
  // through a map.
  AsciiKerningTable* KernTableFor(int size);
  FontLineMetrics LineMetricsSlow(int size);
  struct RecentMetrics {
    int size = -1;
    FontLineMetrics metrics;
  };
  RecentMetrics recentMetrics_[8];
  std::unordered_map<int, std::unique_ptr<AsciiKerningTable>> asciiKerning_;
  AsciiKerningTable* recentKern_ = nullptr;
  AsciiKerningTable* previousKern_ = nullptr;
  int previousKernSize_ = 0;
  int recentKernSize_ = 0;
  std::unordered_map<uint64_t, float> kerning_;
  std::unordered_map<int, FontLineMetrics> metrics_;
  // Atlas packing: shelves left to right, top to bottom.
  std::vector<uint8_t> atlas_;
  int atlasHeight_ = 0;
  int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
  uint64_t version_ = 0;
};

}  // namespace engine

/*
 * Opens font faces through FreeType, renders glyphs on demand and packs their rasters into an
 * atlas. FromFile, FromMemory and Reload go through Open, which alone creates a Font and lists it
 * for ShareOf. The Slow methods answer what the inline lookups miss: they clamp the size, look in
 * the full cache, and on a miss ask FreeType and store the result. For glyphs that last step is
 * Render, which hands the bitmap to Place. The face has one active size, so SetSize must run
 * before any size-dependent FreeType call.
 */
#include "platform/engine/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string_view>

#include "platform/engine/base/log.h"

namespace engine {
namespace {

// A failed start is remembered as null and not tried again. The library is never shut down, so a
// face released at exit, such as the default font's, can still be closed.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
      Log::Error("Font: FreeType does not start");
      return static_cast<FT_Library>(nullptr);
    }
    return lib;
  }();
  return library;
}

std::vector<std::weak_ptr<Font>>& LiveFonts() {
  static std::vector<std::weak_ptr<Font>> fonts;
  return fonts;
}

uint32_t SizeStyleKey(int size, FontStyle style) {
  return static_cast<uint32_t>(size) << 2 | static_cast<uint32_t>(style);
}

}  // namespace

Font::Font(Private, std::string name) : Object(std::move(name)) {}

Font::~Font() {
  // Runs before the members are destroyed, so data_ is still there while FreeType closes a face
  // that reads from it. face_ is null when Open gave up.
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

std::shared_ptr<Font> Font::Open(std::vector<uint8_t> bytes, const std::string* path,
                                 std::string name, std::string* error) {
  FT_Library lib = Library();
  if (!lib) {
    if (error) *error = "FreeType is not available";
    return nullptr;
  }
  auto font = std::make_shared<Font>(Private{}, std::move(name));
  FT_Face face = nullptr;
  FT_Error rc = 0;
  if (bytes.empty() && path) {
    // FreeType maps the file and reads only the tables and glyphs it needs.
    rc = FT_New_Face(lib, path->c_str(), 0, &face);
  } else {
    // Moved into the font first, so that FreeType is given the address of the buffer that lives as
    // long as the face.
    font->data_ = std::move(bytes);
    rc = FT_New_Memory_Face(lib, font->data_.data(), static_cast<FT_Long>(font->data_.size()), 0,
                            &face);
  }
  if (rc == FT_Err_Cannot_Open_Resource && path) {
    if (error) *error = "cannot read " + *path;
    return nullptr;
  }
  if (rc != 0 || !face) {
    if (error)
      *error = (path ? *path : font->name()) + " is not a font file FreeType can read (error " +
               std::to_string(rc) + ")";
    return nullptr;
  }
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  font->face_ = face;
  font->hasKerning_ = FT_HAS_KERNING(face);
  auto& live = LiveFonts();
  std::erase_if(live, [](const std::weak_ptr<Font>& w) { return w.expired(); });
  live.push_back(font);
  return font;
}

// Opens the bytes as a separate font first, so a failure leaves this one untouched, then swaps the
// state. A new member that depends on the face must join the swaps, or it would keep old data.
// Glyph references and kerning tables handed out earlier die with the old state.
bool Font::Reload(std::vector<uint8_t> bytes, std::string* error) {
  std::shared_ptr<Font> fresh = Open(std::move(bytes), nullptr, name(), error);
  if (!fresh) return false;
  // The fresh font's state becomes this one's; the old face goes with `fresh`.
  std::swap(face_, fresh->face_);
  std::swap(data_, fresh->data_);
  std::swap(hasKerning_, fresh->hasKerning_);
  std::swap(currentSize_, fresh->currentSize_);
  std::swap(ascii_, fresh->ascii_);
  std::swap(glyphs_, fresh->glyphs_);
  std::swap(recentAscii_, fresh->recentAscii_);
  std::swap(recentMetrics_, fresh->recentMetrics_);
  std::swap(asciiKerning_, fresh->asciiKerning_);
  std::swap(recentKern_, fresh->recentKern_);
  std::swap(previousKern_, fresh->previousKern_);
  std::swap(previousKernSize_, fresh->previousKernSize_);
  std::swap(recentKernSize_, fresh->recentKernSize_);
  std::swap(kerning_, fresh->kerning_);
  std::swap(metrics_, fresh->metrics_);
  std::swap(atlas_, fresh->atlas_);
  std::swap(atlasHeight_, fresh->atlasHeight_);
  std::swap(shelfX_, fresh->shelfX_);
  std::swap(shelfY_, fresh->shelfY_);
  std::swap(shelfHeight_, fresh->shelfHeight_);
  ++version_;
  return true;
}

std::shared_ptr<Font> Font::FromFile(const std::string& path, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  std::string name = std::filesystem::path(path).stem().string();
  return Open({}, &path, std::move(name), error);
}

std::shared_ptr<Font> Font::FromMemory(std::vector<uint8_t> bytes, std::string name,
                                       std::string* error) {
  return Open(std::move(bytes), nullptr, std::move(name), error);
}

bool Font::HasFontSignature(std::span<const uint8_t> head) {
  static constexpr std::string_view kSignatures[] = {
      std::string_view("\x00\x01\x00\x00", 4),
      "OTTO",
      "true",
      "typ1",
      "ttcf",
      "wOFF",
      "wOF2",
      "\x80\x01",   // Type 1, binary segments
      "%!",         // Type 1 or 42, text
      "STARTFONT",  // BDF
      "\x01"
      "fcp",  // PCF
  };
  const std::string_view h(reinterpret_cast<const char*>(head.data()), head.size());
  for (std::string_view sig : kSignatures)
    if (h.starts_with(sig)) return true;
  return false;
}

// Compares addresses only and never reads through the argument, so a pointer to a destroyed font
// may be passed.
std::shared_ptr<Font> Font::ShareOf(const Font* font) {
  if (!font) return nullptr;
  for (const auto& w : LiveFonts())
    if (auto f = w.lock(); f.get() == font) return f;
  return nullptr;
}

const std::vector<std::string>& Font::DefaultFontPaths() {
  static const std::vector<std::string> paths = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu/DejaVuSans.ttf",
      "/usr/local/share/fonts/DejaVuSans.ttf",
  };
  return paths;
}

std::shared_ptr<Font> Font::Default() {
  // The outcome is kept even when it is null, so a font installed later is not found until the
  // program restarts. A file that exists but does not open is passed over for the next path.
  static std::shared_ptr<Font> font = [] {
    std::string error;
    for (const std::string& path : DefaultFontPaths()) {
      if (!std::filesystem::exists(path)) continue;
      if (auto f = FromFile(path, &error)) return f;
    }
    Log::Error("Font: the built-in font DejaVuSans.ttf is missing" +
               (error.empty() ? std::string() : " (" + error + ")") +
               "; install the Debian package fonts-dejavu-core. Texts draw nothing without it.");
    return std::shared_ptr<Font>();
  }();
  return font;
}

bool Font::HasCharacter(char32_t cp) const {
  return face_ && FT_Get_Char_Index(static_cast<FT_Face>(face_), cp) != 0;
}

void Font::SetSize(int size) {
  if (size == currentSize_) return;
  FT_Set_Pixel_Sizes(static_cast<FT_Face>(face_), 0, static_cast<FT_UInt>(size));
  currentSize_ = size;
}

FontLineMetrics Font::LineMetricsSlow(int size) {
  // The recent slot remembers the size as asked, because LineMetrics compares against that: 1500
  // is measured at 1000 but stored as 1500 in slot 1500 & 7 = 4, where the next call for it can
  // hit.
  const int asked = size;
  size = std::clamp(size, 1, 1000);
  if (auto it = metrics_.find(size); it != metrics_.end()) {
    recentMetrics_[static_cast<size_t>(asked) & 7] = {asked, it->second};
    return it->second;
  }
  FontLineMetrics m;
  if (face_) {
    SetSize(size);
    const FT_Size_Metrics& sm = static_cast<FT_Face>(face_)->size->metrics;
    m.ascent = sm.ascender / 64.0f;
    m.descent = -sm.descender / 64.0f;
    m.lineHeight = sm.height / 64.0f;
  }
  metrics_[size] = m;
  recentMetrics_[static_cast<size_t>(asked) & 7] = {asked, m};
  return m;
}

const GlyphInfo& Font::GlyphSlow(char32_t cp, int size, FontStyle style) {
  size = std::clamp(size, 1, 1000);
  if (cp < 128) {
    auto& table = ascii_[SizeStyleKey(size, style)];
    if (!table) table = std::make_unique<AsciiTable>();
    recentAscii_[RecentSlot(size, style)] = {table.get(), size, style};
    if (!table->loaded[cp]) {
      table->glyphs[cp] = Render(cp, size, style);
      table->loaded[cp] = true;
    }
    return table->glyphs[cp];
  }
  // The code point fills the upper half and size with style the lower: size 16 in bold gives 16 *
  // 4 + 1 = 65 there.
  const uint64_t key = static_cast<uint64_t>(cp) << 32 | SizeStyleKey(size, style);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  return glyphs_.emplace(key, Render(cp, size, style)).first->second;
}

// Fills a size's table at its first use from the pairs of printable ASCII, 32 to 126; pairs with a
// missing glyph stay 0. 'A' before 'V' is pairs[65 * 128 + 86], and if that is not 0, 'A' sets bit
// 1 of lefts[8].
Font::AsciiKerningTable* Font::KernTableFor(int size) {
  auto& slot = asciiKerning_[size];
  if (!slot) {
    slot = std::make_unique<AsciiKerningTable>();
    auto* face = static_cast<FT_Face>(face_);
    SetSize(size);
    FT_UInt index[128];
    for (char32_t c = 0; c < 128; ++c)
      index[c] = c >= 32 && c < 127 ? FT_Get_Char_Index(face, c) : 0;
    for (char32_t l = 32; l < 127; ++l) {
      if (!index[l]) continue;
      for (char32_t r = 32; r < 127; ++r) {
        FT_Vector delta{0, 0};
        if (!index[r] || FT_Get_Kerning(face, index[l], index[r], FT_KERNING_DEFAULT, &delta) != 0)
          continue;
        const auto k =
            static_cast<int8_t>(std::clamp<long>(std::lround(delta.x / 64.0), -127, 127));
        slot->pairs[l * 128 + r] = k;
        if (k) slot->lefts[l >> 3] |= static_cast<uint8_t>(1u << (l & 7));
      }
    }
  }
  // The table in use steps back to second place, so two sizes used in turn are both found by
  // AsciiKerning without a map lookup.
  if (recentKern_ != slot.get()) {
    previousKern_ = recentKern_;
    previousKernSize_ = recentKernSize_;
  }
  recentKern_ = slot.get();
  recentKernSize_ = size;
  return slot.get();
}

float Font::KerningSlow(char32_t left, char32_t right, int size) {
  size = std::clamp(size, 1, 1000);
  if (left < 128 && right < 128 && size <= 200)
    return KernTableFor(size)->pairs[left * 128 + right];
  // The three parts do not overlap: a code point needs 21 bits, so left takes bits 42 to 62, right
  // 20 to 40, and a size of at most 1000 stays below bit 20.
  const uint64_t key = (static_cast<uint64_t>(left) << 42) ^ (static_cast<uint64_t>(right) << 20) ^
                       static_cast<uint64_t>(size);
  if (auto it = kerning_.find(key); it != kerning_.end()) return it->second;
  auto* face = static_cast<FT_Face>(face_);
  SetSize(size);
  FT_Vector delta{0, 0};
  FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right),
                 FT_KERNING_DEFAULT, &delta);
  const float k = delta.x / 64.0f;
  kerning_[key] = k;
  return k;
}

// Failure still gives a glyph, which GlyphSlow caches: without a loadable character it is all
// zero, and without a bitmap it keeps its advance but has no ink.
GlyphInfo Font::Render(char32_t cp, int size, FontStyle style) {
  GlyphInfo g;
  auto* face = static_cast<FT_Face>(face_);
  if (!face) return g;
  SetSize(size);
  const bool bold = style == FontStyle::Bold || style == FontStyle::BoldAndItalic;
  const bool italic = style == FontStyle::Italic || style == FontStyle::BoldAndItalic;
  if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  float extra = 0;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (bold) {
      // In 1/64 pixels: a 24th of the size, but at least one pixel. Size 16 gives 42, raised to
      // 64; size 48 gives 128, two pixels. Only the width grows, and the advance grows with it.
      const FT_Pos strength = std::max<FT_Pos>(64, size * 64 / 24);
      FT_Outline_EmboldenXY(&slot->outline, strength, 0);
      extra = strength / 64.0f;
    }
    if (italic) {
      // In 16.16 fixed point 0x3800 is 0.21875, so a point 32 pixels above the baseline moves 7
      // pixels right.
      FT_Matrix shear{0x10000, 0x3800, 0, 0x10000};  // about 12 degrees
      FT_Outline_Transform(&slot->outline, &shear);
    }
  }
  // Whole pixels, as hinted advances are: pen positions then stay on the pixel grid.
  g.advance = std::round(slot->advance.x / 64.0f + extra);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  // Place copies one byte per pixel, as the grey mode stores them. It must copy now, since the
  // next glyph load overwrites the slot's bitmap.
  if (g.width > 0 && g.height > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
    Place(g, bm.buffer, bm.pitch);
  } else {
    g.width = g.height = 0;
  }
  return g;
}

void Font::Place(GlyphInfo& g, const uint8_t* rows, int pitch) {
  // A raster wider than 1022 loses its right columns; at that width it still fits an empty shelf,
  // as 0 + 1022 + 1 is within 1024.
  const int w = std::min(g.width, kAtlasWidth - 2);
  g.width = w;
  if (shelfX_ + w + 1 > kAtlasWidth) {  // next shelf
    shelfY_ += shelfHeight_ + 1;
    shelfX_ = 0;
    shelfHeight_ = 0;
  }
  const int needed = shelfY_ + g.height + 1;
  // Grows by at least 256 rows: a first glyph 12 high needs 13 and gets 256. The row width is
  // fixed, so placed rasters keep their coordinates, though the buffer itself may move.
  if (needed > atlasHeight_) {
    atlasHeight_ = std::max(needed, atlasHeight_ + 256);
    atlas_.resize(static_cast<size_t>(atlasHeight_) * kAtlasWidth, 0);
  }
  g.atlasX = shelfX_ + 1;  // one clear column and row around each raster
  g.atlasY = shelfY_ + 1;
  for (int y = 0; y < g.height; ++y) {
    // With a negative pitch the top row is the last in memory: for 10 rows at pitch -16, row 0
    // starts at byte 144.
    const uint8_t* src = pitch >= 0 ? rows + static_cast<ptrdiff_t>(y) * pitch
                                    : rows + static_cast<ptrdiff_t>(g.height - 1 - y) * -pitch;
    std::copy(src, src + w, &atlas_[static_cast<size_t>(g.atlasY + y) * kAtlasWidth + g.atlasX]);
  }
  shelfX_ += w + 1;
  shelfHeight_ = std::max(shelfHeight_, g.height + 1);
}

}  // namespace engine

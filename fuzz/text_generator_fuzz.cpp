// The text generator over arbitrary UTF-8 with rich tags, at sizes, styles, spacings, wrap widths
// and alignments the input picks: four vertices per character plus the end quad (when nothing is
// cut off), finite positions, ordered lines, and a cached layout equal to a fresh one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/text/font.h"
#include "platform/engine/text/text_generator.h"
#include "platform/engine/text/utf8.h"

namespace {

std::vector<uint8_t> gFontBytes;
std::shared_ptr<engine::Font> gFont;
size_t gRuns = 0;

// A font's glyph atlas keeps every size and character it was asked for; a fresh font now and
// then keeps the process's memory flat over millions of inputs.
const std::shared_ptr<engine::Font>& CurrentFont() {
  if (!gFont || ++gRuns % 2000 == 0) {
    std::string error;
    gFont = engine::Font::FromMemory(gFontBytes, "fuzz", &error);
    if (!gFont) fuzz::Fail("the built-in font does not load: " + error);
  }
  return gFont;
}

bool Finite(const engine::UIVertex& v) {
  return std::isfinite(v.position.x) && std::isfinite(v.position.y) &&
         std::isfinite(v.position.z) && std::isfinite(v.uv0.x) && std::isfinite(v.uv0.y);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  for (const std::string& path : engine::Font::DefaultFontPaths()) {
    std::string text, error;
    if (engine::ReadWholeFile(path, &text, &error)) {
      gFontBytes.assign(text.begin(), text.end());
      break;
    }
  }
  if (gFontBytes.empty()) fuzz::Fail("the built-in font is missing");
  return 0;
}

// Bytes 0-7 are the settings (size, style and flags, line spacing, width, height, pivot, scale,
// anchor); the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  engine::TextGenerationSettings s;
  s.font = CurrentFont();
  s.fontSize = data[0] < 250 ? 1 + data[0] % 80 : 100 * (data[0] - 249);  // large ones rarely
  s.fontStyle = static_cast<engine::FontStyle>(data[1] & 3);
  s.richText = (data[1] & 4) == 0;
  s.horizontalOverflow =
      data[1] & 8 ? engine::HorizontalWrapMode::Overflow : engine::HorizontalWrapMode::Wrap;
  s.verticalOverflow =
      data[1] & 16 ? engine::VerticalWrapMode::Overflow : engine::VerticalWrapMode::Truncate;
  s.lineSpacing = (static_cast<int>(data[2]) - 64) / 32.0f;
  s.generationExtents = {data[3] * 4.0f, data[4] * 4.0f};
  s.pivot = {(data[5] & 15) / 15.0f, (data[5] >> 4) / 15.0f};
  s.scaleFactor = 0.25f + (data[6] & 15) * 0.25f;
  s.textAnchor = static_cast<engine::TextAnchor>(data[7] % 9);
  const std::string_view text(reinterpret_cast<const char*>(data + 8), size - 8);

  engine::TextGenerator generator;
  if (!generator.Populate(text, s)) fuzz::Fail("a layout with a font failed");
  const size_t characters = engine::text::DecodeUtf8(text).size();
  const std::vector<engine::UIVertex>& verts = generator.verts();
  if (verts.size() % 4 != 0) fuzz::Fail("vertices are not whole quads");
  if (verts.size() > 4 * (characters + 1)) fuzz::Fail("more quads than characters");
  if (s.verticalOverflow == engine::VerticalWrapMode::Overflow &&
      verts.size() != 4 * (characters + 1))
    fuzz::Fail("a quad per character and the end quad, nothing being cut off");
  for (const auto& v : verts)
    if (!Finite(v)) fuzz::Fail("a vertex is not finite");
  int previous = -1;
  for (const auto& line : generator.lines()) {
    if (line.startCharIdx <= previous) fuzz::Fail("lines out of order");
    if (line.startCharIdx < 0 || static_cast<size_t>(line.startCharIdx) > characters)
      fuzz::Fail("a line starts outside the text");
    if (!std::isfinite(line.topY) || !std::isfinite(line.height) || !std::isfinite(line.width))
      fuzz::Fail("a line measure is not finite");
    previous = line.startCharIdx;
  }
  engine::TextGenerator cached;
  cached.PopulateCached(text, s);
  cached.PopulateCached(text, s);
  if (cached.vertexCount() != generator.vertexCount() ||
      cached.lineCount() != generator.lineCount())
    fuzz::Fail("the cached layout differs from a fresh one");
  for (size_t i = 0; i < verts.size(); ++i) {
    const auto &a = verts[i].position, &b = cached.verts()[i].position;
    if (a.x != b.x || a.y != b.y) fuzz::Fail("the cached layout differs from a fresh one");
  }

  // The measures lay the text out again (in the generator's own buffers).
  const float width = generator.GetPreferredWidth(text, s);
  const float height = generator.GetPreferredHeight(text, s);
  if (!std::isfinite(width) || width < 0 || !std::isfinite(height))
    fuzz::Fail("a preferred size is not finite");
  return 0;
}

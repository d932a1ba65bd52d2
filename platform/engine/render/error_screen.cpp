/*
 * Lays an error report over whatever the framebuffer already holds: a veil, a title bar, the
 * wrapped message and a band of key hints at the bottom. The text size is derived from the screen
 * and the other measures follow from it, so the layout scales as one. Each text is sanitized and
 * decoded to code points before it is measured or drawn. The hints are placed before the message
 * because their top edge limits how far the message may run.
 */
#include "platform/engine/render/error_screen.h"

#include <algorithm>
#include <vector>

#include "platform/engine/text/font.h"
#include "platform/engine/text/utf8.h"

namespace engine {
namespace {

using text::DecodeUtf8;
using text::SanitizeUtf8;

constexpr Color32 kVeil{10, 10, 16, 215};
constexpr Color32 kBar{170, 30, 36, 255};
constexpr Color32 kTitle{255, 255, 255, 255};
constexpr Color32 kText{235, 235, 235, 255};
constexpr Color32 kPath{255, 214, 120, 255};  // the first line: where it happened
constexpr Color32 kKeys{150, 210, 255, 255};

// The screen's size sets the text's, so a phone-sized screen stays readable.
int TextSize(const Framebuffer& fb) {
  // The shorter side decides, so turning the screen keeps the size: 1280x720 gives 720 / 40 = 18,
  // while 320x480 gives 8 and is raised to 11.
  return std::clamp(std::min(fb.width(), fb.height()) / 40, 11, 22);
}

float Advance(Font& font, char32_t cp, int size) {
  return font.Glyph(cp, size, FontStyle::Normal).advance;
}

// Draws one line with its baseline at y (pixels, y down); returns the pen's end.
float DrawLine(Framebuffer& fb, Font& font, const std::u32string& line, float x, int baseline,
               int size, Color32 color) {
  for (char32_t cp : line) {
    const GlyphInfo& g = font.Glyph(cp, size, FontStyle::Normal);
    // Only the drawing position is cut to whole pixels; the pen keeps its fraction, so rounding
    // does not add up along the line.
    const int left = static_cast<int>(x) + g.left;
    const int top = baseline - g.top;
    for (int gy = 0; gy < g.height; ++gy) {
      for (int gx = 0; gx < g.width; ++gx) {
        const uint8_t a = font.AtlasAt(g.atlasX + gx, g.atlasY + gy);
        if (!a || !fb.Contains(left + gx, top + gy)) continue;
        Color32 c = color;
        // The atlas holds coverage, which scales the colour's own alpha: coverage 128 with an
        // opaque colour blends at 128.
        c.a = static_cast<uint8_t>(a * color.a / 255);
        fb.SetPixel(left + gx, top + gy, BlendOver(fb.GetPixel(left + gx, top + gy), c));
      }
    }
    x += g.advance;
  }
  return x;
}

// The message's lines, tabs as spaces, each broken where it passes `width` pixels (at a space
// when there is one on the line, else anywhere).
std::vector<std::u32string> Wrap(Font& font, const std::string& text, int size, float width) {
  std::vector<std::u32string> lines;
  std::u32string all = DecodeUtf8(SanitizeUtf8(text));
  std::u32string line;
  float used = 0;
  auto flush = [&] {
    lines.push_back(line);
    line.clear();
    used = 0;
  };
  for (char32_t cp : all) {
    // A newline flushes even an empty line, so blank lines in the message survive.
    if (cp == U'\n') {
      flush();
      continue;
    }
    if (cp == U'\t') {
      for (int i = 0; i < 4; ++i) {
        line.push_back(U' ');
        used += Advance(font, U' ', size);
      }
      continue;
    }
    // Newline and tab are handled above; other control characters, such as a carriage return, are
    // dropped.
    if (cp < 32) continue;
    const float a = Advance(font, cp, size);
    if (used + a > width && !line.empty()) {
      const size_t space = line.find_last_of(U' ');
      if (space != std::u32string::npos && space > 0 && space + 1 < line.size()) {
        std::u32string rest = line.substr(space + 1);
        line.resize(space);
        flush();
        line = std::u32string(4, U' ') + rest;
      } else {
        flush();
        line = std::u32string(4, U' ');
      }
      used = 0;
      // The new line already holds the indent and perhaps a carried word, so its width is measured
      // afresh.
      for (char32_t c : line) used += Advance(font, c, size);
    }
    line.push_back(cp);
    used += a;
  }
  if (!line.empty()) flush();
  return lines;
}

}  // namespace

void DrawErrorScreen(Framebuffer& fb, const ErrorScreenText& text) {
  if (fb.width() <= 0 || fb.height() <= 0) return;
  fb.FillRect(0, 0, fb.width(), fb.height(), kVeil);
  std::shared_ptr<Font> font = Font::Default();
  const int size = TextSize(fb);
  const int margin = size;
  // At size 18 the margin is 18 and the bar is 36 + 9 = 45 pixels high.
  const int barHeight = size * 2 + size / 2;
  fb.FillRect(0, 0, fb.width(), barHeight, kBar);
  if (!font) return;  // logged by Default(); the veil and the bar still say something broke
  const FontLineMetrics m = font->LineMetrics(size);
  const int line = static_cast<int>(m.lineHeight + 0.5f) + 1;
  DrawLine(fb, *font, DecodeUtf8(SanitizeUtf8(text.title)), static_cast<float>(margin),
           barHeight / 2 + static_cast<int>(m.ascent) / 2, size, kTitle);
  // The keys along the bottom, on a band of their own.
  const int keysTop = fb.height() - line - margin;
  fb.FillRect(0, keysTop - margin / 2, fb.width(), fb.height() - keysTop + margin / 2,
              Color32{0, 0, 0, 160});
  DrawLine(fb, *font, DecodeUtf8(SanitizeUtf8(text.keys)), static_cast<float>(margin),
           keysTop + static_cast<int>(m.ascent), size, kKeys);
  const std::vector<std::u32string> lines =
      Wrap(*font, text.message, size, static_cast<float>(fb.width() - 2 * margin));
  // Glyphs stand on the baseline, so it starts one ascent below the top of the text area.
  int baseline = barHeight + margin + static_cast<int>(m.ascent);
  const int last = keysTop - margin - static_cast<int>(m.descent);
  for (size_t i = 0; i < lines.size(); ++i) {
    // When the row after this one would not fit and more lines remain, this row carries the note
    // instead. Line i is not drawn, so it counts among the rest: stopping at i = 20 of 30 reports
    // 10 more lines.
    if (baseline + line > last && i + 1 < lines.size()) {
      const std::string more = "... " + std::to_string(lines.size() - i) + " more lines";
      DrawLine(fb, *font, DecodeUtf8(more), static_cast<float>(margin), baseline, size, kKeys);
      break;
    }
    DrawLine(fb, *font, lines[i], static_cast<float>(margin), baseline, size,
             i == 0 ? kPath : kText);
    baseline += line;
  }
}

}  // namespace engine

#include "platform/engine/text/text_generator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/engine/text/utf8.h"

namespace engine {

Vector2 TextAnchorPivot(TextAnchor anchor) {
  const int i = static_cast<int>(anchor);
  const int column = i % 3, row = i / 3;
  return {column * 0.5f, 1.0f - row * 0.5f};
}

namespace {

// Rounds half away from zero without a library call (layout rounds every glyph position).
inline float Round(float x) {
  return static_cast<float>(static_cast<int>(x + (x >= 0 ? 0.5f : -0.5f)));
}

bool IsBreakingSpace(char32_t cp) {
  return cp == U' ' || cp == U'\t' || cp == 0x3000;
}

bool IsIdeograph(char32_t cp) {
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// Rich-text state: open tags and the style they give.
struct Style {
  int bold = 0, italic = 0, material = 0;
  std::vector<int> sizes;       // pixels
  std::vector<Color32> colors;  // vertex colours
};

bool ParseNumber(std::string_view s, float* out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Applies the tag whose content (between '<' and '>') is `tag`; false when it is no tag.
bool ApplyTag(std::string_view tag, Style& style, float scale, float baseAlpha) {
  if (tag.size() == 1) {
    if (tag[0] == 'b') return ++style.bold, true;
    if (tag[0] == 'i') return ++style.italic, true;
    return false;
  }
  if (tag.empty()) return false;
  if (tag[0] == '/') {
    const std::string_view name = tag.substr(1);
    if (name == "b") return style.bold > 0 ? (--style.bold, true) : false;
    if (name == "i") return style.italic > 0 ? (--style.italic, true) : false;
    if (name == "size") return style.sizes.empty() ? false : (style.sizes.pop_back(), true);
    if (name == "color") return style.colors.empty() ? false : (style.colors.pop_back(), true);
    if (name == "material") return style.material > 0 ? (--style.material, true) : false;
    return false;
  }
  if (tag[0] != 's' && tag[0] != 'c' && tag[0] != 'm') return false;
  if (tag.starts_with("size=")) {
    float size;
    if (!ParseNumber(Unquote(tag.substr(5)), &size) || !(size > 0)) return false;
    // Clamped before rounding: a size past the range of long would round to nonsense.
    style.sizes.push_back(static_cast<int>(std::lround(std::clamp(size * scale, 1.0f, 1000.0f))));
    return true;
  }
  if (tag.starts_with("color=")) {
    Color c;
    if (!ParseHtmlString(Unquote(tag.substr(6)), c)) return false;
    c.a *= baseAlpha;
    style.colors.push_back(ToColor32(c));
    return true;
  }
  if (tag.starts_with("material=")) {
    if (tag.size() == 9) return false;
    ++style.material;
    return true;
  }
  return false;
}

// A line while it is being built, and where it ends up.
struct LineBuild {
  int first;     // first character
  float width;   // ink width
  float endPen;  // pen at the line's end
  int maxSize;
  float height = 0;  // line advance, spacing included
  float ascent = 0;
  float baseline = 0;    // relative to the block's top
  float x = 0, y = 0;    // offsets of the line's vertices once placed
  float wx = 0, wy = 0;  // offsets the vertices were written with
};

struct LineGeometry {
  Font* font;
  float lineSpacing, rectLeft, rectTop, boxW, anchorX;
};

// Places line k once its width and tallest size are known, moving its vertices [first, endChar)
// from where they were written. Out of line on purpose: the layout loop's state stays in
// registers, as nothing of it is passed here by reference.
[[gnu::noinline]] void PlaceLine(std::vector<LineBuild>& lines, size_t k, size_t endChar,
                                 UIVertex* v, const LineGeometry& g) {
  LineBuild& line = lines[k];
  const FontLineMetrics m = g.font->LineMetrics(line.maxSize);
  line.height = m.lineHeight * g.lineSpacing;
  line.ascent = m.ascent;
  line.baseline = k == 0 ? -m.ascent : lines[k - 1].baseline - line.height;
  line.x = Round(g.rectLeft + (g.boxW - line.width) * g.anchorX);
  line.y = Round(g.rectTop + line.baseline);
  const float dx = line.x - line.wx, dy = line.y - line.wy;
  const size_t from = static_cast<size_t>(line.first) * 4, to = endChar * 4;
  if (dx == 0) {  // left-aligned lines only move down, under a larger size
    if (dy != 0)
      for (size_t q = from; q < to; ++q) v[q].position.y += dy;
    return;
  }
  for (size_t q = from; q < to; ++q) {
    v[q].position.x += dx;
    v[q].position.y += dy;
  }
}

}  // namespace

bool TextGenerator::PopulateCached(std::string_view text, const TextGenerationSettings& settings) {
  if (cachedValid_ && text == cachedText_ && settings == cachedSettings_) return true;
  const bool ok = Populate(text, settings);
  cachedText_.assign(text);
  cachedSettings_ = settings;
  cachedValid_ = ok;
  return ok;
}

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& settings) {
  cachedValid_ = false;
  return Run(text, settings, true, nullptr);
}

float TextGenerator::GetPreferredWidth(std::string_view text,
                                       const TextGenerationSettings& settings) {
  TextGenerationSettings s = settings;
  s.generationExtents = {0, 0};
  Layout layout;
  cachedValid_ = false;
  Run(text, s, false, &layout);
  return layout.width;
}

float TextGenerator::GetPreferredHeight(std::string_view text,
                                        const TextGenerationSettings& settings) {
  Layout layout;
  cachedValid_ = false;
  Run(text, settings, false, &layout);
  return layout.height;
}

bool TextGenerator::Run(std::string_view utf8, const TextGenerationSettings& settings,
                        bool truncate, Layout* out) {
  lines_.clear();
  if (!settings.font) {
    verts_.clear();
    return false;
  }
  // ASCII text is laid out from its bytes; anything else is decoded to code points first.
  unsigned char bits = 0;
  for (unsigned char c : utf8) bits |= c;
  if (bits < 0x80)
    return Lay(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), settings, truncate,
               out);
  text::DecodeUtf8(utf8, chars_);
  return Lay(chars_.data(), chars_.size(), settings, truncate, out);
}

template <class C>
bool TextGenerator::Lay(const C* s, size_t n, const TextGenerationSettings& settings, bool truncate,
                        Layout* out) {
  Font* font = settings.font.get();
  const float scale = settings.scaleFactor > 0 ? settings.scaleFactor : 1;
  const int baseSize =
      std::clamp(static_cast<int>(std::lround(settings.fontSize * scale)), 1, 1000);
  const float maxWidth = settings.horizontalOverflow == HorizontalWrapMode::Wrap
                             ? settings.generationExtents.x * scale
                             : 0;
  const Color32 baseColor = ToColor32(settings.color);
  const int baseStyle = static_cast<int>(settings.fontStyle);
  const bool rich = settings.richText;
  const float baseAlpha = settings.color.a;
  const bool kerning = font->hasKerning();

  // Every vertex below is written before it is read: resizing keeps old contents rather than
  // clearing first, which would write the whole buffer twice.
  verts_.resize((n + 1) * 4);
  UIVertex* v = verts_.data();

  std::vector<LineBuild> lines;
  lines.push_back({0, 0, 0, baseSize});

  // Vertices are written at the place their line is expected at (left edge, baseline from the
  // size at the line's start); when the line closes and its width and tallest size are known,
  // it moves only if it has to (other alignments, larger sizes inside the line). Middle and
  // lower alignments move the whole block once at the end.
  const float lineSpacing = settings.lineSpacing;
  const float boxW = settings.generationExtents.x * scale;
  const float boxH = settings.generationExtents.y * scale;
  const Vector2 pivot = settings.pivot;
  const Vector2 anchor = TextAnchorPivot(settings.textAnchor);
  const float rectLeft = -pivot.x * boxW;
  const float rectTop = (1 - pivot.y) * boxH;
  const LineGeometry geometry{font, lineSpacing, rectLeft, rectTop, boxW, anchor.x};
  auto place = [&](size_t k, size_t endChar) __attribute__((always_inline)) {
    PlaceLine(lines, k, endChar, v, geometry);
  };
  float ox = 0, oy = 0;  // the current line's write offsets
  auto predict = [&](int sizeAtStart) __attribute__((always_inline)) {
    const size_t k = lines.size() - 1;
    const FontLineMetrics m = font->LineMetrics(sizeAtStart);
    const float baseline = k == 0 ? -m.ascent : lines[k - 1].baseline - m.lineHeight * lineSpacing;
    ox = lines[k].wx = Round(rectLeft);
    oy = lines[k].wy = Round(rectTop + baseline);
  };
  predict(baseSize);

  Style style;
  int size = baseSize;
  Color32 color = baseColor;
  FontStyle fontStyle = settings.fontStyle;
  auto restyle = [&] __attribute__((always_inline)) {
    size = style.sizes.empty() ? baseSize : style.sizes.back();
    color = style.colors.empty() ? baseColor : style.colors.back();
    fontStyle = static_cast<FontStyle>(baseStyle | (style.bold ? 1 : 0) | (style.italic ? 2 : 0));
  };

  float pen = 0;
  float inkRight = 0;    // right edge of the line's last non-space glyph
  int lastBreak = -1;    // first character after the line's last break opportunity
  float inkAtBreak = 0;  // inkRight when lastBreak was set
  // Where the character at lastBreak starts: the pen before it and the kerning it was given. A
  // carried word moves back by their sum, so its first glyph keeps its side bearing, as after
  // an explicit break.
  float penAtBreak = 0, kernAtBreak = 0;
  bool lineHasGlyph = false;
  char32_t previous = 0;
  constexpr size_t kMaxTag = 256;
  char tagBuffer[kMaxTag + 1];
  std::string wide;

  // Characters that take no room: every corner at the pen.
  auto collapse = [&](size_t from, size_t to) __attribute__((always_inline)) {
    const UIVertex corner{Vector3(pen + ox, oy, 0), color, Vector2()};
    const UIVertex quad[4] = {corner, corner, corner, corner};
    for (size_t k = from; k < to; ++k) std::memcpy(v + k * 4, quad, sizeof quad);
  };
  auto newLine = [&](int first) __attribute__((always_inline)) {
    LineBuild& line = lines.back();
    line.width = inkRight;
    line.endPen = pen;
    place(lines.size() - 1, static_cast<size_t>(first));
    lines.push_back({first, 0, 0, size});
    predict(size);
    pen = 0;
    inkRight = 0;
    lastBreak = -1;
    lineHasGlyph = false;
    previous = 0;
  };

  for (size_t i = 0; i < n; ++i) {
    // Fast path: a run of printable ASCII characters and spaces that fits on the line, the bulk
    // of most texts. Its state is copied into fresh locals so that it stays in registers.
    if (i < n && s[i] >= U' ' && s[i] < 0x7F && !(s[i] == U'<' && rich)) {
      Font& f = *font;
      const int runSize = size;
      const FontStyle runStyle = fontStyle;
      const Color32 runColor = color;
      const float runX = ox, runY = oy, limit = maxWidth > 0 ? maxWidth + 0.01f : 3.0e38f;
      const C* chars = s;
      const Font::AsciiKerningTable* kernings = kerning ? f.AsciiKerning(runSize) : nullptr;
      const int8_t* kernTable = kernings ? kernings->pairs : nullptr;
      const uint8_t* kernLeft = kernings ? kernings->lefts : nullptr;
      UIVertex* out = v;
      float runPen = pen, runInk = inkRight, runInkAtBreak = inkAtBreak;
      float runPenAtBreak = penAtBreak, runKernAtBreak = kernAtBreak;
      int runBreak = lastBreak;
      char32_t runPrevious = previous;
      bool runHasGlyph = lineHasGlyph;
      size_t k = i;
      for (; k < n; ++k) {
        const char32_t c = chars[k];
        if (c < U' ' || c >= 0x7F || (c == U'<' && rich)) break;
        const GlyphInfo& g = f.Glyph(c, runSize, runStyle);
        float kern = 0;
        if (runPrevious < 128 && kernTable) {
          // Most left characters kern with nothing: a 16-byte mask spares the table look-up.
          if (kernLeft[runPrevious >> 3] & (1u << (runPrevious & 7)))
            kern = kernTable[runPrevious * 128 + c];
        } else if (kerning && runPrevious) {
          kern = f.Kerning(runPrevious, c, runSize);
        }
        // One addition per character on the pen's dependency chain.
        const float step = kern + g.advance;
        const float at = runPen + kern;
        UIVertex* q = out + k * 4;
        if (c == U' ') {  // never wraps; a flat quad over its advance, a break opportunity after
          const float x0 = at + runX, x1 = x0 + g.advance;
          q[0] = {Vector3(x0, runY, 0), runColor, Vector2()};
          q[1] = {Vector3(x1, runY, 0), runColor, Vector2()};
          q[2] = {Vector3(x1, runY, 0), runColor, Vector2()};
          q[3] = {Vector3(x0, runY, 0), runColor, Vector2()};
          runPen += step;
          runBreak = static_cast<int>(k) + 1;
          runInkAtBreak = runInk;
          runPenAtBreak = runPen;
          runKernAtBreak = 0;
          runPrevious = c;
          runHasGlyph = true;
          continue;
        }
        if (runHasGlyph && runPen + step > limit) break;
        if (static_cast<int>(k) == runBreak) runKernAtBreak = kern;
        const float x0 = at + g.left + runX, x1 = x0 + g.width;
        const float y0 = g.top + runY, y1 = y0 - g.height;
        const float u0 = static_cast<float>(g.atlasX), u1 = u0 + g.width;
        const float t0 = static_cast<float>(g.atlasY), t1 = t0 + g.height;
        q[0] = {Vector3(x0, y0, 0), runColor, Vector2(u0, t0)};
        q[1] = {Vector3(x1, y0, 0), runColor, Vector2(u1, t0)};
        q[2] = {Vector3(x1, y1, 0), runColor, Vector2(u1, t1)};
        q[3] = {Vector3(x0, y1, 0), runColor, Vector2(u0, t1)};
        runPen += step;
        runInk = runPen;
        runPrevious = c;
        runHasGlyph = true;
      }
      if (k > i) {
        pen = runPen;
        inkRight = runInk;
        inkAtBreak = runInkAtBreak;
        penAtBreak = runPenAtBreak;
        kernAtBreak = runKernAtBreak;
        lastBreak = runBreak;
        previous = runPrevious;
        lineHasGlyph = runHasGlyph;
        i = k;
      }
    }
    if (i >= n) break;
    const char32_t cp = s[i];
    if (rich && cp == U'<') {
      // A tag runs to the next '>' unless another '<' comes first, so each character is looked
      // at by one '<' at most.
      size_t j = i + 1;
      size_t length = 0;
      bool narrow = true;  // tags are ASCII; others are spelled out only when needed
      while (j < n && s[j] != U'>' && s[j] != U'<' && j - i <= kMaxTag) {
        if (s[j] < 0x80)
          tagBuffer[length++] = static_cast<char>(s[j]);
        else
          narrow = false;
        ++j;
      }
      if (j < n && s[j] == U'>') {
        std::string_view tag(tagBuffer, length);
        if (!narrow) {
          wide.clear();
          for (size_t k = i + 1; k < j; ++k) text::AppendUtf8(wide, s[k]);
          tag = wide;
        }
        if (ApplyTag(tag, style, scale, baseAlpha)) {
          collapse(i, j + 1);
          restyle();
          if (size > lines.back().maxSize) {
            // The line grows taller: move what it holds so far down now, so that the rest of
            // it is written where it will stay.
            LineBuild& line = lines.back();
            line.maxSize = size;
            const float wasY = oy;
            predict(size);
            const float dy = oy - wasY;
            if (dy != 0)
              for (size_t q = static_cast<size_t>(line.first) * 4; q < (j + 1) * 4; ++q)
                v[q].position.y += dy;
          }
          i = j;
          continue;
        }
      }
    }
    if (cp == U'\n') {
      collapse(i, i + 1);
      newLine(static_cast<int>(i) + 1);
      continue;
    }
    if (cp < 0x20 && cp != U'\t') {  // carriage returns and other controls take no room
      collapse(i, i + 1);
      continue;
    }
    const GlyphInfo& g = font->Glyph(cp == U'\t' ? U' ' : cp, size, fontStyle);
    const bool space = IsBreakingSpace(cp);
    const bool ideograph = cp >= 0x2E80 && IsIdeograph(cp);
    const float kern = kerning && previous ? font->Kerning(previous, cp, size) : 0.0f;
    pen += kern;
    if (ideograph && lineHasGlyph) {
      lastBreak = static_cast<int>(i);
      inkAtBreak = inkRight;
      penAtBreak = pen - kern;
    }
    if (static_cast<int>(i) == lastBreak) kernAtBreak = kern;
    if (maxWidth > 0 && !space && lineHasGlyph && pen + g.advance > maxWidth + 0.01f) {
      if (lastBreak > lines.back().first && lastBreak < static_cast<int>(i)) {
        // Move the word behind the break opportunity to a new line.
        const float oldX = ox, oldY = oy;
        const float shift = penAtBreak + kernAtBreak;
        const float widthBefore = inkAtBreak;
        const float carriedPen = pen - shift;
        const float carriedInk = std::max(0.0f, inkRight - shift);
        pen = v[lastBreak * 4 - 2].position.x - oldX;  // right edge of the closing line
        inkRight = widthBefore;
        const size_t moved = static_cast<size_t>(lastBreak);
        newLine(lastBreak);
        const float dx = ox - oldX - shift, dy = oy - oldY;
        for (size_t k = moved * 4; k < i * 4; ++k) {
          v[k].position.x += dx;
          v[k].position.y += dy;
        }
        pen = carriedPen;
        inkRight = carriedInk;
        lineHasGlyph = true;
      } else {
        newLine(static_cast<int>(i));
      }
      lines.back().maxSize = std::max(lines.back().maxSize, size);
    }
    UIVertex* q = v + i * 4;
    if (g.width > 0 && g.height > 0) {
      const float x0 = pen + g.left + ox, x1 = x0 + g.width;
      const float y0 = g.top + oy, y1 = y0 - g.height;
      const float u0 = static_cast<float>(g.atlasX), u1 = u0 + g.width;
      const float t0 = static_cast<float>(g.atlasY), t1 = t0 + g.height;
      q[0] = {Vector3(x0, y0, 0), color, Vector2(u0, t0)};
      q[1] = {Vector3(x1, y0, 0), color, Vector2(u1, t0)};
      q[2] = {Vector3(x1, y1, 0), color, Vector2(u1, t1)};
      q[3] = {Vector3(x0, y1, 0), color, Vector2(u0, t1)};
    } else {
      // No ink: a flat quad over the advance, so spaces still show where they are.
      const float x0 = pen + ox, x1 = pen + g.advance + ox;
      q[0] = {Vector3(x0, oy, 0), color, Vector2()};
      q[1] = {Vector3(x1, oy, 0), color, Vector2()};
      q[2] = {Vector3(x1, oy, 0), color, Vector2()};
      q[3] = {Vector3(x0, oy, 0), color, Vector2()};
    }
    pen += g.advance;
    if (space) {
      lastBreak = static_cast<int>(i) + 1;
      inkAtBreak = inkRight;
      penAtBreak = pen;
      kernAtBreak = 0;
    } else {
      inkRight = pen;
      if (ideograph) {
        lastBreak = static_cast<int>(i) + 1;
        inkAtBreak = inkRight;
        penAtBreak = pen;
        kernAtBreak = 0;
      }
    }
    lineHasGlyph = true;
    previous = cp;
  }
  lines.back().width = inkRight;
  lines.back().endPen = pen;
  place(lines.size() - 1, n);

  // Truncation, then the vertical alignment of the lines that stay.
  const bool cut = truncate && settings.verticalOverflow == VerticalWrapMode::Truncate && boxH > 0;
  size_t kept = 0;
  float blockH = 0, widest = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (cut && blockH + lines[k].height > boxH + 0.5f) break;
    blockH += lines[k].height;
    widest = std::max(widest, lines[k].width);
    kept = k + 1;
  }
  if (out) {
    out->width = widest;
    out->height = blockH;
  }
  const size_t emitted = kept < lines.size() ? static_cast<size_t>(lines[kept].first) : n;
  const float dy = Round(-(boxH - blockH) * (1 - anchor.y));
  if (dy != 0)
    for (size_t q = 0; q < emitted * 4; ++q) v[q].position.y += dy;
  float endX = 0, endY = 0;
  for (size_t k = 0; k < kept; ++k) {
    const LineBuild& line = lines[k];
    LineInfo info;
    info.startCharIdx = line.first;
    info.topY = Round(rectTop + line.baseline + line.ascent) + dy;
    info.height = line.height;
    info.width = line.width;
    lines_.push_back(info);
    endX = line.x + Round(line.endPen);
    endY = line.y + dy;
  }
  verts_.resize((emitted + 1) * 4);
  v = verts_.data();
  for (int k = 0; k < 4; ++k)
    v[emitted * 4 + k] = UIVertex{Vector3(endX, endY, 0), color, Vector2()};
  return true;
}

}  // namespace engine

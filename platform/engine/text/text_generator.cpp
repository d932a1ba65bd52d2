#include "platform/engine/text/text_generator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/engine/text/utf8.h"

namespace engine {

Vector2 TextAnchorPivot(TextAnchor anchor) {
  const int i = static_cast<int>(anchor);
  const int column = i % 3, row = i / 3;
  return {column * 0.5f, 1.0f - row * 0.5f};
}

namespace {

bool IsBreakingSpace(char32_t cp) { return cp == U' ' || cp == U'\t' || cp == 0x3000; }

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
  if (tag == "b") return ++style.bold, true;
  if (tag == "i") return ++style.italic, true;
  if (tag == "/b") return style.bold > 0 ? (--style.bold, true) : false;
  if (tag == "/i") return style.italic > 0 ? (--style.italic, true) : false;
  if (tag == "/size") return style.sizes.empty() ? false : (style.sizes.pop_back(), true);
  if (tag == "/color") return style.colors.empty() ? false : (style.colors.pop_back(), true);
  if (tag == "/material") return style.material > 0 ? (--style.material, true) : false;
  if (tag.starts_with("size=")) {
    float size;
    if (!ParseNumber(Unquote(tag.substr(5)), &size) || !(size > 0)) return false;
    style.sizes.push_back(std::clamp(static_cast<int>(std::lround(size * scale)), 1, 1000));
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
  verts_.clear();
  lines_.clear();
  Font* font = settings.font.get();
  if (!font) return false;

  chars_ = text::DecodeUtf8(utf8);
  const std::u32string& s = chars_;
  const size_t n = s.size();
  const float scale = settings.scaleFactor > 0 ? settings.scaleFactor : 1;
  const int baseSize = std::clamp(static_cast<int>(std::lround(settings.fontSize * scale)), 1, 1000);
  const float maxWidth =
      settings.horizontalOverflow == HorizontalWrapMode::Wrap ? settings.generationExtents.x * scale : 0;
  const Color32 baseColor = ToColor32(settings.color);
  const int baseStyle = static_cast<int>(settings.fontStyle);
  const bool kerning = font->hasKerning();

  verts_.resize((n + 1) * 4);
  UIVertex* v = verts_.data();

  struct LineBuild {
    int first;      // first character
    float width;    // ink width
    float endPen;   // pen at the line's end
    int maxSize;
  };
  std::vector<LineBuild> lines;
  lines.push_back({0, 0, 0, baseSize});

  Style style;
  int size = baseSize;
  Color32 color = baseColor;
  FontStyle fontStyle = settings.fontStyle;
  auto restyle = [&] {
    size = style.sizes.empty() ? baseSize : style.sizes.back();
    color = style.colors.empty() ? baseColor : style.colors.back();
    fontStyle = static_cast<FontStyle>(baseStyle | (style.bold ? 1 : 0) | (style.italic ? 2 : 0));
  };

  float pen = 0;
  float inkRight = 0;       // right edge of the line's last non-space glyph
  int lastBreak = -1;       // first character after the line's last break opportunity
  float inkAtBreak = 0;     // inkRight when lastBreak was set
  bool lineHasGlyph = false;
  char32_t previous = 0;
  size_t tagEnd = 0;  // scan limit for the '<' being examined (linear over the whole text)
  std::string tag;

  auto collapse = [&](size_t i) {
    UIVertex* q = v + i * 4;
    for (int k = 0; k < 4; ++k) q[k] = UIVertex{Vector3(pen, 0, 0), color, Vector2()};
  };
  auto newLine = [&](int first) {
    LineBuild& line = lines.back();
    line.width = inkRight;
    line.endPen = pen;
    lines.push_back({first, 0, 0, size});
    pen = 0;
    inkRight = 0;
    lastBreak = -1;
    lineHasGlyph = false;
    previous = 0;
  };

  for (size_t i = 0; i < n; ++i) {
    const char32_t cp = s[i];
    if (settings.richText && cp == U'<') {
      // The tag runs to the next '>' unless another '<' comes first.
      size_t j = std::max(tagEnd, i + 1);
      while (j < n && s[j] != U'>' && s[j] != U'<') ++j;
      tagEnd = j;
      if (j < n && s[j] == U'>' && j - i <= 256) {
        tag.clear();
        for (size_t k = i + 1; k < j; ++k) text::AppendUtf8(tag, s[k]);
        if (ApplyTag(tag, style, scale, settings.color.a)) {
          for (size_t k = i; k <= j; ++k) collapse(k);
          restyle();
          lines.back().maxSize = std::max(lines.back().maxSize, size);
          i = j;
          continue;
        }
      }
    }
    if (cp == U'\n') {
      collapse(i);
      newLine(static_cast<int>(i) + 1);
      continue;
    }
    if (cp < 0x20 && cp != U'\t') {  // carriage returns and other controls take no room
      collapse(i);
      continue;
    }
    const GlyphInfo& g = font->Glyph(cp == U'\t' ? U' ' : cp, size, fontStyle);
    const bool space = IsBreakingSpace(cp);
    if (kerning && previous) pen += font->Kerning(previous, cp, size);
    if (IsIdeograph(cp) && lineHasGlyph) {
      lastBreak = static_cast<int>(i);
      inkAtBreak = inkRight;
    }
    if (maxWidth > 0 && !space && lineHasGlyph && pen + g.advance > maxWidth + 0.01f) {
      if (lastBreak > lines.back().first && lastBreak < static_cast<int>(i)) {
        // Move the word behind the break opportunity to a new line.
        const float shift = v[lastBreak * 4].position.x;
        const float widthBefore = inkAtBreak;
        for (size_t k = lastBreak * 4; k < i * 4; ++k) v[k].position.x -= shift;
        const float carriedPen = pen - shift;
        const float carriedInk = std::max(0.0f, inkRight - shift);
        pen = v[lastBreak * 4 - 2].position.x;  // right edge of the closed line's last character
        inkRight = widthBefore;
        newLine(lastBreak);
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
      const float x0 = std::round(pen) + g.left, x1 = x0 + g.width;
      const float y0 = static_cast<float>(g.top), y1 = y0 - g.height;
      const float u0 = static_cast<float>(g.atlasX), u1 = u0 + g.width;
      const float t0 = static_cast<float>(g.atlasY), t1 = t0 + g.height;
      q[0] = {Vector3(x0, y0, 0), color, Vector2(u0, t0)};
      q[1] = {Vector3(x1, y0, 0), color, Vector2(u1, t0)};
      q[2] = {Vector3(x1, y1, 0), color, Vector2(u1, t1)};
      q[3] = {Vector3(x0, y1, 0), color, Vector2(u0, t1)};
    } else {
      // No ink: a flat quad over the advance, so spaces still show where they are.
      const float x0 = std::round(pen), x1 = std::round(pen + g.advance);
      q[0] = {Vector3(x0, 0, 0), color, Vector2()};
      q[1] = {Vector3(x1, 0, 0), color, Vector2()};
      q[2] = {Vector3(x1, 0, 0), color, Vector2()};
      q[3] = {Vector3(x0, 0, 0), color, Vector2()};
    }
    pen += g.advance;
    if (space) {
      lastBreak = static_cast<int>(i) + 1;
      inkAtBreak = inkRight;
    } else {
      inkRight = pen;
      if (IsIdeograph(cp)) {
        lastBreak = static_cast<int>(i) + 1;
        inkAtBreak = inkRight;
      }
    }
    lineHasGlyph = true;
    previous = cp;
    lines.back().maxSize = std::max(lines.back().maxSize, size);
  }
  lines.back().width = inkRight;
  lines.back().endPen = pen;

  // Vertical placement: line heights, truncation, alignment.
  const float lineSpacing = settings.lineSpacing;
  const float boxW = settings.generationExtents.x * scale;
  const float boxH = settings.generationExtents.y * scale;
  const bool cut = truncate && settings.verticalOverflow == VerticalWrapMode::Truncate && boxH > 0;
  std::vector<FontLineMetrics> metrics(lines.size());
  size_t kept = 0;
  float blockH = 0, widest = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    metrics[k] = font->LineMetrics(lines[k].maxSize);
    const float h = metrics[k].lineHeight * lineSpacing;
    if (cut && blockH + h > boxH + 0.5f) break;
    blockH += h;
    widest = std::max(widest, lines[k].width);
    kept = k + 1;
  }
  if (out) {
    out->width = widest;
    out->height = blockH;
  }

  const Vector2 pivot = settings.pivot;
  const Vector2 anchor = TextAnchorPivot(settings.textAnchor);
  const float rectLeft = -pivot.x * boxW;
  const float rectTop = (1 - pivot.y) * boxH;
  const float top = rectTop - (boxH - blockH) * (1 - anchor.y);
  float baseline = top;
  float endX = 0, endY = 0;
  for (size_t k = 0; k < kept; ++k) {
    baseline -= k == 0 ? metrics[0].ascent : metrics[k].lineHeight * lineSpacing;
    const float y = std::round(baseline);
    const float x = std::round(rectLeft + (boxW - lines[k].width) * anchor.x);
    const size_t first = static_cast<size_t>(lines[k].first) * 4;
    const size_t last = k + 1 < lines.size() ? static_cast<size_t>(lines[k + 1].first) * 4 : n * 4;
    for (size_t q = first; q < last; ++q) {
      v[q].position.x += x;
      v[q].position.y += y;
    }
    LineInfo info;
    info.startCharIdx = lines[k].first;
    info.topY = std::round(baseline + metrics[k].ascent);
    info.height = metrics[k].lineHeight * lineSpacing;
    info.width = lines[k].width;
    lines_.push_back(info);
    endX = x + std::round(lines[k].endPen);
    endY = y;
  }
  const size_t emitted = kept < lines.size() ? static_cast<size_t>(lines[kept].first) : n;
  verts_.resize((emitted + 1) * 4);
  v = verts_.data();
  for (int k = 0; k < 4; ++k) v[emitted * 4 + k] = UIVertex{Vector3(endX, endY, 0), color, Vector2()};
  return true;
}

}  // namespace engine

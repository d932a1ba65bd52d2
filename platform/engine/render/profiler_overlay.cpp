/*
 * Keeps a ring of recent frame times and draws it as a panel with a title, a graph, one bar per
 * phase and a line of totals. Record stores a frame's figures whether or not the panel is shown,
 * so the graph already has its history when it is switched on. Draw only reads that state, and
 * works out the mean, the slowest frame and the graph's scale anew each time. The phase bars and
 * totals describe the last recorded frame only.
 */
#include "platform/engine/render/profiler_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "platform/engine/text/font.h"

namespace engine {

namespace {

constexpr double kFrame60 = 1000.0 / 60.0;
constexpr int kTextSize = 11;
constexpr int kRowHeight = 13;
constexpr int kBarsTop = ProfilerOverlay::kGraphTop + ProfilerOverlay::kGraphHeight + 8;
constexpr int kLabelWidth = 56;

const Color32 kPanel{16, 16, 24, 200};
const Color32 kText{235, 235, 235, 255};
const Color32 kDim{150, 150, 160, 255};
const Color32 kGood{90, 200, 90, 255};
const Color32 kSlow{230, 200, 60, 255};
const Color32 kBad{230, 70, 60, 255};
const Color32 kPhaseColours[FrameTimings::kCount] = {
    {120, 170, 250, 255}, {200, 140, 250, 255}, {90, 200, 160, 255},
    {250, 160, 90, 255},  {240, 110, 170, 255}, {110, 210, 230, 255},
    {250, 220, 110, 255}, {170, 170, 170, 255}, {120, 120, 130, 255}};

void Blend(Framebuffer& target, int x, int y, Color32 c) {
  // The row is written directly, so the bounds check must come first; glyphs may reach past the
  // screen's edge.
  if (!target.Contains(x, y)) return;
  Color32* row = target.Row(y);
  row[x] = BlendOver(row[x], c);
}

void Fill(Framebuffer& target, int x, int y, int w, int h, Color32 c) {
  target.FillRect(x, y, w, h, c);
}

// ASCII text with its baseline at y, in the built-in font; nothing without one.
void DrawText(Framebuffer& target, int x, int y, std::string_view text, Color32 colour) {
  static const std::shared_ptr<Font> font = Font::Default();
  if (!font) return;
  float pen = static_cast<float>(x);
  for (char ch : text) {
    // Going through unsigned char keeps a byte above 127 from turning negative, and so into a huge
    // code point, where char is signed.
    const GlyphInfo& g = font->Glyph(static_cast<unsigned char>(ch), kTextSize, FontStyle::Normal);
    const int left = static_cast<int>(std::lround(pen)) + g.left;
    const int top = y - g.top;
    for (int gy = 0; gy < g.height; ++gy) {
      for (int gx = 0; gx < g.width; ++gx) {
        const uint8_t a = font->AtlasAt(g.atlasX + gx, g.atlasY + gy);
        if (!a) continue;
        Color32 c = colour;
        c.a = static_cast<uint8_t>(a * colour.a / 255);
        Blend(target, left + gx, top + gy, c);
      }
    }
    pen += g.advance;
  }
}

Color32 FrameColour(double ms) {
  // The limits are inclusive: up to about 16.7 ms is green, up to about 33.3 ms yellow, and 40 ms
  // is red.
  return ms <= kFrame60 ? kGood : ms <= 2 * kFrame60 ? kSlow : kBad;
}

}  // namespace

int ProfilerOverlay::Height() {
  // Measured from kTop down: the title and graph, a row per phase, one more row for the totals and
  // 6 pixels of padding.
  return kBarsTop - kTop + FrameTimings::kCount * kRowHeight + kRowHeight + 6;
}

void ProfilerOverlay::Record(double frameMs, const FrameTimings& timings, double luaKB,
                             size_t objects) {
  frames_[next_] = frameMs;
  // next_ is the slot to write next, and once the ring is full also the oldest entry: after 241
  // frames slot 0 holds the newest and next_ is 1.
  next_ = (next_ + 1) % kHistory;
  count_ = std::min<size_t>(count_ + 1, kHistory);
  last_ = timings;
  luaKB_ = luaKB;
  objects_ = objects;
}

double ProfilerOverlay::GraphScaleMs() const {
  double slowest = 0;
  for (size_t i = 0; i < count_; ++i) slowest = std::max(slowest, frames_[i]);
  // A slowest frame of 20 ms is 1.2 frames, rounded up to 2, so the scale is 33.3 ms. With no
  // history the floor of one frame keeps the scale above zero for the divisions in Draw.
  return std::max(1.0, std::ceil(slowest / kFrame60)) * kFrame60;
}

void ProfilerOverlay::Draw(Framebuffer& target) const {
  if (!visible_) return;
  Fill(target, kLeft, kTop, kWidth, Height(), kPanel);
  const int x0 = kLeft + 8;
  char line[128];

  // Title: the last frame and the history's mean and slowest.
  double sum = 0, slowest = 0;
  for (size_t i = 0; i < count_; ++i) {
    sum += frames_[i];
    slowest = std::max(slowest, frames_[i]);
  }
  // Adding kHistory before subtracting one keeps the unsigned index from wrapping below zero when
  // next_ is 0.
  const double lastMs = count_ ? frames_[(next_ + kHistory - 1) % kHistory] : 0;
  std::snprintf(line, sizeof line, "frame %.2f ms  mean %.2f  max %.2f", lastMs,
                count_ ? sum / static_cast<double>(count_) : 0.0, slowest);
  DrawText(target, x0, kTop + 14, line, kText);

  // The graph: one column per frame, oldest on the left, and a line at a 60 Hz frame.
  const double scale = GraphScaleMs();
  const int bottom = kGraphTop + kGraphHeight;
  Fill(target, x0, kGraphTop, kHistory, kGraphHeight, Color32{0, 0, 0, 120});
  // Until the ring is full the oldest frame is in slot 0; afterwards it is at next_.
  const size_t first = count_ < static_cast<size_t>(kHistory) ? 0 : next_;
  const int start = kHistory - static_cast<int>(count_);  // a short history sits on the right
  for (size_t i = 0; i < count_; ++i) {
    const double ms = frames_[(first + i) % kHistory];
    // Each frame gets at least one pixel, so a very short one still shows. At a scale of 33.3 ms,
    // a 16.7 ms frame is 32 of the 64 pixels high.
    const int h =
        std::clamp(static_cast<int>(std::lround(ms / scale * kGraphHeight)), 1, kGraphHeight);
    Fill(target, x0 + start + static_cast<int>(i), bottom - h, 1, h, FrameColour(ms));
  }
  const int line60 = bottom - static_cast<int>(std::lround(kFrame60 / scale * kGraphHeight));
  // Two pixels in every four are filled, which makes the line dashed.
  for (int x = 0; x < kHistory; x += 4) Fill(target, x0 + x, line60, 2, 1, kDim);
  std::snprintf(line, sizeof line, "%.0f ms", scale);
  DrawText(target, x0 + kHistory - 34, kGraphTop + 10, line, kDim);

  // Where the last frame went, per phase, against the frame's own time.
  const double total = std::max(last_.total, 1e-6);
  for (int p = 0; p < FrameTimings::kCount; ++p) {
    const int y = kBarsTop + p * kRowHeight;
    DrawText(target, x0, y + kRowHeight - 3, FrameTimings::PartName(p), kDim);
    // What is left between the label and the figure is 240 - 56 - 44 = 140 pixels, so a phase that
    // took half the frame gets a bar of 70.
    const int room = kHistory - kLabelWidth - 44;
    const int w = static_cast<int>(std::lround(std::min(1.0, last_.ms[p] / total) * room));
    if (w > 0) Fill(target, x0 + kLabelWidth, y + 3, w, kRowHeight - 5, kPhaseColours[p]);
    std::snprintf(line, sizeof line, "%.2f", last_.ms[p]);
    DrawText(target, x0 + kLabelWidth + room + 6, y + kRowHeight - 3, line, kText);
  }

  const int y = kBarsTop + FrameTimings::kCount * kRowHeight + kRowHeight - 1;
  std::snprintf(line, sizeof line, "Lua %.0f KB   objects %zu", luaKB_, objects_);
  DrawText(target, x0, y, line, kText);
}

}  // namespace engine

#include "platform/engine/graphics/raster.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

float Edge(const RasterVertex& a, const RasterVertex& b, float px, float py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// With the corners ordered so the area is positive (y down), the top edges run right and the
// left edges run up.
bool TopLeft(const RasterVertex& a, const RasterVertex& b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return (dy == 0 && dx > 0) || dy < 0;
}

// Narrows [*from, *to] to the columns whose pixel centres may lie on the inner side of edge
// a->b in the row at py, with two columns to spare each way for rounding: the pixels left are
// still tested exactly, so the span only saves the tests of pixels that cannot pass.
void ClipSpan(const RasterVertex& a, const RasterVertex& b, float py, int* from, int* to) {
  const double dy = static_cast<double>(b.y) - a.y;
  const double k = (static_cast<double>(b.x) - a.x) * (static_cast<double>(py) - a.y);
  if (dy == 0) {
    if (k < 0) *to = *from - 1;
    return;
  }
  // The edge function k - dy * (px - a.x) changes sign at px = a.x + k / dy (px = x + 0.5).
  const double cross = a.x + k / dy - 0.5;
  if (std::isnan(cross)) return;
  if (dy > 0)
    *to = static_cast<int>(std::clamp(std::floor(cross) + 2, static_cast<double>(*from - 1),
                                      static_cast<double>(*to)));
  else
    *from = static_cast<int>(
        std::clamp(std::ceil(cross) - 2, static_cast<double>(*from), static_cast<double>(*to + 1)));
}

// Rounds half up; the value is clamped to [0, 1] first, so this is lround without its call.
uint8_t Byte(float v) {
  return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

void DrawTriangle(Framebuffer& target, const RasterVertex& a, const RasterVertex& b0,
                  const RasterVertex& c0, const Texture2D* texture, RasterMode mode) {
  if (mode != RasterMode::Flat && (!texture || texture->width() <= 0 || texture->height() <= 0))
    return;
  const RasterVertex* b = &b0;
  const RasterVertex* c = &c0;
  float area = Edge(a, *b, c->x, c->y);
  if (area == 0 || !std::isfinite(area)) return;
  if (area < 0) {
    std::swap(b, c);
    area = -area;
  }
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b->x, c->x}))));
  const int x1 =
      std::min(target.width() - 1, static_cast<int>(std::ceil(std::max({a.x, b->x, c->x}))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b->y, c->y}))));
  const int y1 =
      std::min(target.height() - 1, static_cast<int>(std::ceil(std::max({a.y, b->y, c->y}))));
  if (x0 > x1 || y0 > y1) return;
  const bool tlA = TopLeft(*b, *c), tlB = TopLeft(*c, a), tlC = TopLeft(a, *b);
  const float inv = 1.0f / area;
  const int tw = texture ? texture->width() : 0, th = texture ? texture->height() : 0;
  const Color32* texels = texture ? texture->pixels().data() : nullptr;
  for (int y = y0; y <= y1; ++y) {
    // Rows are cleared lazily: only rows the triangle may touch are filled.
    Color32* row = target.Row(y);
    const float py = y + 0.5f;
    int from = x0, to = x1;
    ClipSpan(a, *b, py, &from, &to);
    ClipSpan(*b, *c, py, &from, &to);
    ClipSpan(*c, a, py, &from, &to);
    for (int x = from; x <= to; ++x) {
      const float px = x + 0.5f;
      const float wa = Edge(*b, *c, px, py), wb = Edge(*c, a, px, py), wc = Edge(a, *b, px, py);
      if (wa < 0 || wb < 0 || wc < 0) continue;
      if ((wa == 0 && !tlA) || (wb == 0 && !tlB) || (wc == 0 && !tlC)) continue;
      const float la = wa * inv, lb = wb * inv, lc = wc * inv;
      const float r = a.color.r * la + b->color.r * lb + c->color.r * lc;
      const float g = a.color.g * la + b->color.g * lb + c->color.g * lc;
      const float bl = a.color.b * la + b->color.b * lb + c->color.b * lc;
      const float al = a.color.a * la + b->color.a * lb + c->color.a * lc;
      Color32 src;
      if (mode == RasterMode::Flat) {
        src = {Byte(r), Byte(g), Byte(bl), Byte(al)};
      } else {
        const float u = a.u * la + b->u * lb + c->u * lc;
        const float v = a.v * la + b->v * lb + c->v * lc;
        const int tx = std::clamp(static_cast<int>(std::floor(u)), 0, tw - 1);
        const int ty = std::clamp(static_cast<int>(std::floor(v)), 0, th - 1);
        const Color32 t = texels[static_cast<size_t>(ty) * tw + tx];
        if (mode == RasterMode::Textured)
          src = {Byte(t.r / 255.0f * r), Byte(t.g / 255.0f * g), Byte(t.b / 255.0f * bl),
                 Byte(t.a / 255.0f * al)};
        else
          src = {Byte(r), Byte(g), Byte(bl), Byte(t.a / 255.0f * al)};
      }
      row[x] = BlendOver(row[x], src);
    }
  }
}

}  // namespace engine

/*
 * Draws into a grid of RGBA pixels while putting off whole-row fills: a clear or an opaque
 * full-width fill only notes a colour and a flag for each row. Writers that touch part of a row
 * get it through Row, which first writes the noted colour out, while GetPixel and ToImage read the
 * note and leave storage alone. Storage of a pending row holds unwritten or stale data, so its
 * flag has to be checked before its pixels are used.
 */
#include "platform/engine/graphics/framebuffer.h"

#include <algorithm>

namespace engine {
namespace {

// Rounded x * y / 255 for bytes.
inline uint32_t MulDiv255(uint32_t x, uint32_t y) {
  // Gives the rounded quotient without a division: 255 * 128 makes t = 32768, and (32768 + 128) >>
  // 8 is 128.
  uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace

Color32 BlendOver(Color32 dst, Color32 src) {
  if (src.a == 255) return src;
  if (src.a == 0) return dst;
  const uint32_t sa = src.a;
  // With source alpha 128 over an opaque destination, da is 127 and oa is 255, so channels 200
  // over 100 mix to 150. The early returns leave sa in 1..254, so oa is never zero as a divisor.
  const uint32_t da = MulDiv255(dst.a, 255 - sa);  // destination's share after the source
  const uint32_t oa = sa + da;
  auto mix = [&](uint8_t s, uint8_t d) {
    return static_cast<uint8_t>((s * sa + d * da + oa / 2) / oa);
  };
  return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), static_cast<uint8_t>(oa)};
}

Framebuffer::Framebuffer(int width, int height) {
  Resize(width, height);
}

void Framebuffer::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  pixels_.clear();
  pixels_.resize(static_cast<size_t>(width_) * height_);
  // Marking every row pending is what keeps the unwritten elements of pixels_ from being read.
  rowPending_.assign(static_cast<size_t>(height_), 1);
  rowColor_.assign(static_cast<size_t>(height_), clearColor);
  clean_ = true;
  clearedTo_ = clearColor;
}

void Framebuffer::Clear(Color32 color) {
  if (clean_ && clearedTo_ == color) return;
  std::fill(rowPending_.begin(), rowPending_.end(), 1);
  std::fill(rowColor_.begin(), rowColor_.end(), color);
  clean_ = true;
  clearedTo_ = color;
}

void Framebuffer::FillRow(int y) const {
  // Callable on a const surface because each pixel still reads as the same colour; only the place
  // it is read from changes.
  Color32* p = pixels_.data() + static_cast<size_t>(y) * width_;
  std::fill(p, p + width_, rowColor_[static_cast<size_t>(y)]);
  rowPending_[static_cast<size_t>(y)] = 0;
}

void Framebuffer::FillAllRows() const {
  for (int y = 0; y < height_; ++y)
    if (rowPending_[static_cast<size_t>(y)]) FillRow(y);
}

std::span<const Color32> Framebuffer::pixels() const {
  FillAllRows();
  return {pixels_.data(), pixels_.size()};
}

std::span<Color32> Framebuffer::pixels() {
  FillAllRows();
  clean_ = false;  // the caller may write through the span
  return {pixels_.data(), pixels_.size()};
}

Color32 Framebuffer::GetPixel(int x, int y) const {
  if (!Contains(x, y)) return Color32{};
  if (rowPending_[static_cast<size_t>(y)]) return rowColor_[static_cast<size_t>(y)];
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Framebuffer::SetPixel(int x, int y, Color32 color) {
  // Row fills a pending row first, so the neighbours of this pixel keep the cleared colour.
  if (Contains(x, y)) Row(y)[x] = color;
}

void Framebuffer::FillRect(int x, int y, int width, int height, Color32 color) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // The sum is taken in 64 bits because x + width can exceed an int. On a surface 10 wide, x = -5
  // with width 20 clips to columns 0 up to 10.
  const int x1 = std::min<long long>(static_cast<long long>(x) + width, width_);
  const int y1 = std::min<long long>(static_cast<long long>(y) + height, height_);
  // A rectangle wholly off one side leaves x1 < x0 (or y1 < y0): nothing to fill.
  if (x0 >= x1 || y0 >= y1) return;
  if (color.a == 255 && x0 == 0 && x1 == width_) {
    // An opaque fill of whole rows replaces them: they wait for a draw like cleared rows.
    std::fill(rowPending_.begin() + y0, rowPending_.begin() + y1, 1);
    std::fill(rowColor_.begin() + y0, rowColor_.begin() + y1, color);
    // Row is not called on this path, so the flag is dropped here; otherwise a later Clear to the
    // old colour would return early and leave this fill visible.
    clean_ = false;
    return;
  }
  for (int row = y0; row < y1; ++row) {
    Color32* p = Row(row);
    if (color.a == 255) {
      // Opaque: nothing of the old pixels shows through.
      std::fill(p + x0, p + x1, color);
    } else {
      for (int col = x0; col < x1; ++col) p[col] = BlendOver(p[col], color);
    }
  }
}

void Framebuffer::Blit(const Image& image, int x, int y) {
  if (image.empty() || (image.channels != 3 && image.channels != 4)) return;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min<long long>(static_cast<long long>(x) + image.width, width_);
  const int y1 = std::min<long long>(static_cast<long long>(y) + image.height, height_);
  // A rectangle wholly off one side leaves x1 < x0 (or y1 < y0): nothing to fill.
  if (x0 >= x1 || y0 >= y1) return;
  for (int row = y0; row < y1; ++row) {
    Color32* dst = Row(row);
    for (int col = x0; col < x1; ++col) {
      // Subtracting the origin skips the clipped part of the image: with x = -3, surface column 0
      // reads image column 3.
      const uint8_t* s = image.Pixel(col - x, row - y);
      Color32 src(s[0], s[1], s[2], image.channels == 4 ? s[3] : 255);
      dst[col] = BlendOver(dst[col], src);
    }
  }
}

Image Framebuffer::ToImage(bool withAlpha) const {
  Image image;
  image.width = width_;
  image.height = height_;
  image.channels = withAlpha ? 4 : 3;
  image.pixels.resize(pixels_.size() * image.channels);
  uint8_t* out = image.pixels.data();
  for (int y = 0; y < height_; ++y) {
    // Pending rows are copied out from their noted colour, so taking an image writes nothing to
    // the surface.
    const bool pending = rowPending_[static_cast<size_t>(y)];
    const Color32 fill = rowColor_[static_cast<size_t>(y)];
    const Color32* row = pixels_.data() + static_cast<size_t>(y) * width_;
    for (int x = 0; x < width_; ++x) {
      const Color32 c = pending ? fill : row[x];
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
      if (withAlpha) *out++ = c.a;
    }
  }
  return image;
}

}  // namespace engine

/*
 * Holds a texture's pixels and moves them between callers, the framebuffer and image files.
 * Storage runs bottom row first while the framebuffer and images run top row first, so ReadPixels,
 * LoadImage and ToImage each flip the rows. SetPixel, SetPixels32 and ReadPixels force alpha to
 * 255 for RGB24. They do not change appliedVersion_, so a caching renderer learns of their writes
 * through Apply; LoadImage raises the version itself.
 */
#include "platform/engine/graphics/texture2d.h"

#include <algorithm>
#include <string>

#include "platform/engine/base/log.h"
#include "platform/engine/graphics/screen.h"

namespace engine {
namespace {

Color32 Opaque(Color32 c) {
  return {c.r, c.g, c.b, 255};
}

}  // namespace

// Sizes below 1 become 1, so there is at least one pixel and the clamp ranges in GetPixel stay
// valid. pixels_ is declared after width_ and height_, so it can be sized from them.
Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      format_(format),
      mipmaps_(mipChain),
      pixels_(static_cast<size_t>(width_) * height_,
              format == TextureFormat::RGB24 ? Color32(0, 0, 0, 255) : Color32()) {}

// Halves the longer side, rounding down, until it reaches 1: 256 x 64 gives 9 levels, and 5 x 3
// gives 3 (5, 2, 1).
int Texture2D::mipmapCount() const {
  if (!mipmaps_) return 1;
  int count = 1;
  for (int size = std::max(width_, height_); size > 1; size /= 2) ++count;
  return count;
}

Color Texture2D::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  return ToColor(pixels_[Index(x, y)]);
}

void Texture2D::SetPixel(int x, int y, Color color) {
  // Ignored, not clamped as in GetPixel, so a stray write does not change an edge pixel.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Color32 c = ToColor32(color);
  pixels_[Index(x, y)] = format_ == TextureFormat::RGB24 ? Opaque(c) : c;
}

bool Texture2D::SetPixels32(std::span<const Color32> pixels) {
  if (pixels.size() != pixels_.size()) return false;
  if (format_ == TextureFormat::RGB24) {
    std::transform(pixels.begin(), pixels.end(), pixels_.begin(), Opaque);
  } else {
    std::copy(pixels.begin(), pixels.end(), pixels_.begin());
  }
  return true;
}

void Texture2D::ReadPixels(const Framebuffer& source, int x, int y, int w, int h, int destX,
                           int destY) {
  // Summed in 64 bits, so a large w or h cannot wrap round and pass the test. A failed test only
  // logs; the copy goes on with whatever overlaps.
  if (x < 0 || y < 0 || static_cast<long long>(x) + w > source.width() ||
      static_cast<long long>(y) + h > source.height()) {
    Log::Error("ReadPixels: rectangle (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
               std::to_string(w) + ", " + std::to_string(h) + ") is outside the " +
               std::to_string(source.width()) + "x" + std::to_string(source.height()) + " source");
  }
  if (destX < 0 || destY < 0 || static_cast<long long>(destX) + w > width_ ||
      static_cast<long long>(destY) + h > height_) {
    Log::Error("ReadPixels: destination (" + std::to_string(destX) + ", " + std::to_string(destY) +
               ") with size " + std::to_string(w) + "x" + std::to_string(h) + " does not fit the " +
               std::to_string(width_) + "x" + std::to_string(height_) + " texture");
  }
  for (int row = 0; row < h; ++row) {
    const int sy = y + row, ty = destY + row;
    if (sy < 0 || sy >= source.height() || ty < 0 || ty >= height_) continue;
    // In a source 100 rows high, sy = 0 reads row 99 and sy = 99 reads row 0.
    const int fbRow = source.height() - 1 - sy;  // framebuffer rows run top-down
    for (int col = 0; col < w; ++col) {
      const int sx = x + col, tx = destX + col;
      // Skipped columns still count, so the rest keeps its place: with x = -2 and w = 5, columns 0
      // and 1 are dropped and column 2 lands at destX + 2.
      if (sx < 0 || sx >= source.width() || tx < 0 || tx >= width_) continue;
      Color32 c = source.GetPixel(sx, fbRow);
      pixels_[Index(tx, ty)] = format_ == TextureFormat::RGB24 ? Opaque(c) : c;
    }
  }
}

void Texture2D::ReadPixels(int x, int y, int w, int h, int destX, int destY) {
  ReadPixels(Screen::framebuffer(), x, y, w, h, destX, destY);
}

void Texture2D::Apply(bool /*updateMipmaps*/) {
  // Pixels are already written in place and no smaller levels are stored, so only the version has
  // to change.
  ++appliedVersion_;
}

bool Texture2D::LoadImage(std::span<const uint8_t> bytes, std::string* why) {
  const ImageFileFormat kind = DetectImageFormat(bytes);
  Image image;
  // Decodes into a local image, so no member has changed if this fails.
  if (!DecodeImage(bytes, image, 4, nullptr, why)) return false;
  width_ = image.width;
  height_ = image.height;
  format_ = kind == ImageFileFormat::Jpeg ? TextureFormat::RGB24 : TextureFormat::RGBA32;
  // Must follow the new width_ and height_, which Index also uses in the loop below.
  pixels_.resize(static_cast<size_t>(width_) * height_);
  for (int row = 0; row < height_; ++row) {
    const int ty = height_ - 1 - row;
    for (int col = 0; col < width_; ++col) {
      const uint8_t* p = image.Pixel(col, row);
      pixels_[Index(col, ty)] = Color32(p[0], p[1], p[2], p[3]);
    }
  }
  ++appliedVersion_;  // loading uploads at once, as the engine does
  return true;
}

Image Texture2D::ToImage() const {
  Image image;
  image.width = width_;
  image.height = height_;
  image.channels = format_ == TextureFormat::RGB24 ? 3 : 4;
  image.pixels.resize(static_cast<size_t>(width_) * height_ * image.channels);
  uint8_t* out = image.pixels.data();
  // Starting from the highest row lets out simply advance while the image fills from the top.
  // Without alpha a pixel takes 3 bytes, so a 2 x 2 RGB24 texture gives 12 bytes and an RGBA32 one
  // 16.
  for (int row = height_ - 1; row >= 0; --row) {
    for (int col = 0; col < width_; ++col) {
      const Color32& c = pixels_[Index(col, row)];
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
      if (image.channels == 4) *out++ = c.a;
    }
  }
  return image;
}

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
  return EncodePNG(ToImage());
}

std::vector<uint8_t> Texture2D::EncodeToJPG(int quality) const {
  return EncodeJPG(ToImage(), quality);
}

}  // namespace engine

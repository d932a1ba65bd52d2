// PNG and JPEG in memory: decoding for textures, encoding for screenshots.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

// 8-bit pixels, rows from top to bottom as image files store them; `channels` is 3 (RGB) or
// 4 (RGBA).
struct Image {
  int width = 0;
  int height = 0;
  int channels = 4;
  std::vector<uint8_t> pixels;  // width * height * channels

  bool empty() const { return width <= 0 || height <= 0; }
  const uint8_t* Pixel(int x, int y) const {
    return pixels.data() + (static_cast<size_t>(y) * width + x) * channels;
  }
};

enum class ImageFileFormat { Unknown, Png, Jpeg };

// Sniffs the signature only.
ImageFileFormat DetectImageFormat(std::span<const uint8_t> bytes);

// The largest width or height a texture may have (a setting; 8192 unless set): a small image
// file can declare dimensions whose pixels need gigabytes. At least 1.
int MaxTextureSize();
void SetMaxTextureSize(int size);
// Empty when a width x height texture is within the limit; else the reason.
std::string TextureSizeError(long long width, long long height);

// Decodes PNG or JPEG into `out` with `channels` (3 or 4) per pixel; false, with `out` untouched,
// when the bytes are no image this can read or the image is larger than MaxTextureSize() (its
// header is read first, so nothing is allocated for it); *why, when given, says which.
// `fileChannels`, when given, receives the channel count the file itself stores (1 to 4).
bool DecodeImage(std::span<const uint8_t> bytes, Image& out, int channels = 4,
                 int* fileChannels = nullptr, std::string* why = nullptr);

// Empty on failure (an empty image or a bad channel count).
std::vector<uint8_t> EncodePNG(const Image& image);
// Alpha is dropped; quality is clamped to 1..100.
std::vector<uint8_t> EncodeJPG(const Image& image, int quality = 75);

}  // namespace engine

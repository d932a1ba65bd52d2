// A texture in memory: what screen capture copies the screen into and what image loading
// produces. Pixels are stored the engine's way, rows from the bottom up: GetPixels32()[0] is the
// bottom-left pixel. An RGB24 texture has no alpha: its pixels always read back opaque.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/engine/base/color.h"
#include "platform/engine/core/object.h"
#include "platform/engine/graphics/framebuffer.h"
#include "platform/engine/graphics/image_codec.h"

namespace engine {

// The engine's format numbers for the formats we hold.
enum class TextureFormat : int { RGB24 = 3, RGBA32 = 4 };

class Texture2D : public Object {
 public:
  // Starts transparent black (opaque black for RGB24).
  Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32,
            bool mipChain = true);
  std::string_view TypeName() const override { return "Texture2D"; }

  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  bool mipmaps() const { return mipmaps_; }
  int mipmapCount() const;

  // (x, y) from the bottom-left; outside the texture the coordinates clamp to the edge.
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color color);
  std::vector<Color32> GetPixels32() const { return pixels_; }
  // The same without a copy, for renderers that sample the texture every frame.
  const std::vector<Color32>& pixels() const { return pixels_; }
  // False (texture unchanged) unless `pixels` holds exactly width * height entries.
  bool SetPixels32(std::span<const Color32> pixels);

  // Copies the rectangle (x, y, w, h) of `source`, given in screen coordinates with the origin
  // at the bottom-left, into this texture with its bottom-left corner at (destX, destY). Parts
  // outside either surface are skipped with an error in the log, as the engine reports them.
  void ReadPixels(const Framebuffer& source, int x, int y, int w, int h, int destX, int destY);
  // The same from the screen's framebuffer.
  void ReadPixels(int x, int y, int w, int h, int destX, int destY);

  // Marks the pixels as final for this frame; a renderer that caches the texture reloads it when
  // the version changes.
  void Apply(bool updateMipmaps = true);
  uint64_t appliedVersion() const { return appliedVersion_; }

  // Replaces size and contents with a PNG or JPEG; a PNG gives RGBA32, a JPEG RGB24. False, with
  // the texture unchanged, on bad data.
  // False, the texture unchanged, for bytes that are no image or one past MaxTextureSize();
  // *why, when given, says which.
  bool LoadImage(std::span<const uint8_t> bytes, std::string* why = nullptr);

  // Top row first, as image files are; RGB for RGB24, RGBA for RGBA32.
  Image ToImage() const;
  std::vector<uint8_t> EncodeToPNG() const;
  std::vector<uint8_t> EncodeToJPG(int quality = 75) const;

 private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }

  int width_;
  int height_;
  TextureFormat format_;
  bool mipmaps_;
  uint64_t appliedVersion_ = 0;
  std::vector<Color32> pixels_;
};

}  // namespace engine

/*
 * Turns downloaded bytes into pixels and pixels into a Texture2D, in two steps so that the costly
 * decoding needs no engine object.
 */
#include "platform/engine/web/texture_download.h"

#include <span>
#include <vector>

namespace engine {

bool DecodeTexture(const std::string& data, DecodedTexture* out, std::string* error) {
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  // Detected from the encoded bytes, because the decoded image has four channels either way and no
  // longer shows that a JPEG carries no alpha.
  ImageFileFormat kind = DetectImageFormat(bytes);
  if (std::string why; !DecodeImage(bytes, out->image, 4, nullptr, &why)) {
    *error = "Failed to decode texture data (" + std::to_string(data.size()) + " bytes): " + why;
    return false;
  }
  out->format = kind == ImageFileFormat::Jpeg ? TextureFormat::RGB24 : TextureFormat::RGBA32;
  return true;
}

// Texture rows run bottom-up; decoded images top-down.
std::shared_ptr<Texture2D> MakeTexture(const DecodedTexture& decoded) {
  const Image& image = decoded.image;
  auto texture = std::make_shared<Texture2D>(image.width, image.height, decoded.format, false);
  // Widened before multiplying, so the product is not computed in int.
  std::vector<Color32> pixels(static_cast<size_t>(image.width) * image.height);
  for (int row = 0; row < image.height; ++row) {
    // Flips vertically: at height 4, image row 0 lands in texture row 3.
    Color32* out = pixels.data() + static_cast<size_t>(image.height - 1 - row) * image.width;
    for (int col = 0; col < image.width; ++col) {
      const uint8_t* p = image.Pixel(col, row);
      out[col] = Color32(p[0], p[1], p[2], p[3]);
    }
  }
  texture->SetPixels32(pixels);
  texture->Apply(false);
  return texture;
}

}  // namespace engine

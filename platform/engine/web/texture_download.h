// A downloaded texture: its pixels decoded on a worker, the Texture2D made from them on the main
// thread (it is an engine object).
#pragma once

#include <memory>
#include <string>

#include "platform/engine/graphics/image_codec.h"
#include "platform/engine/graphics/texture2d.h"

namespace engine {

// Pixels decoded on a worker; the Texture2D itself is an engine object and is made on the main
// thread.
struct DecodedTexture {
  Image image;
  TextureFormat format = TextureFormat::RGBA32;
};

// False with *error set when the bytes are no image the codec reads.
bool DecodeTexture(const std::string& data, DecodedTexture* out, std::string* error);
// The texture of the decoded pixels (main thread).
std::shared_ptr<Texture2D> MakeTexture(const DecodedTexture& decoded);

}  // namespace engine

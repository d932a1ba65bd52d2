/*
 * Converts between PNG or JPEG bytes and raw 8-bit images in memory, with stb handling the formats
 * and zlib compressing PNG data. Decoding runs its cheap checks first: arguments, signature, then
 * the header's dimensions against the shared size limit, and only then the pixels. Encoding checks
 * the image's shape, then gathers stb's output in a vector that is emptied if the writer fails, so
 * an empty result means failure.
 */
#include "platform/engine/graphics/image_codec.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

namespace engine {
namespace {
// stb's own deflate is small but weak: a flat-coloured 1280x720 frame came out about half again
// as large as zlib's default level makes it, and slower. stb keeps choosing each row's filter.
unsigned char* ZlibCompress(unsigned char* data, int length, int* outLength, int /*quality*/) {
  // compressBound gives the worst case for this length, so incompressible data still fits.
  // compress2 takes size as the capacity and replaces it with the length actually used.
  uLongf size = compressBound(static_cast<uLong>(length));
  auto* out = static_cast<unsigned char*>(std::malloc(size));  // stb frees it with free()
  if (!out) return nullptr;
  if (compress2(out, &size, data, static_cast<uLong>(length), Z_DEFAULT_COMPRESSION) != Z_OK) {
    std::free(out);
    // stb takes null as a failed compression and makes the PNG write fail in turn.
    return nullptr;
  }
  *outLength = static_cast<int>(size);
  return out;
}
}  // namespace
}  // namespace engine

// The stb implementations live here with internal linkage, so no other part of the program can
// collide with them; everything else goes through this file's functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STBIW_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
// Must come before the include, which otherwise picks its own deflate. The name is qualified
// because stb's code is expanded outside the engine namespace.
#define STBIW_ZLIB_COMPRESS engine::ZlibCompress
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine {
namespace {

// stb may hand over its output in several pieces, so each one is added after the last; context is
// the vector the encoder passed in.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// stb is given dimensions but no buffer length, so the size must match them exactly: a 2x2 RGBA
// image needs 16 bytes.
bool Valid(const Image& image) {
  return !image.empty() && (image.channels == 3 || image.channels == 4) &&
         image.pixels.size() == static_cast<size_t>(image.width) * image.height * image.channels;
}

}  // namespace

ImageFileFormat DetectImageFormat(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return ImageFileFormat::Png;
  if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
    return ImageFileFormat::Jpeg;
  return ImageFileFormat::Unknown;
}

namespace {
std::atomic<int> gMaxTextureSize{8192};
}  // namespace

int MaxTextureSize() {
  // Relaxed order is enough because the number stands alone and no other data is published through
  // it.
  return gMaxTextureSize.load(std::memory_order_relaxed);
}

void SetMaxTextureSize(int size) {
  gMaxTextureSize.store(std::max(size, 1), std::memory_order_relaxed);
}

std::string TextureSizeError(long long width, long long height) {
  // Read once, so that the test and the message agree even if another thread changes the setting
  // in between.
  const int limit = MaxTextureSize();
  if (width <= limit && height <= limit) return {};
  return "the image is " + std::to_string(width) + "x" + std::to_string(height) +
         ", larger than the texture size limit of " + std::to_string(limit);
}

bool DecodeImage(std::span<const uint8_t> bytes, Image& out, int channels, int* fileChannels,
                 std::string* why) {
  auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (channels != 3 && channels != 4) return fail("unsupported channel count");
  // stb takes the length as an int, so larger buffers are turned away before the casts below.
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX))
    return fail("not a PNG or JPEG image");
  if (DetectImageFormat(bytes) == ImageFileFormat::Unknown) return fail("not a PNG or JPEG image");
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n))
    return fail("not a readable PNG or JPEG image");
  // The dimensions come from the header alone, so with a limit of 8192 a file declaring 20000x100
  // is refused before its pixels are decoded.
  if (std::string e = TextureSizeError(w, h); !e.empty()) {
    if (why) *why = std::move(e);
    return false;
  }
  // stb converts the pixels to the requested channel count, while n still reports what the file
  // stores: an RGB file decoded with channels = 4 gives n = 3.
  stbi_uc* data =
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, channels);
  if (!data) return fail("not a readable PNG or JPEG image");
  Image image;
  image.width = w;
  image.height = h;
  image.channels = channels;
  image.pixels.assign(data, data + static_cast<size_t>(w) * h * channels);
  stbi_image_free(data);
  // The result is built in a local and moved only here, after the last failure return, which is
  // how out stays untouched on failure.
  out = std::move(image);
  if (fileChannels) *fileChannels = n;
  return true;
}

std::vector<uint8_t> EncodePNG(const Image& image) {
  std::vector<uint8_t> out;
  if (!Valid(image)) return out;
  // The last argument is the distance between rows in bytes; rows are packed, so 100 RGBA pixels
  // take 400.
  if (!stbi_write_png_to_func(AppendBytes, &out, image.width, image.height, image.channels,
                              image.pixels.data(), image.width * image.channels))
    out.clear();
  return out;
}

std::vector<uint8_t> EncodeJPG(const Image& image, int quality) {
  std::vector<uint8_t> out;
  if (!Valid(image)) return out;
  quality = std::clamp(quality, 1, 100);
  const uint8_t* rgb = image.pixels.data();
  std::vector<uint8_t> stripped;
  if (image.channels == 4) {
    stripped.resize(static_cast<size_t>(image.width) * image.height * 3);
    // i walks four bytes per source pixel and j three per output pixel: pixel 2 is read from
    // offsets 8 to 10 and written to 6 to 8.
    for (size_t i = 0, j = 0; j < stripped.size(); i += 4, j += 3) {
      stripped[j] = image.pixels[i];
      stripped[j + 1] = image.pixels[i + 1];
      stripped[j + 2] = image.pixels[i + 2];
    }
    // rgb now points into stripped, which is declared outside this block so that it outlives the
    // write below.
    rgb = stripped.data();
  }
  if (!stbi_write_jpg_to_func(AppendBytes, &out, image.width, image.height, 3, rgb, quality))
    out.clear();
  return out;
}

}  // namespace engine

// Texture2D: size, pixels, image loading and encoding (bytes cross as Lua strings), and the
// TextureFormat enum. Textures made by scripts are owned by their Lua values.
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/engine/graphics/image_codec.h"
#include "platform/engine/graphics/texture2d.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

// Lets scripts create textures, work on their pixels and convert them to and from encoded images.
// The constructor checks format and size before it allocates anything. Omitted arguments get their
// defaults here, and a few optional flags are accepted but not passed on to the engine.
void RegisterTextures(State& state) {
  using engine::Texture2D;
  using engine::TextureFormat;

  Enum(state, "Engine", "TextureFormat")
      .Value("RGB24", TextureFormat::RGB24)
      .Value("RGBA32", TextureFormat::RGBA32);

  Class<Texture2D, engine::Object>(state, "Engine", "Texture2D")
      .Constructor([](int width, int height, std::optional<TextureFormat> format,
                      std::optional<bool> mipChain) {
        TextureFormat f = format.value_or(TextureFormat::RGBA32);
        // The format comes from a script and may not match a registered name, so it is compared
        // with the supported ones. A new format has to be added both here and to the enum above.
        if (f != TextureFormat::RGB24 && f != TextureFormat::RGBA32)
          throw Error("Texture2D.New: unsupported texture format " +
                      std::to_string(static_cast<int>(f)));
        // An empty string means the size is acceptable. Otherwise its text becomes the Lua error,
        // before the texture is constructed.
        if (std::string e = engine::TextureSizeError(width, height); !e.empty())
          throw Error("Texture2D.New: " + e);
        // Mipmaps are on unless the script passes false.
        return OwnedObject{std::make_shared<Texture2D>(width, height, f, mipChain.value_or(true))};
      })
      .Property("width", &Texture2D::width)
      .Property("height", &Texture2D::height)
      .Property("format", &Texture2D::format)
      .Property("mipmapCount", &Texture2D::mipmapCount)
      .Method("GetPixel", &Texture2D::GetPixel)
      .Method("SetPixel", &Texture2D::SetPixel)
      .Method("Apply",
              [](Texture2D* t, std::optional<bool> updateMipmaps,
                 std::optional<bool> /*makeNoLongerReadable*/) {
                // Mipmaps are updated unless the script passes false; the second flag has no
                // effect.
                t->Apply(updateMipmaps.value_or(true));
              })
      .Method("ReadPixels",
              [](Texture2D* t, engine::Rect source, int destX, int destY,
                 std::optional<bool> /*recalculateMipMaps*/) {
                // The casts cut toward zero: x = 10.9 reads from column 10 and a width of 63.5
                // becomes 63. Scripts should pass whole pixels.
                t->ReadPixels(static_cast<int>(source.x), static_cast<int>(source.y),
                              static_cast<int>(source.width), static_cast<int>(source.height),
                              destX, destY);
              })
      .Method("LoadImage",
              [](Texture2D* t, std::string_view bytes, std::optional<bool> /*markNonReadable*/) {
                // The span points into the Lua string, so nothing is copied here. The length comes
                // from the view, since image data may contain zero bytes.
                return t->LoadImage(std::span<const uint8_t>(
                    reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
              })
      .Method("EncodeToPNG", &Texture2D::EncodeToPNG)
      .Method("EncodeToJPG", [](Texture2D* t, std::optional<int> quality) {
        // Quality is 75 when omitted; a given value is passed on without clamping.
        return t->EncodeToJPG(quality.value_or(75));
      });
}

}  // namespace lua::engine_face

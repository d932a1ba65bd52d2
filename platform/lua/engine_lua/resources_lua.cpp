// TextAsset and Resources.Load: built-in assets by name, owned by the Lua values that hold them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/resources.h"
#include "platform/engine/text/font.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

void RegisterResources(State& state) {
  using engine::Resources;
  using engine::TextAsset;

  Class<TextAsset, engine::Object>(state, "Engine", "TextAsset")
      .Constructor([](std::optional<std::string> text) {
        std::string t = text.value_or(std::string());
        return OwnedObject{
            std::make_shared<TextAsset>(std::string(), std::vector<uint8_t>(t.begin(), t.end()))};
      })
      .Property("text", &TextAsset::text)
      .Property("bytes", &TextAsset::bytes);

  // Load(name) and Load(name, TextAsset) give a text asset, Load(name, Texture2D) a texture,
  // Load(name, Font) a font; nil
  // when there is no such asset or the type cannot be loaded from built-in resources.
  Class<Resources>(state, "Engine", "Resources")
      .StaticFunction("Load",
                      [](std::string_view name, std::optional<ClassArg> type) -> OwnedObject {
                        if (type && type->cls->IsA(TypeKeyOf<engine::Texture2D>()))
                          return {Resources::Load<engine::Texture2D>(name)};
                        if (type && type->cls->IsA(TypeKeyOf<engine::Font>()))
                          return {Resources::Load<engine::Font>(name)};
                        if (!type || type->cls->typeKey == TypeKeyOf<engine::Object>() ||
                            type->cls->IsA(TypeKeyOf<TextAsset>()))
                          return {Resources::Load<TextAsset>(name)};
                        return {};
                      })
      .StaticFunction("UnloadUnusedAssets", [] { Resources::UnloadUnusedAssets(); });
}

}  // namespace lua::engine_face

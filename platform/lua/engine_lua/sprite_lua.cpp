// Sprite and SpriteAtlas: read-only views of the assets; sprites made by scripts with
// Sprite.Create are owned by their Lua values.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/graphics/sprite.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

// Binds sprites and their atlases for scripts. The properties have no setters, so a script that
// wants a different sprite makes a new one with Sprite.Create. A sprite or texture handed to Lua
// is wrapped in OwnedObject, which keeps it alive independently of the atlas or sprite it was read
// from.
void RegisterSprites(State& state) {
  using engine::Sprite;
  using engine::SpriteAtlas;

  Class<Sprite, engine::Object>(state, "Engine", "Sprite")
      .StaticFunction(
          "Create",
          [](OwnedArg<engine::Texture2D> texture, engine::Rect rect, engine::Vector2 pivot,
             std::optional<float> pixelsPerUnit) -> OwnedObject {
            // Tested before Create runs, so a nil texture gives a Lua error that names the call.
            if (!texture.object) throw Error("Sprite.Create: texture is nil");
            // Without the last argument 100 pixels make one unit, so a rect 200 pixels wide gives
            // a sprite 2 units wide.
            return {Sprite::Create(texture.object, rect, pivot, pixelsPerUnit.value_or(100.0f))};
          })
      .Property("texture", [](Sprite* s) { return OwnedObject{s->texture()}; })
      .Property("rect", &Sprite::rect)
      .Property("textureRect", &Sprite::rect)
      .Property("pivot", &Sprite::pivot)
      .Property("pixelsPerUnit", &Sprite::pixelsPerUnit)
      .Property("border", &Sprite::border)
      .Property("packed", &Sprite::isLateBound);

  // CanBindTo tests the sprite before dereferencing it, so nil gives false and not an error.
  Class<SpriteAtlas, engine::Object>(state, "Engine", "SpriteAtlas")
      .Property("tag", &SpriteAtlas::tag)
      .Property("spriteCount", &SpriteAtlas::spriteCount)
      .Method("CanBindTo", [](SpriteAtlas* a, Sprite* s) { return s && a->CanBindTo(*s); })
      .Method("GetSprite",
              [](SpriteAtlas* a, std::string name) { return OwnedObject{a->GetSprite(name)}; })
      .Method("GetSprites", [](SpriteAtlas* a) {
        std::vector<OwnedObject> out;
        // The array is built anew on each call, so changing it in a script leaves the atlas as it
        // was.
        for (const auto& s : a->GetSprites()) out.push_back({s});
        return out;
      });
}

}  // namespace lua::engine_face

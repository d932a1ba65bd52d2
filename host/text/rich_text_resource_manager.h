// Creates and takes back the image objects drawn over rich texts (inline icons and underline
// segments), and resolves icon names to sprites. There is no pool: every request makes a new
// object and every object given back is destroyed at once.
//
// Icon names are resolved on the main thread by the sprite resolvers, newest first (the atlas
// manager adds one for its atlases); when none knows the name, the name is read as a built-in
// resource path without extension ("icons/coin" for Assets/Resources/icons/coin.png) and the
// whole picture becomes the sprite. An icon whose name nothing resolves stays a plain rectangle
// in its colour.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/luahost/csharp_singletion.h"
#include "host/text/rich_text.h"
#include "platform/engine/ui/ui_image.h"

namespace engine {
class GameObject;
}

namespace AppFramework {

class RichTextResourceManager : public CSharpSingletion<RichTextResourceManager> {
 public:
  using SpritePtr = std::shared_ptr<engine::Sprite>;
  using SpriteCallback = std::function<void(SpritePtr)>;
  using SpritesCallback = std::function<void(std::vector<SpritePtr>)>;
  // Gives the sprite of a name, or null when the name is not its own.
  using SpriteResolver = std::function<SpritePtr(std::string_view name)>;

  // The default sprites of new UI controls; nothing assigns them.
  struct DefaultResources {
    SpritePtr standard, background, inputField, knob, checkmark, dropdown, mask;
  };
  DefaultResources resources;

  // A new image object for Image, null for any other type.
  engine::GameObject* GetPoolObject(RichTextResourceType type);
  engine::GameObject* CreatePoolObject(RichTextResourceType type);
  // Takes an object back: it is destroyed at once.
  void SetPoolObject(RichTextResourceType type, engine::GameObject* object);
  // A UI image in the "UI" layer that never takes pointer hits.
  engine::GameObject* CreateImage();

  // Calls back with the sprite of `path` (null when unknown) on the main thread.
  void LoadSprite(const std::string& path, SpriteCallback callback);
  void LoadSprite(const std::string& path, SpritesCallback callback);
  // Gives the image the sprite of `path` when it arrives; the image keeps its sprite otherwise.
  void SetSprite(const std::string& path, engine::UI::Image* image);

  int AddSpriteResolver(SpriteResolver resolver);
  void RemoveSpriteResolver(int id);

  // The engine's built-in "UI" layer.
  static constexpr int kUILayer = 5;

 private:
  SpritePtr Resolve(std::string_view name);
  struct Resolver {
    int id;
    SpriteResolver fn;
  };
  std::vector<Resolver> resolvers_;
  int nextResolverId_ = 1;
};

}  // namespace AppFramework

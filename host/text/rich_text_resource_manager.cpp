/*
 * Makes and destroys the image objects that rich texts draw with, and turns icon names into
 * sprites. Object requests end in CreateImage, and returned objects are destroyed on the spot.
 * Sprite requests go through Resolve, which asks the registered resolvers and then falls back to a
 * texture resource. The lookup is synchronous, so callbacks run before LoadSprite returns.
 */
#include "host/text/rich_text_resource_manager.h"

#include <algorithm>

#include "platform/engine/assets/resources.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"

namespace AppFramework {

engine::GameObject* RichTextResourceManager::GetPoolObject(RichTextResourceType type) {
  return CreatePoolObject(type);
}

engine::GameObject* RichTextResourceManager::CreatePoolObject(RichTextResourceType type) {
  if (type != RichTextResourceType::Image) return nullptr;
  return CreateImage();
}

// The type is ignored and null is accepted. The caller must drop its pointer, since the object is
// destroyed before this returns.
void RichTextResourceManager::SetPoolObject(RichTextResourceType, engine::GameObject* object) {
  if (object) engine::Object::DestroyImmediate(object);
}

engine::GameObject* RichTextResourceManager::CreateImage() {
  engine::GameObject* go = engine::GameObject::CreateUI("Image");
  if (!go) return nullptr;
  auto* image = go->AddComponent<engine::UI::Image>();
  if (image) {
    // With resources.standard unset this leaves the image without a sprite, and it shows as a
    // plain rectangle until SetSprite finds one.
    image->set_sprite(resources.standard);
    image->set_raycastTarget(false);  // clicks go to the text under it
  }
  go->set_layer(kUILayer);
  return go;
}

// Ids start at 1 and are not reused after removal, so an old id cannot remove a newer resolver.
int RichTextResourceManager::AddSpriteResolver(SpriteResolver resolver) {
  resolvers_.push_back({nextResolverId_, std::move(resolver)});
  return nextResolverId_++;
}

// An unknown id removes nothing.
void RichTextResourceManager::RemoveSpriteResolver(int id) {
  std::erase_if(resolvers_, [id](const Resolver& r) { return r.id == id; });
}

// A resolver must not add or remove resolvers while it is being called, because the loop holds
// iterators into the list. An entry with an empty function is skipped like one that does not know
// the name.
RichTextResourceManager::SpritePtr RichTextResourceManager::Resolve(std::string_view name) {
  if (name.empty()) return nullptr;
  for (auto it = resolvers_.rbegin(); it != resolvers_.rend(); ++it)
    if (SpritePtr sprite = it->fn ? it->fn(name) : nullptr) return sprite;
  auto texture = engine::Resources::Load<engine::Texture2D>(name);
  if (!texture) return nullptr;
  // The sprite covers the whole texture with its pivot in the centre: a 64 by 32 texture gives the
  // rectangle (0, 0, 64, 32).
  return engine::Sprite::Create(texture,
                                engine::Rect(0, 0, static_cast<float>(texture->width()),
                                             static_cast<float>(texture->height())),
                                engine::Vector2(0.5f, 0.5f));
}

void RichTextResourceManager::LoadSprite(const std::string& path, SpriteCallback callback) {
  SpritePtr sprite = Resolve(path);
  if (callback) callback(std::move(sprite));
}

void RichTextResourceManager::LoadSprite(const std::string& path, SpritesCallback callback) {
  std::vector<SpritePtr> sprites;
  // An unresolved name gives an empty list, not a list holding null.
  if (SpritePtr sprite = Resolve(path)) sprites.push_back(std::move(sprite));
  if (callback) callback(std::move(sprites));
}

void RichTextResourceManager::SetSprite(const std::string& path, engine::UI::Image* image) {
  if (!image) return;
  // The image may be gone by the time a sprite arrives.
  const engine::ObjectHandle target = image->handle();
  // The lambda keeps copies of the handle and the path, so it depends on neither the caller's
  // string nor the image staying alive. An empty path, as underline segments have, ends without a
  // warning.
  LoadSprite(path, SpriteCallback([target, path](SpritePtr sprite) {
               auto* live = engine::Object::ResolveAs<engine::UI::Image>(target);
               if (!live) return;
               if (sprite)
                 live->set_sprite(std::move(sprite));
               else if (!path.empty())
                 engine::Log::Warning("RichTextResourceManager: no sprite named \"" + path +
                                      "\"; the icon is drawn as a plain rectangle");
             }));
}

}  // namespace AppFramework

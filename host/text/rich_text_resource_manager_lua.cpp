// RichTextResourceManager as scripts see it: the pools of inline images.
#include <string>

#include "host/text/rich_text_resource_manager.h"
#include "host/text/text_lua.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterRichTextResourceManager(lua::State& L) {
  // No constructor is bound: scripts reach the one shared manager through Instance, the same
  // object UnderLineText uses to rebuild its images. LoadSprite and the resolver calls stay on the
  // C++ side.
  lua::Class<RichTextResourceManager>(L, "AppFramework", "RichTextResourceManager")
      .StaticProperty("Instance", [] { return &RichTextResourceManager::Instance(); })
      .Method("GetPoolObject", [](RichTextResourceManager* m,
                                  RichTextResourceType type) { return m->GetPoolObject(type); })
      .Method("CreatePoolObject",
              [](RichTextResourceManager* m, RichTextResourceType type) {
                // Gives null for any type but Image, so scripts have to check the result.
                return m->CreatePoolObject(type);
              })
      .Method("SetPoolObject", [](RichTextResourceManager* m, RichTextResourceType type,
                                  engine::GameObject* go) { m->SetPoolObject(type, go); })
      .Method("CreateImage", [](RichTextResourceManager* m) { return m->CreateImage(); })
      .Method("SetSprite", [](RichTextResourceManager* m, std::string path,
                              engine::UI::Image* image) { m->SetSprite(path, image); });
}

}  // namespace AppFramework

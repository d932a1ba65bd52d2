// Answers the engine's requests for late-bound sprite atlases by asking the scripts: the Lua
// function in atlasRequested_CallBack receives the tag and returns the atlas (or nil).
//
// A request while no callback is set, or after its Lua state closed, is dropped: the sprites
// stay blank and this component does not ask again. Main thread only.
#pragma once

#include <string>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/graphics/sprite.h"
#include "platform/lua/reference.h"

namespace AppFramework {

class AtlasManager : public engine::Behaviour {
 public:
  AtlasManager();
  ~AtlasManager() override;
  std::string_view TypeName() const override { return "AtlasManager"; }

  static AtlasManager* Instanse() { return instanse_; }

  const lua::Function& atlasRequested_CallBack() const { return atlasRequested_CallBack_; }
  // Disposes of the previous reference first.
  void set_atlasRequested_CallBack(lua::Function callback);
  void removeAtlasRequested_CallBack();

  void RequestAtlas(const std::string& tag, const engine::SpriteAtlasManager::Delivery& deliver);

  void OnDestroy() override;

 private:
  void Unsubscribe();

  static inline AtlasManager* instanse_ = nullptr;
  lua::Function atlasRequested_CallBack_;
  int subscription_ = 0;
};

}  // namespace AppFramework

// Script face of AtlasManager: the callback property and its removal.
#include "host/assets/assets_lua.h"
#include "host/assets/atlas_manager.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

// The setter takes the function by value and moves it on, so the manager ends up holding the
// reference and disposes of it when it is replaced or removed. Instanse is read anew at each
// access, so scripts see null once the manager is gone.
void RegisterAtlasManager(lua::State& L) {
  lua::Class<AtlasManager, engine::Behaviour>(L, "AppFramework", "AtlasManager")
      .Doc("Loads sprite atlases on request and hands them to late-bound sprites")
      .Property(
          "atlasRequested_CallBack", [](AtlasManager* m) { return m->atlasRequested_CallBack(); },
          [](AtlasManager* m, lua::Function fn) { m->set_atlasRequested_CallBack(std::move(fn)); })
      .Method("removeAtlasRequested_CallBack", &AtlasManager::removeAtlasRequested_CallBack)
      .StaticProperty("Instanse", [] { return AtlasManager::Instanse(); });
  lua::RegisterComponentType<AtlasManager>(L);
}

}  // namespace AppFramework

// Script face of WWWManager; WWW itself is the engine's.
#include <optional>
#include <stdexcept>

#include "host/services/services_lua.h"
#include "host/services/www_manager.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterWWWManager(lua::State& state) {
  lua::Class<WWWManager, engine::Behaviour>(state, "AppFramework", "WWWManager")
      .StaticProperty("Instanse", [] { return WWWManager::Instanse(); })
      .Method("WWWRequest",
              [](WWWManager& m, const engine::WWWPtr& www, std::optional<lua::Function> callback) {
                if (!www) throw std::invalid_argument("WWWManager.WWWRequest: www is nil");
                if (www->IsDisposed()) throw std::logic_error("WWW has been disposed");
                m.WWWRequest(www, callback.value_or(lua::Function()));
              });
  lua::RegisterComponentType<WWWManager>(state);
}

}  // namespace AppFramework

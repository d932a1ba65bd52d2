// Script face of WebRequestManager; the request types are the engine's
// (platform/lua/engine_lua/web_request_lua.cpp).
#include <optional>
#include <stdexcept>

#include "host/services/services_lua.h"
#include "host/services/web_request_manager.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

void RegisterWebRequestManager(lua::State& state) {
  lua::Class<WebRequestManager, engine::Behaviour>(state, "AppFramework", "WebRequestManager")
      .Doc("HTTP requests with a completion callback, run from the frame loop")
      .StaticProperty("Instanse", [] { return WebRequestManager::Instanse(); })
      .Method("Request", [](WebRequestManager& m, const engine::WebRequestPtr& request,
                            std::optional<lua::Function> callback) {
        if (!request) throw std::invalid_argument("WebRequestManager.Request: request is nil");
        if (request->IsDisposed()) throw std::logic_error("WebRequest has been disposed");
        if (request->isSent()) throw std::logic_error("WebRequest has already been sent");
        m.Request(request, callback.value_or(lua::Function()));
      });
  lua::RegisterComponentType<WebRequestManager>(state);
}

}  // namespace AppFramework

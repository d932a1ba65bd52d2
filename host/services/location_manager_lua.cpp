// Script face of LocationManager: LocationManager.Instanse:locationRequest(seconds, fn).
#include "host/services/location_manager.h"
#include "host/services/services_lua.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"

namespace AppFramework {

// Instanse is looked up on each read, so scripts get the latest manager, or a null pointer once
// that one is destroyed.
void RegisterLocationManager(lua::State& L) {
  lua::Class<LocationManager, engine::Behaviour>(L, "AppFramework", "LocationManager")
      .Doc("Asks the device for its location and calls back with it")
      .StaticProperty("Instanse", [] { return LocationManager::Instanse(); })
      .Method("locationRequest", [](LocationManager& m, int max_wait_time, lua::Function callback) {
        // Moving hands the callback on to the request's coroutine, which outlives this call.
        m.locationRequest(max_wait_time, std::move(callback));
      });
  lua::RegisterComponentType<LocationManager>(L);
}

}  // namespace AppFramework

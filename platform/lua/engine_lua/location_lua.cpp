// Input.location: the device's location service, its status enum and its fix record.
#include <memory>

#include "platform/engine/device/device_location.h"
#include "platform/engine/device/input.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {
namespace {

// Script handle of the one service; every instance reads the same device.
struct LocationServiceFace {};
// The table that holds `location`, for as long as no input module of its own claims the name.

}  // namespace

void RegisterLocation(State& state) {
  using engine::LocationInfo;
  using engine::LocationService;
  using engine::LocationServiceStatus;

  Enum(state, "Engine", "LocationServiceStatus")
      .Value("Stopped", LocationServiceStatus::Stopped)
      .Value("Initializing", LocationServiceStatus::Initializing)
      .Value("Running", LocationServiceStatus::Running)
      .Value("Failed", LocationServiceStatus::Failed);

  Class<LocationInfo>(state, "Engine", "LocationInfo")
      .Property("latitude", [](const LocationInfo& i) { return i.latitude; })
      .Property("longitude", [](const LocationInfo& i) { return i.longitude; })
      .Property("altitude", [](const LocationInfo& i) { return i.altitude; })
      .Property("horizontalAccuracy", [](const LocationInfo& i) { return i.horizontalAccuracy; })
      .Property("verticalAccuracy", [](const LocationInfo& i) { return i.verticalAccuracy; })
      .Property("timestamp", [](const LocationInfo& i) { return i.timestamp; });

  Class<LocationServiceFace>(state, "Engine", "LocationService")
      .Property("isEnabledByUser",
                [](const LocationServiceFace&) { return LocationService::isEnabledByUser(); })
      .Property("status", [](const LocationServiceFace&) { return LocationService::status(); })
      .Property("lastData", [](const LocationServiceFace&) { return LocationService::lastData(); })
      .Method("Start", [](LocationServiceFace&) { LocationService::Start(); })
      .Method("Stop", [](LocationServiceFace&) { LocationService::Stop(); });

  static const auto service = std::make_shared<LocationServiceFace>();
  // Input itself is registered with the other device input (scene_systems_lua.cpp).
  Extend<engine::Input>(state).StaticProperty("location", [] { return service; });
}

}  // namespace lua::engine_face

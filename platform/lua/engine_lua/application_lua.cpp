// Application: the launch profile's platform and paths, frame rate and quit request, with the
// RuntimePlatform and NetworkReachability enums.
#include <optional>

#include "platform/engine/device/profile.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

// Publishes application-wide state to scripts as static members of a single class table, so no
// instance is ever constructed here. Two enum tables are registered first, then the class, whose
// properties go through the engine's static getters. Only the frame rate also takes a setter; the
// other properties are registered with a getter alone.
void RegisterApplication(State& state) {
  using engine::Application;
  using engine::NetworkReachability;
  using engine::RuntimePlatform;

  // Values are listed by hand, so an enumerator added to the engine has no name in scripts until
  // it gets a line here.
  Enum(state, "Engine", "RuntimePlatform")
      .Value("OSXEditor", RuntimePlatform::OSXEditor)
      .Value("OSXPlayer", RuntimePlatform::OSXPlayer)
      .Value("WindowsPlayer", RuntimePlatform::WindowsPlayer)
      .Value("WindowsEditor", RuntimePlatform::WindowsEditor)
      .Value("IPhonePlayer", RuntimePlatform::IPhonePlayer)
      .Value("Android", RuntimePlatform::Android)
      .Value("LinuxPlayer", RuntimePlatform::LinuxPlayer)
      .Value("LinuxEditor", RuntimePlatform::LinuxEditor);
  // Listed by hand too; the script names match the C++ enumerators, so renaming one side alone
  // breaks that match.
  Enum(state, "Engine", "NetworkReachability")
      .Value("NotReachable", NetworkReachability::NotReachable)
      .Value("ReachableViaCarrierDataNetwork", NetworkReachability::ReachableViaCarrierDataNetwork)
      .Value("ReachableViaLocalAreaNetwork", NetworkReachability::ReachableViaLocalAreaNetwork);

  // Quit takes an optional exit code: Quit() passes 0 to the engine and Quit(3) passes 3.
  Class<Application>(state, "Engine", "Application")
      .Doc("The running application: platform, paths, focus, quitting")
      .StaticProperty("platform", &Application::platform)
      .StaticProperty("isMobilePlatform", &Application::isMobilePlatform)
      .StaticProperty("isConsolePlatform", &Application::isConsolePlatform)
      .StaticProperty("isEditor", &Application::isEditor)
      .StaticProperty("dataPath", &Application::dataPath)
      .StaticProperty("persistentDataPath", &Application::persistentDataPath)
      .StaticProperty("streamingAssetsPath", &Application::streamingAssetsPath)
      .StaticProperty("temporaryCachePath", &Application::temporaryCachePath)
      .StaticProperty("internetReachability", &Application::internetReachability)
      .StaticProperty("targetFrameRate", &Application::targetFrameRate,
                      &Application::SetTargetFrameRate)
      .StaticFunction("Quit",
                      [](std::optional<int> exitCode) { Application::Quit(exitCode.value_or(0)); });
}

}  // namespace lua::engine_face

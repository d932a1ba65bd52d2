// Screen: size, density and sleep time-out, with the SleepTimeout constants.
#include <optional>

#include "platform/engine/device/profile.h"
#include "platform/engine/graphics/screen.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {

// Puts engine::Screen in front of scripts, with reads going to its getters at the time of access.
// sleepTimeout is the one writable property, and SleepTimeout names special values for it; a size
// change goes through SetResolution instead.
void RegisterScreen(State& state) {
  using engine::Screen;
  Enum(state, "Engine", "SleepTimeout")
      .Value("NeverSleep", engine::SleepTimeout::NeverSleep)
      .Value("SystemSetting", engine::SleepTimeout::SystemSetting);
  Class<Screen>(state, "Engine", "Screen")
      .Doc("The screen's size, resolution and safe area")
      .StaticProperty("width", &Screen::width)
      .StaticProperty("height", &Screen::height)
      .StaticProperty("dpi", &Screen::dpi)
      .StaticProperty("safeArea", &Screen::safeArea)
      .StaticProperty("sleepTimeout", &Screen::sleepTimeout, &Screen::SetSleepTimeout)
      .StaticFunction("SetResolution",
                      [](int width, int height, std::optional<bool> /*fullscreen*/) {
                        // The third argument is accepted so that calls passing it still match, but
                        // it has no effect: SetResolution(1280, 720, true) does the same as
                        // SetResolution(1280, 720).
                        Screen::SetResolution(width, height);
                      });
}

}  // namespace lua::engine_face

#include "host/boot/boot_lua.h"
#include "host/boot/game_manager.h"
#include "platform/lua/class.h"

namespace AppFramework {

void RegisterGameManager(lua::State& L) {
  lua::Class<GameManager, engine::Behaviour>(L, "AppFramework", "GameManager")
      .Doc(
          "Starts the Lua state once resources are installed, runs \"Main\" and captures the "
          "screen")
      .Method("OnResourceInited", [](GameManager* gm) { gm->OnResourceInited(); })
      .Method("CaptureScreen",
              [](GameManager* gm, std::string fullpath, std::optional<lua::Function> luafunc) {
                gm->CaptureScreen(std::move(fullpath), luafunc ? *luafunc : lua::Function());
              })
      .StaticProperty("Instanse", [] { return GameManager::Instanse(); });
}

}  // namespace AppFramework

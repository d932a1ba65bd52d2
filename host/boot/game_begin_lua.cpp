#include "host/boot/boot_lua.h"
#include "host/boot/game_begin.h"
#include "platform/engine/core/game_object.h"
#include "platform/lua/class.h"

namespace AppFramework {

void RegisterGameBegin(lua::State& L) {
  lua::Class<GameBegin, engine::Behaviour>(L, "AppFramework", "GameBegin")
      .Doc(
          "The first scene's start component: copies its switches and adds the managers to "
          "\"GameManager\"")
      .StaticFunction("Init", [] { return GameBegin::Init(); })
      .Property("DebugMode", &GameBegin::DebugMode)
      .Property("IsOpenUpdate", &GameBegin::IsOpenUpdate)
      .StaticProperty("AppGameManager", [] { return GameBegin::AppGameManager(); });
}

}  // namespace AppFramework

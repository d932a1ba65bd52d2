/*
 * Publishes LuaManager to Lua with Behaviour as its base class, so the engine types must be
 * registered before it. Scripts reach the running manager through Instanse.
 */
#include "host/luahost/lua_manager.h"
#include "host/luahost/luahost_lua.h"
#include "platform/lua/class.h"

namespace AppFramework {

void RegisterLuaManager(lua::State& L) {
  lua::Class<LuaManager, engine::Behaviour>(L, "AppFramework", "LuaManager")
      .Doc("Owns the Lua state: starts it, runs files, calls global functions, collects garbage")
      .Method("InitStart", &LuaManager::InitStart)
      .Method("DoFile", [](LuaManager* m, std::string name) { return m->DoFile(name); })
      .Method("CallFunction",
              [](LuaManager* m, std::string name, std::optional<std::vector<lua::Value>> args) {
                // Without an argument table the function is called with none, so
                // `m:CallFunction("Main")` is enough.
                return m->CallFunction(name, args ? *args : std::vector<lua::Value>{});
              })
      .Method("LuaGC", &LuaManager::LuaGC)
      .Method("Close", &LuaManager::Close)
      .StaticProperty("Instanse", [] { return LuaManager::Instanse(); });
}

}  // namespace AppFramework

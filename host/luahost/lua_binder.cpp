// The registration of every script-visible host type, in dependency order: engine types first,
// so host components find their base classes.
#include "host/behaviortree/behaviortree_lua.h"
#include "host/boot/boot_lua.h"
#include "host/bridges/bridges_lua.h"
#include "host/luahost/luahost_lua.h"
#include "host/luahost/my_lua_binder.h"
#include "host/services/services_lua.h"
#include "host/services/web_request_manager.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/state.h"

namespace AppFramework {

void LuaBinder::Bind(lua::State& L) {
  lua::RegisterEngineTypes(L);
  RegisterAppConst(L);
  RegisterUtil(L);
  RegisterLocationManager(L);
  RegisterWebRequestTypes(L);
  RegisterLuaManager(L);
  RegisterGameBegin(L);
  RegisterGameManager(L);
  RegisterBehaviortreeTypes(L);
  RegisterBridgesTypes(L);
}

}  // namespace AppFramework

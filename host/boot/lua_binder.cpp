// The registration of every script-visible host type, floor by floor: engine types first, so
// host components find their base classes.
#include "host/boot/lua_binder.h"

#include "host/assets/assets_lua.h"
#include "host/behaviortree/behaviortree_lua.h"
#include "host/boot/boot_lua.h"
#include "host/bridges/bridges_lua.h"
#include "host/extends/extends_lua.h"
#include "host/ground/app_const_lua.h"
#include "host/luahost/luahost_lua.h"
#include "host/presentation/presentation_lua.h"
#include "host/services/services_lua.h"
#include "host/text/text_lua.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/state.h"

namespace AppFramework {

void LuaBinder::Bind(lua::State& L) {
  lua::RegisterEngineTypes(L);
  RegisterAppConst(L);
  RegisterLuaManager(L);
  RegisterServicesTypes(L);
  RegisterGameBegin(L);
  RegisterGameManager(L);
  RegisterAssetsTypes(L);
  Extends::RegisterExtendsTypes(L);
  RegisterTextTypes(L);
  RegisterBehaviortreeTypes(L);
  RegisterPresentationTypes(L);
  RegisterBridgesTypes(L);
}

}  // namespace AppFramework

#include "host/bridges/bridges_lua.h"

#include "host/bridges/bridges_lua_private.h"
#include "platform/lua/sdk_lua.h"

namespace AppFramework {

void RegisterBridgesTypes(lua::State& L) {
  // The listeners derive from the SDKs' interfaces, which must be registered first.
  lua::RegisterSdkTypes(L);
  RegisterAdEventBridge(L);
  RegisterPluginCallbacks(L);
  RegisterAnalyticsEventExt(L);
}

}  // namespace AppFramework

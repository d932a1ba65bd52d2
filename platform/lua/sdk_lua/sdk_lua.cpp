/*
 * Gives a Lua state its SDK classes by running three registration steps in order.
 */
#include "platform/lua/sdk_lua.h"

#include "platform/lua/class.h"
#include "platform/lua/sdk_lua/sdk_lua_private.h"
#include "platform/sdk/ad_mediation.h"

namespace lua {

void RegisterSdkTypes(State& state) {
  // The first step registers CallbackInfo, so finding it means the state already went through
  // here.
  if (!state.L() || detail::FindClassIn(state, TypeKeyOf<sdk::CallbackInfo>())) return;
  sdk_face::RegisterAdMediation(state);
  sdk_face::RegisterRewardPlugin(state);
  sdk_face::RegisterAnalytics(state);
}

}  // namespace lua

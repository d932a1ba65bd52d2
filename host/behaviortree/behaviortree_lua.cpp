/*
 * Exposes behaviour trees to scripts by running three registration steps on one Lua state.
 */
#include "host/behaviortree/behaviortree_lua.h"

#include "platform/lua/bt_lua.h"

namespace AppFramework {

void RegisterBehaviortreeTypes(lua::State& L) {
  lua::RegisterBehaviorTreeTypes(L);
  RegisterLuaTasks(L);
  RegisterSharedLuaVariables(L);
}

}  // namespace AppFramework

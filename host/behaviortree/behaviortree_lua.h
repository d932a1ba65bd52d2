// Script faces of the Lua-scripted behaviour-tree tasks and shared Lua variables.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

// The package's own types, then LuaAction, LuaConditional, SharedLuaFunction and
// SharedLuaTable; also makes the tasks and variables known to tree assets by class name.
void RegisterBehaviortreeTypes(lua::State& L);

// Its steps, each beside its types: LuaAction and LuaConditional (lua_task_lua.cpp), the shared
// Lua variables (shared_lua_variables_lua.cpp).
void RegisterLuaTasks(lua::State& L);
void RegisterSharedLuaVariables(lua::State& L);

}  // namespace AppFramework

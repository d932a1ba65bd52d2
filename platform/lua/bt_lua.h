// The behaviour-tree package's script face: Bt.BehaviorTree (the component), Bt.Task (the base
// of every task), the Bt.TaskStatus and Bt.BehaviorStatus enums; each also a global of its own
// name. Shared variables cross as their values: numbers, booleans, strings, engine objects, and
// the Lua references of Lua-valued kinds. Needs the engine types registered first; a second
// call does nothing.
#pragma once

#include <any>

#include <lua.hpp>

namespace lua {

class State;

void RegisterBehaviorTreeTypes(State& state);

// A shared variable's value on the Lua stack, and a Lua value as the std::any a variable's
// SetValue takes (nil: empty; numbers as double; functions and tables as lua::Function and
// lua::Table; engine objects as their handle).
void PushSharedValue(lua_State* L, const std::any& value);
std::any ToSharedValue(lua_State* L, int idx);

}  // namespace lua

// Host.Pointer, Host.SetFocus, Host.SetPause and Host.SetAcceleration for `apphost lua`: what a
// device would do, injected into the engine's input; it acts at the next Host.Step.
#pragma once

#include <lua.hpp>

namespace apphost {

// Adds the functions to the table on top of the stack.
void AddHostInput(lua_State* L);

}  // namespace apphost

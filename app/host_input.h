// Pointer, SetFocus, SetPause and SetAcceleration: what a device would do, injected into the
// engine's input. `apphost lua` offers them in its Host table, where they act at the next
// Host.Step; both commands add them to the game's HostArgs table too, so a game run by
// `apphost run` can drive itself (they act at the next frame).
#pragma once

#include <lua.hpp>

namespace apphost {

// Adds the functions to the table on top of the stack.
void AddHostInput(lua_State* L);

}  // namespace apphost

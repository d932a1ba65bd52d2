// A game restarted inside the Lua state a test script runs in (`apphost lua`'s Host.Restart):
// the globals are the game's, so they go back to what they were before the game started, while
// the script's own locals live on.
#pragma once

#include <lua.hpp>

namespace apphost {

// Records the globals (and the fields of every table they hold), the modules loaded and the
// metatable of _G, as they are before the game runs.
void SnapshotGlobals(lua_State* L);

// Puts them back: globals and fields added since are removed, changed ones restored, every
// module loaded since is forgotten (the next `require` runs it anew). False (logged) when no
// snapshot was taken or the restore raised.
bool RestoreGlobals(lua_State* L);

}  // namespace apphost

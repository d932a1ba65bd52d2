/*
 * Takes a Lua state's globals back to an earlier point. SnapshotGlobals runs a script that copies
 * them and returns a closure holding the copies, which is kept in the registry; RestoreGlobals
 * fetches and calls it. The snapshot has to be taken before the game runs, and the closure stays
 * registered, so one snapshot serves repeated restarts.
 */
#include "app/lua_restart.h"

#include <cstring>

#include "platform/lua/state.h"

namespace apphost {
namespace {

// Shallow copies, one level below the globals too: a game that adds `string.split` or changes
// `GameObject.foo` has that undone as well. Raw access throughout: a strict-mode metatable on _G
// must neither see nor stop the restore.
constexpr const char* kRestoreScript = R"lua(
local next, type, rawget, rawset = next, type, rawget, rawset
local getmetatable, setmetatable = debug.getmetatable, debug.setmetatable
local G, loaded = _G, package.loaded
local function copy(t)
  local c = {}
  for k, v in next, t do c[k] = v end
  return c
end
local function put(t, saved)
  for k in next, t do
    if saved[k] == nil then rawset(t, k, nil) end
  end
  for k, v in next, saved do
    if rawget(t, k) ~= v then rawset(t, k, v) end
  end
end
local globals = copy(G)
local meta = getmetatable(G)
local modules = copy(loaded)
local tables = {}
for _, v in next, G do
  if type(v) == "table" and v ~= G and v ~= loaded and not tables[v] then
    tables[v] = {copy(v), getmetatable(v)}
  end
end
return function()
  setmetatable(G, nil)
  for t, saved in next, tables do
    put(t, saved[1])
    if getmetatable(t) ~= saved[2] then setmetatable(t, saved[2]) end
  end
  put(loaded, modules)
  put(G, globals)
  setmetatable(G, meta)
end
)lua";

// Its address is the registry key; the value is unused.
char kRestoreKey;

}  // namespace

void SnapshotGlobals(lua_State* L) {
  lua::State* state = lua::State::From(L);
  if (!state) return;
  if (luaL_loadbuffer(L, kRestoreScript, std::strlen(kRestoreScript), "=apphost restart") != 0) {
    lua::LogLuaError(lua_tostring(L, -1) ? lua_tostring(L, -1) : "apphost restart");
    lua_pop(L, 1);
    return;
  }
  // Running the chunk makes the copies; its one result is the restore function.
  if (!state->ProtectedCall(0, 1)) return;
  lua_pushlightuserdata(L, &kRestoreKey);
  // lua_rawset wants the value on top and the key below it, so the key goes under the function.
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

bool RestoreGlobals(lua_State* L) {
  lua::State* state = lua::State::From(L);
  if (!state) return false;
  lua_pushlightuserdata(L, &kRestoreKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  // Nil here means that SnapshotGlobals did not run or failed.
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    lua::LogLuaError("apphost: no snapshot of the globals to restart from");
    return false;
  }
  return state->ProtectedCall(0, 0);
}

}  // namespace apphost

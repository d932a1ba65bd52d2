// Memory per scene object as a script makes them: 100,000 `GameObject.New(name)` from Lua, each
// with its Transform, kept alive. Prints the bytes per object (the heap the host allocated plus
// the Lua state's own) and "ratio gameobject_bytes <bytes / 400> 1".
#include <malloc.h>

#include <cstdio>
#include <string>

#include "platform/engine/core/engine.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/state.h"

namespace {

constexpr int kObjects = 100000;
constexpr double kBudget = 400;

// What the host's heap holds and what the Lua state holds (LuaJIT allocates on its own).
size_t HostInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}
size_t LuaInUse(lua_State* L) {
  return static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 +
         static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB, 0));
}

}  // namespace

int main() {
  engine::Engine engine;
  lua::State state;
  lua::RegisterEngineTypes(state);
  lua_State* L = state.L();
  // The array that keeps them is made at its full size first, so it is not counted.
  const std::string make =
      "local n = ... keep = {} for i = 1, n do keep[i] = false end "
      "return function() for i = 1, n do keep[i] = GameObject.New('object') end end";
  if (luaL_loadstring(L, make.c_str()) != 0) {
    std::fprintf(stderr, "objects: %s\n", lua_tostring(L, -1));
    return 1;
  }
  lua_pushinteger(L, kObjects);
  if (lua_pcall(L, 1, 1, 0) != 0) {
    std::fprintf(stderr, "objects: %s\n", lua_tostring(L, -1));
    return 1;
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
  malloc_trim(0);
  const size_t hostBefore = HostInUse(), luaBefore = LuaInUse(L);
  if (lua_pcall(L, 0, 0, 0) != 0) {
    std::fprintf(stderr, "objects: %s\n", lua_tostring(L, -1));
    return 1;
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  const double host = static_cast<double>(HostInUse() - hostBefore) / kObjects;
  const double lua = static_cast<double>(LuaInUse(L) - luaBefore) / kObjects;
  const double perObject = host + lua;
  std::fprintf(stderr,
               "objects: %.0f bytes per GameObject with its Transform, made from Lua (%d): "
               "host %.0f, Lua %.0f\n",
               perObject, kObjects, host, lua);
  std::printf("ratio gameobject_bytes %.3f 1\n", perObject / kBudget);
  return 0;
}

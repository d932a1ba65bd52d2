// Debug.Log / LogWarning / LogError: any value, written to the engine log as its text; print too.
#include <lua.hpp>

#include <exception>
#include <string_view>

#include "platform/engine/base/log.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {
namespace {

struct DebugFace {};

// Pushes the text the engine logs for the value at idx: "Null" for nil, "True" / "False" for
// booleans (as the engine prints them), and tostring's text for the rest, __tostring included.
void PushLogText(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL:
      lua_pushliteral(L, "Null");
      return;
    case LUA_TBOOLEAN:
      lua_pushstring(L, lua_toboolean(L, idx) ? "True" : "False");
      return;
    case LUA_TSTRING:
      lua_pushvalue(L, idx);
      return;
    case LUA_TNUMBER:
      lua_pushvalue(L, idx);
      lua_tostring(L, -1);  // converts the copy in place
      return;
    default:
      break;
  }
  if (luaL_callmeta(L, idx, "__tostring")) {
    if (!lua_isstring(L, -1)) luaL_error(L, "'__tostring' must return a string");
    return;
  }
  lua_pushfstring(L, "%s: %p", luaL_typename(L, idx), lua_topointer(L, idx));
}

// Raw entry points: the only Lua error they raise comes from a __tostring, before any C++ object
// is alive; the log call itself never lets an exception out.
template <engine::LogLevel Level>
int LogValue(lua_State* L) {
  PushLogText(L, 1);
  size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  try {
    engine::Log::Write(Level, std::string_view(text, len));
  } catch (const std::exception&) {
  }
  lua_pop(L, 1);
  return 0;
}

// print(...): Lua's text for each argument (the global tostring), tab-separated, as one info line
// of the engine log, so prints reach the log file and a test's captured log with Debug.Log's.
int Print(lua_State* L) {
  const int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, n + 1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (!lua_isstring(L, -1)) luaL_error(L, "'tostring' must return a string to 'print'");
    if (i > 1) luaL_addchar(&b, '\t');
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  size_t len = 0;
  const char* text = lua_tolstring(L, -1, &len);
  try {
    engine::Log::Write(engine::LogLevel::Info, std::string_view(text, len));
  } catch (const std::exception&) {
  }
  return 0;
}

}  // namespace

void RegisterDebug(State& state) {
  lua_register(state.L(), "print", &Print);
  Class<DebugFace>(state, "Engine", "Debug")
      .Doc("Writes to the engine log: Log, LogWarning, LogError")
      .StaticFunction("Log", &LogValue<engine::LogLevel::Info>)
      .StaticFunction("LogWarning", &LogValue<engine::LogLevel::Warning>)
      .StaticFunction("LogError", &LogValue<engine::LogLevel::Error>);
}

}  // namespace lua::engine_face

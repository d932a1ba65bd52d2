// A lua::State with the "pb" module opened, and a protected call of a global Lua function on
// fuzz data: a Lua error is an expected outcome of bad input, anything else aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <google/protobuf/stubs/logging.h>

#include "fuzz/fuzz_support.h"
#include "platform/lua/modules/modules.h"
#include "platform/lua/state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace fuzz {

// Opens "pb" as the global `pb` and runs `script` (which defines the functions to call).
inline std::unique_ptr<lua::State> PbState(const char* script) {
  QuietLog();
  // The descriptor parser logs each bad string field to stderr: hundreds of megabytes a run.
  static const bool silent = (google::protobuf::SetLogHandler(nullptr), true);
  (void)silent;
  auto state = std::make_unique<lua::State>();
  state->OpenLibs();
  lua_State* L = state->L();
  lua_pushcfunction(L, luaopen_pb);
  lua_call(L, 0, 1);
  lua_setglobal(L, "pb");
  if (luaL_loadstring(L, script) != 0 || lua_pcall(L, 0, 0, 0) != 0)
    Fail(std::string("fuzz script: ") + lua_tostring(L, -1));
  return state;
}

// Calls the global `fn` with (selector byte, the rest as a string). The function itself uses
// pcall for the calls allowed to fail, so any error reaching here is a finding.
inline void CallWithInput(lua::State* state, const char* fn, const uint8_t* data, size_t size) {
  if (size == 0) return;
  lua_State* L = state->L();
  lua_getglobal(L, fn);
  lua_pushinteger(L, data[0]);
  lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
  if (lua_pcall(L, 2, 0, 0) != 0) Fail(std::string("fuzz script: ") + lua_tostring(L, -1));
  lua_settop(L, 0);
  static unsigned runs = 0;
  if (++runs % 256 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
}

}  // namespace fuzz

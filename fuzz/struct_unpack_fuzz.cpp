// struct.unpack over arbitrary formats and data, called from Lua as a script would: it returns
// values or raises a Lua error, never more. The first byte holds the format's length (low six
// bits) and the start offset (top two bits: none, 1, 2, past the end); the format follows, the
// rest is the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/lua/modules/modules.h"
#include "platform/lua/state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

lua::State* state = nullptr;
int unpackRef = LUA_NOREF;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  state = new lua::State();
  state->OpenLibs();
  lua_State* L = state->L();
  lua_pushcfunction(L, luaopen_struct);
  lua_call(L, 0, 1);
  lua_getfield(L, -1, "unpack");
  unpackRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_settop(L, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  lua_State* L = state->L();
  const size_t fmtLen = std::min<size_t>(data[0] & 0x3f, size - 1);
  const int initMode = data[0] >> 6;
  const char* fmt = reinterpret_cast<const char*>(data + 1);
  const char* bytes = fmt + fmtLen;
  const size_t len = size - 1 - fmtLen;

  lua_rawgeti(L, LUA_REGISTRYINDEX, unpackRef);
  lua_pushlstring(L, fmt, fmtLen);
  lua_pushlstring(L, bytes, len);
  int args = 2;
  if (initMode != 0) {
    lua_pushinteger(L, initMode == 3 ? static_cast<lua_Integer>(len + 1) : initMode);
    ++args;
  }
  if (lua_pcall(L, args, LUA_MULTRET, 0) == 0) {
    // The last result is the next position, at most one past the data.
    const int top = lua_gettop(L);
    if (top < 1 || !lua_isnumber(L, top)) fuzz::Fail("no next position");
    const lua_Number next = lua_tonumber(L, top);
    if (next < 1 || next > static_cast<lua_Number>(len + 1))
      fuzz::Fail("next position out of range");
  } else if (!lua_isstring(L, -1)) {
    fuzz::Fail("an error without a message");
  }
  lua_settop(L, 0);
  static unsigned runs = 0;
  if (++runs % 256 == 0) lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

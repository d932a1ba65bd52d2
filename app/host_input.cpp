/*
 * Lets Lua scripts feed input to the running engine as a device would. Each C function checks its
 * own arguments, then asks InputOrError for the current InputSystem and injects one event into it,
 * so a bad argument is reported before a missing engine. AddHostInput puts the functions into a
 * table the caller provides.
 */
#include "app/host_input.h"

#include <cstring>

#include "platform/engine/device/input.h"

namespace apphost {
namespace {

// luaL_error does not return, so callers get a non-null pointer and use it without a test.
engine::InputSystem* InputOrError(lua_State* L) {
  engine::InputSystem* input = engine::InputSystem::Current();
  if (!input) luaL_error(L, "no engine is running");
  return input;
}

// Host.Pointer(kind, x, y[, id]): kind "down", "move" or "up"; screen pixels, origin bottom left.
int Pointer(lua_State* L) {
  const char* kind = luaL_checkstring(L, 1);
  // Left unset here: each branch below either assigns it or leaves through luaL_argerror.
  engine::PointerKind k;
  if (std::strcmp(kind, "down") == 0)
    k = engine::PointerKind::Down;
  else if (std::strcmp(kind, "move") == 0)
    k = engine::PointerKind::Move;
  else if (std::strcmp(kind, "up") == 0)
    k = engine::PointerKind::Up;
  else
    return luaL_argerror(L, 1, "expected \"down\", \"move\" or \"up\"");
  const float x = static_cast<float>(luaL_checknumber(L, 2));
  const float y = static_cast<float>(luaL_checknumber(L, 3));
  // Without a fourth argument the pointer's id is -1.
  const int id = static_cast<int>(luaL_optinteger(L, 4, -1));
  InputOrError(L)->InjectPointer(k, {x, y}, id);
  return 0;
}

int SetFocus(lua_State* L) {
  // The type is checked because lua_toboolean alone would take 0 or the string "false" as true.
  luaL_checktype(L, 1, LUA_TBOOLEAN);
  InputOrError(L)->InjectFocus(lua_toboolean(L, 1) != 0);
  return 0;
}

int SetPause(lua_State* L) {
  luaL_checktype(L, 1, LUA_TBOOLEAN);
  InputOrError(L)->InjectPause(lua_toboolean(L, 1) != 0);
  return 0;
}

int SetAcceleration(lua_State* L) {
  const float x = static_cast<float>(luaL_checknumber(L, 1));
  const float y = static_cast<float>(luaL_checknumber(L, 2));
  const float z = static_cast<float>(luaL_checknumber(L, 3));
  InputOrError(L)->InjectAcceleration({x, y, z});
  return 0;
}

// Host.Key(name, down): a key pressed (true) or released (false), as Input.GetKey names it.
int Key(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  luaL_checktype(L, 2, LUA_TBOOLEAN);
  const int key = engine::KeyIndex(name);
  if (key < 0)
    return luaL_argerror(L, 1, "unknown key name (\"a\", \"space\", \"left shift\", \"f5\"...)");
  InputOrError(L)->InjectKey(key, lua_toboolean(L, 2) != 0);
  return 0;
}

}  // namespace

void AddHostInput(lua_State* L) {
  // lua_setfield pops the function it stores, so the table is back on top for the next pair and
  // index -2 finds it each time.
  lua_pushcfunction(L, Key);
  lua_setfield(L, -2, "Key");
  lua_pushcfunction(L, Pointer);
  lua_setfield(L, -2, "Pointer");
  lua_pushcfunction(L, SetFocus);
  lua_setfield(L, -2, "SetFocus");
  lua_pushcfunction(L, SetPause);
  lua_setfield(L, -2, "SetPause");
  lua_pushcfunction(L, SetAcceleration);
  lua_setfield(L, -2, "SetAcceleration");
}

}  // namespace apphost

// The Java bridge's script face: the Lua module "luaj".
#include "platform/lua/sdk_lua/java_bridge_lua.h"

#include <lua.hpp>

#include <string>
#include <vector>

#include "platform/sdk/java_bridge.h"

namespace sdk {

namespace {

// Error codes the bridge hands to scripts.
constexpr int kClassNotFound = -3;
constexpr int kMethodNotFound = -2;
constexpr int kCallFailed = -1;

// Returns two values in every outcome: true and the result text, or false and an error code. The
// signature, as fourth argument, is not read.
int CallStaticMethod(lua_State* L) {
  // Check every argument before any C++ object with a destructor exists.
  const char* classArg = luaL_checkstring(L, 1);
  const char* methodArg = luaL_checkstring(L, 2);
  std::string className = classArg;
  std::string method = methodArg;
  std::vector<std::string> args;
  if (lua_istable(L, 3)) {
    size_t n = lua_objlen(L, 3);
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L, 3, static_cast<int>(i));
      size_t len = 0;
      // Converts the copy on the stack, so the script's table is unchanged. Values that are
      // neither string nor number become empty text and keep their position: {"a", true, 7} passes
      // "a", "" and "7".
      const char* s = lua_tolstring(L, -1, &len);
      args.emplace_back(s ? std::string(s, len) : std::string());
      lua_pop(L, 1);
    }
  }
  int code = 0;
  std::string result;
  if (!JavaBridge::HasClass(className)) {
    code = kClassNotFound;
  } else {
    try {
      result = JavaBridge::CallStatic(className, method, args);
    } catch (const JavaException&) {
      code = kMethodNotFound;
    } catch (...) {
      // Catching everything keeps C++ exceptions from unwinding through Lua's frames.
      code = kCallFailed;
    }
  }
  if (code != 0) {
    lua_pushboolean(L, 0);
    lua_pushinteger(L, code);
  } else {
    lua_pushboolean(L, 1);
    lua_pushlstring(L, result.data(), result.size());
  }
  return 2;
}

}  // namespace

extern "C" int luaopen_luaj(lua_State* L) {
  static const luaL_Reg functions[] = {{"callStaticMethod", CallStaticMethod}, {nullptr, nullptr}};
  // Leaves the module table on the stack, which is the one value returned.
  luaL_register(L, "luaj", functions);
  return 1;
}

}  // namespace sdk

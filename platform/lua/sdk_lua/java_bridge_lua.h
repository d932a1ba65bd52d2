// The Lua module "luaj" over the Java bridge stand-in (platform/sdk/java_bridge.h):
// luaj.callStaticMethod(className, methodName, args, signature) -> true, result | false, error
// code (as the bridge reports errors to scripts).
#pragma once

struct lua_State;

namespace sdk {

extern "C" int luaopen_luaj(lua_State* L);

}  // namespace sdk

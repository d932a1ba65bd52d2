// What "protobuf.c" borrows from the "pb" module's face (pb.cpp): a module userdata with a
// state of its own, and functions that work on the module that is their upvalue 1.
#pragma once

#include <string_view>

#include "platform/lua/modules/pb_schema.h"

extern "C" {
#include <lua.h>
}

namespace lua::modules {

pbs::Schema& PushPbModule(lua_State* L);                // pushes the module userdata
pbs::Schema& PbSchema(lua_State* L);                    // the running function's module's schema
int PbLoadBytes(lua_State* L, std::string_view bytes);  // true, pos | false, msg, pos
int PbLoadFile(lua_State* L);                           // (path)
int PbEncode(lua_State* L);                             // (type, table) -> bytes
int PbDecode(lua_State* L);                             // (type, bytes[, table]) -> table
int PbEnum(lua_State* L);                               // (enum, name | number)
int PbDefaultTable(lua_State* L, int arg);  // pushes the metatable of the type named at arg
// package.preload[name] = fn, with the value at `upvalue` (an absolute index; 0 for none) as its
// upvalue 1.
void PbPreload(lua_State* L, const char* name, lua_CFunction fn, int upvalue);

}  // namespace lua::modules

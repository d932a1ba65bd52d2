// The native Lua modules the host opens into its state.
//
// Each opener follows the Lua 5.1 convention: push it, call it with no arguments, and it leaves
// the module table on the stack (and, for the ones that register by name, also sets the global
// and package.loaded entry). Ours are "struct", "pb" and "protobuf.c"; the others come from the
// Debian static libraries linked into lua_modules (and "bit" from LuaJIT itself).
//
// "struct"      struct.pack(fmt, ...) -> string; struct.unpack(fmt, s[, init]) -> values..., next;
//               struct.size(fmt) -> bytes. Format: "<" ">" "=" endianness, "!n" max alignment
//               ("!" alone: native), "x" pad, "b/B" char, "h/H" short, "l/L" long (8), "i/I[n]"
//               n-byte int (default 4, n in 1..8), "f" float, "d" double, "s" zero-terminated
//               string, "cn" n-byte string ("c0": pack uses the whole string, unpack takes the
//               length from the value just unpacked and replaces it). Spaces are ignored. Bad
//               formats and short data raise Lua errors.
//
// "pb"          Protocol buffers by type name over descriptor sets loaded at run time: load,
//               loadfile, clear, encode, decode, types, type, fields, field, enum, defaults,
//               option, hook, encode_hook, tohex, fromhex, pack, unpack, typefmt, state; and
//               "pb.conv", "pb.io", "pb.slice", "pb.buffer" and "protoc" (.proto text compiled
//               at run time), registered in package.preload when "pb" is opened.
//
// "protobuf.c"  The face scripts for the C library expect, with a database of its own:
//               register, register_file, encode, decode, default, enum_id, extract; and
//               "protobuf" in package.preload (the same plus pack / unpack).
//
// docs/lua-modules.md describes each function. Both protocol modules: field names as keys,
// repeated fields as 1-based arrays, map fields as Lua tables keyed by the map key, bytes and
// strings as Lua strings (NULs kept). Nesting deeper than 100 messages is refused on both
// encode and decode. Extensions are not mapped.
#pragma once

#include <string>

extern "C" {
#include <lua.h>

int luaopen_struct(lua_State* L);
int luaopen_pb(lua_State* L);
int luaopen_pb_conv(lua_State* L);
int luaopen_protobuf_c(lua_State* L);
int luaopen_protoc(lua_State* L);

// Packaged modules (lua-lpeg, LuaJIT, lua-socket, lua-cjson).
int luaopen_lpeg(lua_State* L);
// "lpeg" with guards against the packaged version's own aborts (lpeg_guard.cpp, docs/limits.md).
int luaopen_lpeg_guarded(lua_State* L);
int luaopen_bit(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace lua::modules {

// Folder holding the Lua half of the packaged modules (socket.lua, ltn12.lua, mime.lua,
// socket/*.lua), with a closing "/". `require("socket")` needs "<this>?.lua" on package.path
// and "socket.core" in package.preload.
std::string SystemLuaPath();

}  // namespace lua::modules

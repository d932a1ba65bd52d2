// The byte-level parts of the "pb" module: "pb.slice" (reading wire data by format), "pb.buffer"
// (writing it), their one-shot forms pb.pack / pb.unpack, pb.typefmt, and "pb.io".
//
// Format letters, shared by pack and unpack: v varint, d fixed32, q fixed64, s length-delimited
// bytes, c raw bytes (unpack: the count is the next argument), b varint as boolean, f float,
// F double, i int32, j sint32, u uint32, x fixed32, y sfixed32, I int64, J sint64, U uint64,
// X fixed64, Y sfixed64. Unpack only: @ pushes the position, * sets it and + moves it (by the
// next argument). Pack only: "(" ... ")" writes what is between as one length-delimited value,
// and # inserts the varint length of everything from the offset given as the next argument.
#pragma once

#include <cstddef>

#include "platform/lua/modules/pb_schema.h"

extern "C" {
#include <lua.h>
}

namespace lua::modules {

// Upper-case hex bytes separated by spaces ("0A 03 01").
void PushHex(lua_State* L, const unsigned char* s, size_t n);

int PbPack(lua_State* L);     // (fmt, ...) -> bytes
int PbUnpack(lua_State* L);   // (data, fmt, ...) -> values...
int PbTypeFmt(lua_State* L);  // (type name | letter) -> letter | type name

// Openers for package.preload; upvalue 1 is the pb module (for the int64 options).
int OpenPbIo(lua_State* L);
int OpenPbSlice(lua_State* L);
int OpenPbBuffer(lua_State* L);

// The options of the pb module that is upvalue 1 of the running function (defaults if none).
const pbs::Options& PbOptions(lua_State* L);

}  // namespace lua::modules

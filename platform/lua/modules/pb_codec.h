// The "pb" wire codec: Lua tables straight to protocol-buffer bytes and back, walking the plans
// of pb_schema.h. Output is the canonical encoding (fields in number order, packed where the
// schema says, map entries sorted by key), so equal tables give equal bytes.
//
// Failures come back as a CodecError; `raise` marks script misuse (a value of the wrong type, a
// failing hook) that the face turns into a Lua error once every C++ frame here has returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/lua/modules/pb_schema.h"

extern "C" {
#include <lua.h>
}

namespace lua::modules::pbs {

constexpr int kMaxDepth = 100;  // message nesting, on encode and decode alike

struct CodecError {
  bool raise = false;
  std::string message;
};

// Encodes the table at stack index `index` into `out` (replacing its contents). The Lua stack is
// left as it was.
bool Encode(lua_State* L, const Options& options, TypeInfo* type, int index, std::string* out,
            CodecError* error);

// Decodes `bytes` into the table at stack index `into`, or into a new table when `into` is 0,
// and pushes the result (a decode hook may have replaced it). Pushes nothing on failure.
bool Decode(lua_State* L, const Options& options, TypeInfo* type, std::string_view bytes, int into,
            CodecError* error);

// The value a field reads as when it is absent (an empty table for repeated fields).
void PushDefault(lua_State* L, const Options& options, const gpb::FieldDescriptor* fd);

// 64-bit integers: a number when the double holds them exactly, else a decimal string when
// the int64_as_string option is on.
void PushInt64(lua_State* L, const Options& options, int64_t v);
void PushUInt64(lua_State* L, const Options& options, uint64_t v);
// A whole number or a decimal string; false when it is neither or out of range.
bool ToInt64(lua_State* L, int index, int64_t* out);
bool ToUInt64(lua_State* L, int index, uint64_t* out);

}  // namespace lua::modules::pbs

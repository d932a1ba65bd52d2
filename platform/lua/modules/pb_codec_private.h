// What the "pb" encoder (pb_encode.cpp) and decoder (pb_decode.cpp) share with pb_codec.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/lua/modules/pb_codec.h"

extern "C" {
#include <lauxlib.h>  // LUA_NOREF: a type without a hook
}

namespace lua::modules::pbs {

// Whether the bytes are well-formed UTF-8 (the rule of engine/text/utf8.h).
bool IsUtf8(const uint8_t* s, size_t size);
// Pushes the field's name.
void PushName(lua_State* L, const FieldInfo& f);
// Calls the hook at registry ref with the table on top, which its non-nil result replaces; false
// with *error set (to raise) when the hook fails or the C stack is exhausted.
bool CallHook(lua_State* L, int ref, const std::string& type, CodecError* error);

}  // namespace lua::modules::pbs

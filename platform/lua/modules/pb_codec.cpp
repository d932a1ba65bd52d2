#include "platform/lua/modules/pb_codec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" {
#include <lauxlib.h>
}

#include <mutex>
#include <set>

#include "platform/engine/base/closest_name.h"
#include "platform/engine/base/log.h"
#include "platform/engine/text/utf8.h"
#include "platform/lua/c_stack.h"
#include "platform/lua/modules/pb_codec_private.h"
#include "platform/lua/modules/pb_wire.h"

namespace lua::modules::pbs {

bool IsUtf8(const uint8_t* s, size_t size) {
  return engine::text::IsValidUtf8(std::string_view(reinterpret_cast<const char*>(s), size));
}

void PushName(lua_State* L, const FieldInfo& f) {
  lua_pushlstring(L, f.name.data(), f.name.size());
}

bool CallHook(lua_State* L, int ref, const std::string& type, CodecError* error) {
  if (CStackExhausted()) {  // a hook that decodes or encodes its own type again
    error->raise = true;
    error->message = kCStackOverflow;
    return false;
  }
  // The table is on top; the hook's non-nil result takes its place.
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_pushvalue(L, -2);
  if (lua_pcall(L, 1, 1, 0) != 0) {
    error->raise = true;
    const char* m = lua_tostring(L, -1);
    // The overflow unwinds through every hook level: name it once, not once per level.
    const bool overflow = m != nullptr && std::string_view(m).ends_with(kCStackOverflow);
    error->message = "hook of '" + type + "': " +
                     (overflow       ? kCStackOverflow
                      : m != nullptr ? m
                                     : "(error object)");
    lua_pop(L, 1);
    return false;
  }
  if (lua_isnil(L, -1))
    lua_pop(L, 1);
  else
    lua_replace(L, -2);
  return true;
}

namespace {

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

}  // namespace

void PushInt64(lua_State* L, const Options& options, int64_t v) {
  auto d = static_cast<double>(v);
  if ((d < kTwo63 && static_cast<int64_t>(d) == v) || options.int64 == Int64Mode::Number) {
    // The nearest double to the largest values is 2^63, which no int64 holds: round down so
    // that a decoded value still encodes.
    lua_pushnumber(L, d < kTwo63 ? d : std::nextafter(kTwo63, 0.0));
    return;
  }
  char text[32];
  int n = options.int64 == Int64Mode::HexString
              ? std::snprintf(text, sizeof text, "#%s0x%llx", v < 0 ? "-" : "",
                              v < 0 ? 0ull - static_cast<unsigned long long>(v)
                                    : static_cast<unsigned long long>(v))
              : std::snprintf(text, sizeof text, "#%lld", static_cast<long long>(v));
  lua_pushlstring(L, text, static_cast<size_t>(n));
}

void PushUInt64(lua_State* L, const Options& options, uint64_t v) {
  auto d = static_cast<double>(v);
  if ((d < kTwo64 && static_cast<uint64_t>(d) == v) || options.int64 == Int64Mode::Number) {
    lua_pushnumber(L, d < kTwo64 ? d : std::nextafter(kTwo64, 0.0));
    return;
  }
  char text[32];
  int n =
      std::snprintf(text, sizeof text, options.int64 == Int64Mode::HexString ? "#0x%llx" : "#%llu",
                    static_cast<unsigned long long>(v));
  lua_pushlstring(L, text, static_cast<size_t>(n));
}

namespace {

// "123", "-123", "#123", "#-0x7b", "0x7b": the string forms 64-bit integers take. False when
// the text is none of them or out of range.
bool ParseInteger(const char* s, size_t n, bool* negative, uint64_t* magnitude) {
  if (std::strlen(s) != n) return false;
  if (n > 0 && s[0] == '#') ++s, --n;
  *negative = n > 0 && s[0] == '-';
  if (*negative) ++s, --n;
  int base = 10;
  if (n > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2, n -= 2, base = 16;
  if (n == 0 || n > 20) return false;
  for (size_t i = 0; i < n; ++i)
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(s[i]))
                     : std::isdigit(static_cast<unsigned char>(s[i]))))
      return false;
  errno = 0;
  char* stop = nullptr;
  *magnitude = std::strtoull(s, &stop, base);
  return errno == 0 && stop == s + n;
}

}  // namespace

bool ToInt64(lua_State* L, int index, int64_t* out) {
  if (lua_type(L, index) == LUA_TNUMBER) {
    double d = lua_tonumber(L, index);
    if (std::floor(d) != d || d < -kTwo63 || d >= kTwo63) return false;
    *out = static_cast<int64_t>(d);
    return true;
  }
  if (lua_type(L, index) != LUA_TSTRING) return false;
  size_t n;
  const char* s = lua_tolstring(L, index, &n);
  bool negative = false;
  uint64_t m = 0;
  if (!ParseInteger(s, n, &negative, &m)) return false;
  bool hex = std::strchr(s, 'x') != nullptr || std::strchr(s, 'X') != nullptr;
  if (negative) {
    if (m > (1ull << 63)) return false;
    *out = static_cast<int64_t>(0ull - m);
  } else {
    // Hex text is a bit pattern: "#0xffffffffffffffff" is -1.
    if (!hex && m > static_cast<uint64_t>(INT64_MAX)) return false;
    *out = static_cast<int64_t>(m);
  }
  return true;
}

bool ToUInt64(lua_State* L, int index, uint64_t* out) {
  if (lua_type(L, index) == LUA_TNUMBER) {
    double d = lua_tonumber(L, index);
    if (std::floor(d) != d || d < 0 || d >= kTwo64) return false;
    *out = static_cast<uint64_t>(d);
    return true;
  }
  if (lua_type(L, index) != LUA_TSTRING) return false;
  size_t n;
  const char* s = lua_tolstring(L, index, &n);
  bool negative = false;
  uint64_t m = 0;
  if (!ParseInteger(s, n, &negative, &m) || negative) return false;
  *out = m;
  return true;
}

void PushDefault(lua_State* L, const Options& options, const gpb::FieldDescriptor* fd) {
  if (fd->is_repeated()) {
    lua_newtable(L);
    return;
  }
  switch (fd->cpp_type()) {
    case gpb::FieldDescriptor::CPPTYPE_INT32:
      lua_pushnumber(L, fd->default_value_int32());
      break;
    case gpb::FieldDescriptor::CPPTYPE_UINT32:
      lua_pushnumber(L, fd->default_value_uint32());
      break;
    case gpb::FieldDescriptor::CPPTYPE_INT64:
      PushInt64(L, options, fd->default_value_int64());
      break;
    case gpb::FieldDescriptor::CPPTYPE_UINT64:
      PushUInt64(L, options, fd->default_value_uint64());
      break;
    case gpb::FieldDescriptor::CPPTYPE_DOUBLE:
      lua_pushnumber(L, fd->default_value_double());
      break;
    case gpb::FieldDescriptor::CPPTYPE_FLOAT:
      lua_pushnumber(L, fd->default_value_float());
      break;
    case gpb::FieldDescriptor::CPPTYPE_BOOL:
      lua_pushboolean(L, fd->default_value_bool());
      break;
    case gpb::FieldDescriptor::CPPTYPE_STRING: {
      const std::string& s = fd->default_value_string();
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case gpb::FieldDescriptor::CPPTYPE_ENUM: {
      const gpb::EnumValueDescriptor* ev = fd->default_value_enum();
      if (options.enumAsValue)
        lua_pushnumber(L, ev->number());
      else
        lua_pushstring(L, ev->name().c_str());
      break;
    }
    case gpb::FieldDescriptor::CPPTYPE_MESSAGE:
      lua_pushnil(L);
      break;
  }
}

}  // namespace lua::modules::pbs

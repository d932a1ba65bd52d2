// The "struct" module: binary packing of Lua values into strings and back.
//
// Written in plain C style on purpose: every failure is a luaL_error, and no C++ object with a
// destructor is alive when one is raised.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/lua/modules/modules.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

// Bounds the buffer in PutBytes and keeps the byte shifts inside a uint64_t, so a wider integer
// option needs both changed.
constexpr size_t kMaxIntSize = 8;
constexpr size_t kMaxCount = 0x7fffffff;  // largest "cn" / "!n" the parser takes
constexpr size_t kNativeAlign = alignof(double) > alignof(void*) ? alignof(double) : alignof(void*);

// One per call, changed by control options as the format is read, so a "<" or "!" holds for the
// options after it and not for those before.
struct Header {
  bool little = std::endian::native == std::endian::little;
  size_t align = 1;  // no padding until a "!" asks for it
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Moves *fmt past the digits and leaves it alone when there are none. "c" gives the fallback 1
// while "c0" gives 0, which the callers treat as a separate case.
size_t ReadNumber(lua_State* L, const char** fmt, size_t fallback) {
  if (!IsDigit(**fmt)) return fallback;
  size_t n = 0;
  do {
    n = n * 10 + static_cast<size_t>(*(*fmt)++ - '0');
    // Checked after each digit, so a long run of digits stops here instead of growing until it
    // wraps.
    if (n > kMaxCount) luaL_error(L, "struct: number in format is too large");
  } while (IsDigit(**fmt));
  return n;
}

// Handles the options that change the header rather than produce data; false for the others.
bool ReadControl(lua_State* L, char opt, const char** fmt, Header* h) {
  switch (opt) {
    case ' ':
      return true;
    case '<':
      h->little = true;
      return true;
    case '>':
      h->little = false;
      return true;
    case '=':
      h->little = std::endian::native == std::endian::little;
      return true;
    case '!': {
      // A bare "!" takes the native alignment; "!1" turns padding off again.
      size_t a = ReadNumber(L, fmt, kNativeAlign);
      // Zero needs its own test, since 0 & (0 - 1) is 0 and would pass as a power of two.
      if (a == 0 || (a & (a - 1)) != 0)
        luaL_error(L, "struct: alignment %d is not a power of 2", static_cast<int>(a));
      h->align = a;
      return true;
    }
    // The caller passes the same character on to OptionSize, which raises if it is unknown there
    // too.
    default:
      return false;
  }
}

// Size in bytes of a data option; 0 for "s" and "c0", whose size depends on the data.
size_t OptionSize(lua_State* L, char opt, const char** fmt) {
  switch (opt) {
    case 'x':
    case 'b':
    case 'B':
      return 1;
    case 'h':
    case 'H':
      return sizeof(short);
    case 'l':
    case 'L':
      // Follows the platform: 8 bytes on 64-bit Linux, 4 on Windows. Data shared between platforms
      // needs "i4" or "i8".
      return sizeof(long);
    case 'f':
      return sizeof(float);
    case 'd':
      return sizeof(double);
    case 's':
      return 0;
    case 'c':
      return ReadNumber(L, fmt, 1);
    case 'i':
    case 'I': {
      size_t n = ReadNumber(L, fmt, sizeof(int));
      if (n < 1 || n > kMaxIntSize)
        luaL_error(L, "struct: integral size %d is out of limits [1,%d]", static_cast<int>(n),
                   static_cast<int>(kMaxIntSize));
      return n;
    }
    default:
      luaL_error(L, "struct: invalid format option '%c'", opt);
      // Not reached, as luaL_error does not return; it only satisfies the compiler.
      return 0;
  }
}

// Zero bytes needed before an option at offset pos. With pos 5, size 4 and align 8, a is 4 and the
// result is (4 - 1) & 3 = 3, so the value starts at 8.
size_t Padding(size_t pos, const Header& h, char opt, size_t size) {
  if (size <= 1 || opt == 'c') return 0;
  // The header's alignment is a ceiling: at the default 1 the result is 0 for each size.
  size_t a = size > h.align ? h.align : size;
  // Sizes like i3 align to the largest power of two not above them.
  while ((a & (a - 1)) != 0) a &= a - 1;
  // The outer mask turns a full step into none: at pos 8 with a = 4, (4 - 0) & 3 is 0.
  return (a - (pos & (a - 1))) & (a - 1);
}

bool IsInteger(char opt) {
  return opt == 'b' || opt == 'B' || opt == 'h' || opt == 'H' || opt == 'l' || opt == 'L' ||
         opt == 'i' || opt == 'I';
}

// Takes the low `size` bytes of v and drops the rest, which is where integers wrap: 258 (0x0102)
// packed as one byte becomes 2. Shifting makes the result independent of the host's byte order.
void PutBytes(luaL_Buffer* b, uint64_t v, size_t size, bool little) {
  char buf[kMaxIntSize];
  for (size_t i = 0; i < size; ++i) {
    char byte = static_cast<char>((v >> (8 * i)) & 0xff);
    buf[little ? i : size - 1 - i] = byte;
  }
  luaL_addlstring(b, buf, size);
}

uint64_t GetBytes(const char* p, size_t size, bool little) {
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) {
    // Through unsigned char, because a negative char would be sign-extended and set the bits of
    // all higher bytes.
    auto byte = static_cast<unsigned char>(p[little ? i : size - 1 - i]);
    v |= static_cast<uint64_t>(byte) << (8 * i);
  }
  return v;
}

// Integers wrap to the option's width, as C casts do; fractions are truncated.
uint64_t CheckIntegerBits(lua_State* L, int arg) {
  lua_Number n = luaL_checknumber(L, arg);
  // The range tests come before the casts, as converting a double outside the target type is
  // undefined. Negative numbers go through int64_t, so -1 becomes all ones. NaN fails both tests
  // and ends in the argument error.
  if (n >= -9223372036854775808.0 && n < 9223372036854775808.0)
    return static_cast<uint64_t>(static_cast<int64_t>(n));
  // The upper half of the unsigned range, which an int64_t cannot hold.
  if (n >= 0 && n < 18446744073709551616.0) return static_cast<uint64_t>(n);
  luaL_argerror(L, arg, "integer value out of range");
  return 0;
}

int Pack(lua_State* L) {
  const char* fmt = luaL_checkstring(L, 1);
  Header h;
  int arg = 2;
  // Bytes written so far, padding included; alignment is measured from the start of the result.
  size_t total = 0;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (*fmt != '\0') {
    char opt = *fmt++;
    if (ReadControl(L, opt, &fmt, &h)) continue;
    size_t size = OptionSize(L, opt, &fmt);
    size_t pad = Padding(total, h, opt, size);
    for (size_t i = 0; i < pad; ++i) luaL_addchar(&b, '\0');
    total += pad;
    if (IsInteger(opt)) {
      PutBytes(&b, CheckIntegerBits(L, arg++), size, h.little);
    } else if (opt == 'x') {
      luaL_addchar(&b, '\0');
    } else if (opt == 'f') {
      auto f = static_cast<float>(luaL_checknumber(L, arg++));
      // Floats travel as their bit pattern, so PutBytes applies the chosen byte order to them as
      // well.
      PutBytes(&b, std::bit_cast<uint32_t>(f), size, h.little);
    } else if (opt == 'd') {
      auto d = static_cast<double>(luaL_checknumber(L, arg++));
      PutBytes(&b, std::bit_cast<uint64_t>(d), size, h.little);
    } else if (opt == 's') {
      size_t len;
      const char* s = luaL_checklstring(L, arg, &len);
      // Unpack stops at the first zero, so a string with one inside would not come back whole.
      luaL_argcheck(L, std::strlen(s) == len, arg, "string contains zeros");
      luaL_addlstring(&b, s, len + 1);  // with its terminator
      // OptionSize gave 0 here; the real length is needed for total, or later padding would be
      // wrong.
      size = len + 1;
      ++arg;
    } else {  // 'c'
      size_t len;
      const char* s = luaL_checklstring(L, arg, &len);
      // "c0" writes the whole string but not its length, which the script has to pack itself. A
      // fixed count cuts longer strings: "c4" with "abcdef" writes "abcd".
      if (size == 0) size = len;
      luaL_argcheck(L, len >= size, arg, "string too short");
      luaL_addlstring(&b, s, size);
      ++arg;
    }
    total += size;
  }
  luaL_pushresult(&b);
  return 1;
}

// Returns the values followed by the 1-based position after the last byte read, which can be
// passed back as the third argument to continue.
int Unpack(lua_State* L) {
  const char* fmt = luaL_checkstring(L, 1);
  size_t len;
  const char* data = luaL_checklstring(L, 2, &len);
  lua_Integer init = luaL_optinteger(L, 3, 1);
  // len + 1 is allowed: it is the position returned once all the data has been read.
  luaL_argcheck(L, init >= 1 && static_cast<size_t>(init) <= len + 1, 3, "offset out of range");
  // Counted from the start of the data, not from the given offset, so padding depends on where in
  // the string reading begins.
  size_t pos = static_cast<size_t>(init) - 1;
  Header h;
  int results = 0;
  while (*fmt != '\0') {
    char opt = *fmt++;
    if (ReadControl(L, opt, &fmt, &h)) continue;
    size_t size = OptionSize(L, opt, &fmt);
    pos += Padding(pos, h, opt, size);
    // Padding may have moved pos past the end, so that is tested first; len - pos then cannot
    // wrap, and neither can a sum with a huge size.
    luaL_argcheck(L, pos <= len && size <= len - pos, 2, "data string too short");
    // One slot for this option's value and one for the final position pushed after the loop.
    luaL_checkstack(L, 2, "struct: too many results");
    if (IsInteger(opt)) {
      uint64_t v = GetBytes(data + pos, size, h.little);
      // Lowercase integer options are signed, uppercase ones unsigned.
      bool isSigned = opt >= 'a' && opt <= 'z';
      if (isSigned) {
        if (size < 8) {
          // Extends the sign without a branch: for one byte 0xff, sign is 0x80, the xor gives 0x7f
          // and the subtraction gives -1. Eight bytes already fill the value.
          uint64_t sign = uint64_t{1} << (8 * size - 1);
          v = (v ^ sign) - sign;
        }
        lua_pushnumber(L, static_cast<lua_Number>(static_cast<int64_t>(v)));
      } else {
        lua_pushnumber(L, static_cast<lua_Number>(v));
      }
      ++results;
    } else if (opt == 'f') {
      auto bits = static_cast<uint32_t>(GetBytes(data + pos, size, h.little));
      lua_pushnumber(L, std::bit_cast<float>(bits));
      ++results;
    } else if (opt == 'd') {
      lua_pushnumber(L, std::bit_cast<double>(GetBytes(data + pos, size, h.little)));
      ++results;
    } else if (opt == 's') {
      const void* end = std::memchr(data + pos, '\0', len - pos);
      if (end == nullptr) luaL_error(L, "struct: unfinished string in data");
      // Counts the terminator so that pos skips it, while the pushed string leaves it out.
      size = static_cast<size_t>(static_cast<const char*>(end) - (data + pos)) + 1;
      lua_pushlstring(L, data + pos, size - 1);
      ++results;
    } else if (opt == 'c') {
      // For "bc0" on the bytes 3, a, b, c the 3 is popped and "abc" pushed, so the script gets one
      // value and not two.
      if (size == 0) {
        // The length is the value just unpacked; the string takes its place.
        if (results == 0 || lua_type(L, -1) != LUA_TNUMBER)
          luaL_error(L, "struct: format 'c0' needs a previous size");
        lua_Number n = lua_tonumber(L, -1);
        lua_pop(L, 1);
        --results;
        // Range first: converting a double beyond size_t is undefined.
        if (!(n >= 0 && n < 0x1p64) || n != std::floor(n))
          luaL_error(L, "struct: bad size for 'c0'");
        size = static_cast<size_t>(n);
        // The check at the top of the loop saw size 0, so the real length has to be tested here.
        luaL_argcheck(L, size <= len - pos, 2, "data string too short");
      }
      lua_pushlstring(L, data + pos, size);
      ++results;
    }
    pos += size;
  }
  lua_pushinteger(L, static_cast<lua_Integer>(pos + 1));
  return results + 1;
}

// Runs the same size and padding steps as Pack from offset 0, so the result is the length Pack
// would produce for the format.
int Size(lua_State* L) {
  const char* fmt = luaL_checkstring(L, 1);
  Header h;
  size_t pos = 0;
  while (*fmt != '\0') {
    char opt = *fmt++;
    if (ReadControl(L, opt, &fmt, &h)) continue;
    size_t size = OptionSize(L, opt, &fmt);
    // OptionSize reports 0 for both, which would otherwise be added as if they took no room.
    if (opt == 's' || (opt == 'c' && size == 0))
      luaL_argerror(L, 1, "options 's' and 'c0' have variable size");
    pos += Padding(pos, h, opt, size) + size;
  }
  lua_pushinteger(L, static_cast<lua_Integer>(pos));
  return 1;
}

const luaL_Reg kStructFunctions[] = {
    {"pack", Pack},
    {"unpack", Unpack},
    {"size", Size},
    {nullptr, nullptr},
};

}  // namespace

extern "C" int luaopen_struct(lua_State* L) {
  luaL_register(L, "struct", kStructFunctions);
  return 1;
}

/*
 * Reads and writes protobuf wire bytes from Lua, driven by format strings. A Slice refers to one
 * Lua string and keeps a stack of views into it; Unpack walks the format and UnpackOne reads
 * single values at the current view's position. A Buffer owns growing bytes, to which Pack appends
 * values and into which it inserts length prefixes. OpenClass builds the metatable and module
 * table for both and hands the pb module on as upvalue 1, where Unpack's options come from. PbPack
 * and PbUnpack run the same code on plain strings, without either object.
 */
#include "platform/lua/modules/pb_slice.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/lua/modules/pb_codec.h"
#include "platform/lua/modules/pb_wire.h"

extern "C" {
#include <lauxlib.h>
}

namespace lua::modules {

namespace {

constexpr const char* kSliceMetatable = "pb.Slice";
constexpr const char* kBufferMetatable = "pb.Buffer";

// ---- reading ----

struct Level {
  // Kept as start <= pos <= end, so the unsigned end - pos used throughout cannot wrap.
  size_t start = 0, pos = 0, end = 0;  // offsets into the data; end is exclusive
};

bool ReadVarint(const unsigned char* data, size_t end, size_t* pos, uint64_t* out) {
  // Reads through a local pointer, so *pos moves only once a whole varint was read.
  const uint8_t* p = data + *pos;
  if (!pbs::ReadVarint(p, data + end, out)) return false;
  *pos = static_cast<size_t>(p - data);
  return true;
}

bool ReadFixed(const unsigned char* data, size_t end, size_t* pos, int bytes, uint64_t* out) {
  // Compares with the bytes left instead of adding to *pos, so nothing can overflow.
  if (end - *pos < static_cast<size_t>(bytes)) return false;
  uint64_t v = 0;
  // The wire is little-endian, so the highest byte is shifted in first: 01 02 00 00 gives 0x201 =
  // 513 on any host.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | data[*pos + static_cast<size_t>(i)];
  *pos += static_cast<size_t>(bytes);
  *out = v;
  return true;
}

// Reads one value of `letter` at lv.pos and pushes it; false (nothing pushed, position kept)
// when the data there does not hold one.
bool UnpackOne(lua_State* L, const pbs::Options& o, const unsigned char* data, Level& lv,
               char letter, int* arg) {
  size_t pos = lv.pos;
  uint64_t v = 0;
  // The first switch chooses how many bytes to take, the second how the raw 64 bits become a Lua
  // value. 's' and 'c' push their bytes here and return early.
  switch (letter) {
    case 'v':
    case 'b':
    case 'i':
    case 'j':
    case 'u':
    case 'I':
    case 'J':
    case 'U':
      if (!ReadVarint(data, lv.end, &pos, &v)) return false;
      break;
    case 'd':
    case 'f':
    case 'x':
    case 'y':
      if (!ReadFixed(data, lv.end, &pos, 4, &v)) return false;
      break;
    case 'q':
    case 'F':
    case 'X':
    case 'Y':
      if (!ReadFixed(data, lv.end, &pos, 8, &v)) return false;
      break;
    case 's': {
      // pos is already past the length, so v is compared with what follows it: a length of 5 with
      // 3 bytes left is refused before any of them is read.
      if (!ReadVarint(data, lv.end, &pos, &v) || v > lv.end - pos) return false;
      lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), static_cast<size_t>(v));
      lv.pos = pos + static_cast<size_t>(v);
      return true;
    }
    case 'c': {
      // The count comes from the Lua arguments, and moving the caller's index leaves the next
      // argument for the next letter that needs one.
      lua_Number n = luaL_checknumber(L, (*arg)++);
      if (n < 0 || n > static_cast<lua_Number>(lv.end - pos)) return false;
      auto count = static_cast<size_t>(n);
      lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), count);
      lv.pos = pos + count;
      return true;
    }
    default:
      luaL_error(L, "invalid format letter '%c'", letter);
      return false;
  }
  switch (letter) {
    case 'v':
    case 'I':
    case 'Y':
    case 'q':
      pbs::PushInt64(L, o, static_cast<int64_t>(v));
      break;
    case 'U':
    case 'X':
      pbs::PushUInt64(L, o, v);
      break;
    case 'b':
      lua_pushboolean(L, v != 0);
      break;
    case 'i':
    case 'y':
      // Only the low 32 bits count: -1 travels as a varint of 64 one bits, and cutting it to 32
      // gives -1 again.
      lua_pushnumber(L, static_cast<int32_t>(static_cast<uint32_t>(v)));
      break;
    case 'u':
    case 'd':
    case 'x':
      lua_pushnumber(L, static_cast<uint32_t>(v));
      break;
    case 'j': {
      auto u = static_cast<uint32_t>(v);
      // Undoes zigzag: ~(u & 1) + 1 is 0 for an even u and all ones for an odd one. So 4 gives 2,
      // and 3 gives 1 ^ 0xFFFFFFFF = -2.
      lua_pushnumber(L, static_cast<int32_t>((u >> 1) ^ (~(u & 1) + 1)));
      break;
    }
    case 'J':
      pbs::PushInt64(L, o, static_cast<int64_t>((v >> 1) ^ (~(v & 1) + 1)));
      break;
    case 'f': {
      auto bits = static_cast<uint32_t>(v);
      float x;
      std::memcpy(&x, &bits, 4);
      lua_pushnumber(L, x);
      break;
    }
    case 'F': {
      double d;
      std::memcpy(&d, &v, 8);
      lua_pushnumber(L, d);
      break;
    }
    default:
      break;
  }
  lv.pos = pos;
  return true;
}

// Unpacks `fmt` from the level, arguments from `arg` on; a value the data does not hold gives
// nil and ends the list. Returns the number of values pushed.
int Unpack(lua_State* L, const unsigned char* data, Level& lv, const char* fmt, int arg) {
  const pbs::Options& o = PbOptions(L);
  int pushed = 0;
  for (const char* f = fmt; *f != '\0'; ++f) {
    char c = *f;
    if (c == ' ' || c == '\t' || c == '\n') continue;
    // The number of results depends on the format, so stack room is asked for value by value.
    luaL_checkstack(L, 2, "too many values to unpack");
    if (c == '@') {
      lua_pushnumber(L, static_cast<lua_Number>(lv.pos + 1));
    } else if (c == '*' || c == '+') {
      lua_Number n = luaL_checknumber(L, arg++);
      // '*' is absolute and 1-based, so 1 means offset 0; '+' is relative and may go backwards.
      // The sum is done in lua_Number so that a negative target falls below lv.start instead of
      // wrapping. Landing exactly on lv.end is allowed.
      lua_Number target = c == '*' ? n - 1 : static_cast<lua_Number>(lv.pos) + n;
      if (target < static_cast<lua_Number>(lv.start) || target > static_cast<lua_Number>(lv.end))
        return luaL_error(L, "position %d out of the view", static_cast<int>(target + 1));
      lv.pos = static_cast<size_t>(target);
      continue;
    } else if (!UnpackOne(L, o, data, lv, c, &arg)) {
      // Earlier results stay on the stack below the nil, and lv.pos stays where the unreadable
      // value would have begun.
      lua_pushnil(L);
      return pushed + 1;
    }
    ++pushed;
  }
  return pushed;
}

// string.sub's reading of i and j over a range of `size` bytes: 0-based start and end.
void Range(lua_State* L, int iArg, size_t size, size_t* from, size_t* to) {
  auto n = static_cast<lua_Number>(size);
  lua_Number i = luaL_optnumber(L, iArg, 1);
  lua_Number j = luaL_optnumber(L, iArg + 1, -1);
  // With size 5, i = -3 becomes 3 and i = -9 is raised to 1. j is not raised: -1 becomes 5, but -9
  // becomes -3, which ends in the empty range below.
  if (i < 0) i = std::max<lua_Number>(n + i + 1, 1);
  if (i == 0) i = 1;
  if (j < 0) j = n + j + 1;
  if (j > n) j = n;
  if (i > j) {
    *from = *to = 0;
    return;
  }
  *from = static_cast<size_t>(i - 1);
  *to = static_cast<size_t>(j);
}

// Lives inside a Lua userdata, built in place by SliceNew and destroyed by SliceGc. data points
// into the string held by ref, so the two must change together; the last entry of levels is the
// current view.
struct Slice {
  int ref = LUA_NOREF;  // the data string, kept alive
  const unsigned char* data = nullptr;
  std::vector<Level> levels;  // never empty
};

Slice* CheckSlice(lua_State* L) {
  return static_cast<Slice*>(luaL_checkudata(L, 1, kSliceMetatable));
}

// Points the slice at the string at `arg` (with optional i, j), or at nothing.
void SliceSet(lua_State* L, Slice* s, int arg) {
  // The old reference is released and marked LUA_NOREF before anything below can raise. Otherwise
  // SliceGc would later release the same registry slot a second time.
  luaL_unref(L, LUA_REGISTRYINDEX, s->ref);
  s->ref = LUA_NOREF;
  s->levels.assign(1, Level{});
  // Gives an empty slice a real pointer, which can be offset by zero and passed to
  // lua_pushlstring.
  s->data = reinterpret_cast<const unsigned char*>("");
  if (lua_isnoneornil(L, arg)) return;
  size_t n;
  const char* data = luaL_checklstring(L, arg, &n);
  size_t from, to;
  Range(L, arg + 1, n, &from, &to);
  // luaL_checklstring turns a number argument into a string in place, so pushing the argument
  // afterwards anchors the very string that data points into.
  lua_pushvalue(L, arg);
  s->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  s->data = reinterpret_cast<const unsigned char*>(data);
  // Offsets count from the start of the whole string, not of the view: a slice made with i = 3
  // reports position 3 at first.
  s->levels[0] = Level{from, from, to};
}

int SliceNew(lua_State* L) {
  // Fixes the frame at three arguments, so the userdata lands at index 4 and SliceSet sees nil for
  // what was left out.
  lua_settop(L, 3);
  void* memory = lua_newuserdata(L, sizeof(Slice));
  auto* s = new (memory) Slice();
  s->levels.assign(1, Level{});
  luaL_getmetatable(L, kSliceMetatable);
  // Attached before SliceSet, which may raise on a bad argument; the collector can then still run
  // SliceGc on the object.
  lua_setmetatable(L, -2);
  int self = lua_gettop(L);
  SliceSet(L, s, 1);
  lua_pushvalue(L, self);
  return 1;
}

// Lua frees just the userdata block, so the vector needs an explicit destructor call. luaL_unref
// ignores LUA_NOREF, which covers an empty slice.
int SliceGc(lua_State* L) {
  Slice* s = CheckSlice(L);
  luaL_unref(L, LUA_REGISTRYINDEX, s->ref);
  s->~Slice();
  return 0;
}

// The length is what is left to read in the current view, so it shrinks as unpack advances.
int SliceLen(lua_State* L) {
  const Level& lv = CheckSlice(L)->levels.back();
  lua_pushnumber(L, static_cast<lua_Number>(lv.end - lv.pos));
  return 1;
}

int SliceToString(lua_State* L) {
  Slice* s = CheckSlice(L);
  const Level& lv = s->levels.back();
  lua_pushfstring(L, "pb.Slice: %p%s (level %d, %d bytes left)", static_cast<void*>(s),
                  s->ref == LUA_NOREF ? " empty" : "", static_cast<int>(s->levels.size()),
                  static_cast<int>(lv.end - lv.pos));
  return 1;
}

// Reads from the innermost view and moves its position, so the next call goes on where this one
// stopped. Arguments for the format start at index 3.
int SliceUnpack(lua_State* L) {
  Slice* s = CheckSlice(L);
  const char* fmt = luaL_checkstring(L, 2);
  return Unpack(L, s->data, s->levels.back(), fmt, 3);
}

// enter(): the length-delimited value at the position becomes the view (the level it came
// from moves past it). enter(i[, j]): bytes i..j of the data become the view.
int SliceEnter(lua_State* L) {
  Slice* s = CheckSlice(L);
  Level& lv = s->levels.back();
  Level inner;
  if (lua_isnoneornil(L, 2)) {
    size_t pos = lv.pos;
    uint64_t n;
    if (!ReadVarint(s->data, lv.end, &pos, &n) || n > lv.end - pos)
      return luaL_error(L, "no length-delimited value at byte %d", static_cast<int>(lv.pos + 1));
    // With 03 61 62 63 at offset 1, pos is now 2, the inner view covers offsets 2 to 5
    // (exclusive), and the outer level goes on at 5.
    inner = Level{pos, pos, pos + static_cast<size_t>(n)};
    // Must come before push_back, which may move the vector's storage and leave lv dangling.
    lv.pos = inner.end;
  } else {
    lua_Number i = luaL_checknumber(L, 2);
    lua_Number j = luaL_optnumber(L, 3, static_cast<lua_Number>(lv.end));
    // i and j are positions in the whole data, and negative ones are not counted from the end. i
    // == j + 1 passes and gives an empty view.
    if (i < static_cast<lua_Number>(lv.start + 1) || j > static_cast<lua_Number>(lv.end) ||
        i > j + 1)
      return luaL_error(L, "range %d..%d is outside the view", static_cast<int>(i),
                        static_cast<int>(j));
    inner = Level{static_cast<size_t>(i - 1), static_cast<size_t>(i - 1), static_cast<size_t>(j)};
    lv.pos = inner.end;
  }
  s->levels.push_back(inner);
  lua_settop(L, 1);
  return 1;
}

// The first level is never popped, which keeps levels.back() valid in the other methods. Returns
// the slice and the number of levels left.
int SliceLeave(lua_State* L) {
  Slice* s = CheckSlice(L);
  auto n = static_cast<size_t>(luaL_optnumber(L, 2, 1));
  while (n-- > 0 && s->levels.size() > 1) s->levels.pop_back();
  lua_settop(L, 1);
  lua_pushnumber(L, static_cast<lua_Number>(s->levels.size()));
  return 2;
}

// level(): the current level. level(n): position, start and end (1-based, end inclusive) of
// level n, counted from the first (negative: from the current one).
int SliceLevel(lua_State* L) {
  Slice* s = CheckSlice(L);
  auto count = static_cast<lua_Number>(s->levels.size());
  if (lua_isnoneornil(L, 2)) {
    lua_pushnumber(L, count);
    return 1;
  }
  lua_Number n = luaL_checknumber(L, 2);
  if (n < 0) n = count + n + 1;
  // A level that does not exist gives no values instead of an error.
  if (n < 1 || n > count) return 0;
  const Level& lv = s->levels[static_cast<size_t>(n - 1)];
  lua_pushnumber(L, static_cast<lua_Number>(lv.pos + 1));
  lua_pushnumber(L, static_cast<lua_Number>(lv.start + 1));
  // An exclusive 0-based end equals the inclusive 1-based one, so nothing is added here.
  lua_pushnumber(L, static_cast<lua_Number>(lv.end));
  return 3;
}

// The bytes of the current view, or of bytes i..j of it.
int SliceResult(lua_State* L) {
  Slice* s = CheckSlice(L);
  const Level& lv = s->levels.back();
  size_t from, to;
  // Here i and j count from the view's start, unlike in enter(), and the read position plays no
  // part: bytes already unpacked are included.
  Range(L, 2, lv.end - lv.start, &from, &to);
  lua_pushlstring(L, reinterpret_cast<const char*>(s->data + lv.start + from), to - from);
  return 1;
}

// Drops the entered levels along with the old data; without a new string the slice becomes empty.
int SliceReset(lua_State* L) {
  Slice* s = CheckSlice(L);
  SliceSet(L, s, 2);
  lua_settop(L, 1);
  return 1;
}

// Lets go of the data string without waiting for the collector. The slice itself stays usable and
// can be filled again with reset().
int SliceDelete(lua_State* L) {
  Slice* s = CheckSlice(L);
  lua_settop(L, 1);
  SliceSet(L, s, 2);  // nothing there: empty
  return 0;
}

// The null entry ends the loops in OpenClass.
const luaL_Reg kSliceMethods[] = {
    {"unpack", SliceUnpack}, {"enter", SliceEnter}, {"leave", SliceLeave},   {"level", SliceLevel},
    {"result", SliceResult}, {"reset", SliceReset}, {"delete", SliceDelete}, {nullptr, nullptr},
};

// ---- writing ----

struct Buffer {
  std::string bytes;
};

Buffer* CheckBuffer(lua_State* L) {
  return static_cast<Buffer*>(luaL_checkudata(L, 1, kBufferMetatable));
}

void PutVarint(std::string& out, uint64_t v) {
  // Ten bytes hold the longest varint: 64 bits at 7 per byte.
  char bytes[10];
  out.append(bytes, pbs::PutVarint(bytes, v));
}

void PutFixed(std::string& out, uint64_t v, int bytes) {
  // Lowest byte first on any host: 1 in four bytes is 01 00 00 00. With bytes = 4 the upper half
  // of v is dropped.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

std::string VarintBytes(uint64_t v) {
  std::string s;
  PutVarint(s, v);
  return s;
}

// Packs `fmt` with arguments from `arg` on, appending to `out`. False with `error` set when an
// argument does not fit its letter.
bool Pack(lua_State* L, std::string& out, const char* fmt, int arg, std::string* error) {
  // Start offsets of the groups still open, innermost last. Closing a group inserts at its own
  // start, which is not before the outer starts, so those stay right.
  std::vector<size_t> open;
  // Tries the signed reading first; a value that fits only unsigned is kept as the same 64 bits.
  // arg is captured by reference and follows the loop.
  auto integer = [&](int64_t* i) {
    uint64_t u;
    if (pbs::ToInt64(L, arg, i)) return true;
    if (pbs::ToUInt64(L, arg, &u)) {
      *i = static_cast<int64_t>(u);
      return true;
    }
    return false;
  };
  for (const char* f = fmt; *f != '\0'; ++f) {
    char c = *f;
    if (c == ' ' || c == '\t' || c == '\n') continue;
    if (c == '(') {
      open.push_back(out.size());
      continue;
    }
    if (c == ')') {
      if (open.empty()) {
        *error = "unbalanced ')' in format";
        return false;
      }
      size_t at = open.back();
      open.pop_back();
      // The length is known only now, so it goes in front afterwards: "(v)" with 150 writes 96 01,
      // then inserts 02 to give 02 96 01.
      out.insert(at, VarintBytes(out.size() - at));
      continue;
    }
    // Only an absent argument is refused here. An explicit nil goes on to the letter's own check,
    // and 'b' packs it as 0.
    if (lua_isnone(L, arg)) {
      *error = std::string("missing value for '") + c + "' (argument " + std::to_string(arg) + ")";
      return false;
    }
    int64_t i = 0;
    switch (c) {
      case '#': {
        // The offset is 1-based, and size + 1 is allowed: nothing follows it, so a zero length is
        // written.
        if (!integer(&i) || i < 1 || static_cast<size_t>(i) > out.size() + 1) {
          *error = "bad offset for '#' (argument " + std::to_string(arg) + ")";
          return false;
        }
        auto at = static_cast<size_t>(i - 1);
        // With 5 bytes in out and offset 3, the last three are counted and 03 goes in at index 2.
        out.insert(at, VarintBytes(out.size() - at));
        break;
      }
      case 'b':
        PutVarint(out, lua_toboolean(L, arg) ? 1 : 0);
        break;
      case 'f':
      case 'F': {
        // The type is tested because lua_tonumber would also accept numeric strings.
        if (lua_type(L, arg) != LUA_TNUMBER) {
          *error = "number expected for '" + std::string(1, c) + "' (argument " +
                   std::to_string(arg) + ")";
          return false;
        }
        double d = lua_tonumber(L, arg);
        if (c == 'f') {
          auto x = static_cast<float>(d);
          uint32_t bits;
          std::memcpy(&bits, &x, 4);
          PutFixed(out, bits, 4);
        } else {
          uint64_t bits;
          std::memcpy(&bits, &d, 8);
          PutFixed(out, bits, 8);
        }
        break;
      }
      case 's':
      case 'c': {
        size_t n;
        const char* s = lua_type(L, arg) == LUA_TSTRING ? lua_tolstring(L, arg, &n) : nullptr;
        if (s == nullptr) {
          *error = "string expected for '" + std::string(1, c) + "' (argument " +
                   std::to_string(arg) + ")";
          return false;
        }
        if (c == 's') PutVarint(out, n);
        out.append(s, n);
        break;
      }
      case 'v':
      case 'i':
      case 'j':
      case 'u':
      case 'I':
      case 'J':
      case 'U':
      case 'd':
      case 'x':
      case 'y':
      case 'q':
      case 'X':
      case 'Y': {
        if (!integer(&i)) {
          *error = "integer expected for '" + std::string(1, c) + "' (argument " +
                   std::to_string(arg) + ")";
          return false;
        }
        auto u = static_cast<uint64_t>(i);
        switch (c) {
          case 'i':
            // Sign-extended to 64 bits, so a negative int32 takes ten bytes, as the wire format
            // requires.
            PutVarint(out, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(u))));
            break;
          case 'u':
            PutVarint(out, static_cast<uint32_t>(u));
            break;
          case 'j': {
            auto v = static_cast<int32_t>(static_cast<uint32_t>(u));
            // Zigzag: v >> 31 is all ones for a negative v, so -2 gives 0xFFFFFFFC ^ 0xFFFFFFFF =
            // 3, while 2 gives 4.
            PutVarint(out, (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31));
            break;
          }
          case 'J':
            PutVarint(out, (u << 1) ^ static_cast<uint64_t>(i >> 63));
            break;
          case 'd':
          case 'x':
          case 'y':
            PutFixed(out, u, 4);
            break;
          case 'q':
          case 'X':
          case 'Y':
            PutFixed(out, u, 8);
            break;
          default:
            PutVarint(out, u);
            break;
        }
        break;
      }
      default:
        *error = std::string("invalid format letter '") + c + "'";
        return false;
    }
    // Spaces and brackets skip this through continue, as they use up no argument.
    ++arg;
  }
  if (!open.empty()) {
    *error = "unbalanced '(' in format";
    return false;
  }
  return true;
}

// Packs into `out`, raising the error once the C++ scope is closed.
void PackOrRaise(lua_State* L, std::string& out, const char* fmt, int arg) {
  // lua_error may leave by longjmp, which runs no destructors, so the message is copied to the Lua
  // stack and the string destroyed first. Bytes packed before the failure remain in out.
  bool ok;
  {
    std::string error;
    ok = Pack(L, out, fmt, arg, &error);
    if (!ok) lua_pushlstring(L, error.data(), error.size());
  }
  if (!ok) lua_error(L);
}

void AppendArgs(lua_State* L, Buffer* b, int from) {
  for (int i = from; i <= lua_gettop(L); ++i) {
    size_t n;
    const char* s = luaL_checklstring(L, i, &n);
    b->bytes.append(s, n);
  }
}

int BufferNew(lua_State* L) {
  void* memory = lua_newuserdata(L, sizeof(Buffer));
  auto* b = new (memory) Buffer();
  luaL_getmetatable(L, kBufferMetatable);
  lua_setmetatable(L, -2);
  // Puts the userdata below the arguments, which then start at 2 as they do in reset(). The
  // metatable is already set, so BufferGc can clean up if AppendArgs raises.
  lua_insert(L, 1);
  AppendArgs(L, b, 2);
  lua_settop(L, 1);
  return 1;
}

int BufferGc(lua_State* L) {
  CheckBuffer(L)->~Buffer();
  return 0;
}

int BufferLen(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(CheckBuffer(L)->bytes.size()));
  return 1;
}

int BufferToString(lua_State* L) {
  Buffer* b = CheckBuffer(L);
  lua_pushfstring(L, "pb.Buffer: %p (%d bytes)", static_cast<void*>(b),
                  static_cast<int>(b->bytes.size()));
  return 1;
}

// Appends to what is there, so '#' offsets count from the start of the whole buffer.
int BufferPack(lua_State* L) {
  Buffer* b = CheckBuffer(L);
  const char* fmt = luaL_checkstring(L, 2);
  PackOrRaise(L, b->bytes, fmt, 3);
  lua_settop(L, 1);
  return 1;
}

int BufferResult(lua_State* L) {
  Buffer* b = CheckBuffer(L);
  size_t from, to;
  Range(L, 2, b->bytes.size(), &from, &to);
  lua_pushlstring(L, b->bytes.data() + from, to - from);
  return 1;
}

int BufferToHex(lua_State* L) {
  Buffer* b = CheckBuffer(L);
  size_t from, to;
  Range(L, 2, b->bytes.size(), &from, &to);
  PushHex(L, reinterpret_cast<const unsigned char*>(b->bytes.data()) + from, to - from);
  return 1;
}

int BufferReset(lua_State* L) {
  Buffer* b = CheckBuffer(L);
  b->bytes.clear();
  AppendArgs(L, b, 2);
  lua_settop(L, 1);
  return 1;
}

int BufferDelete(lua_State* L) {
  Buffer* b = CheckBuffer(L);
  // Swapping with a temporary gives the storage away to be freed at once, where clear() may keep
  // it for reuse.
  std::string().swap(b->bytes);
  return 0;
}

const luaL_Reg kBufferMethods[] = {
    {"pack", BufferPack},   {"result", BufferResult}, {"tohex", BufferToHex},
    {"reset", BufferReset}, {"delete", BufferDelete}, {nullptr, nullptr},
};

// A metatable of methods (each with the pb module as upvalue 1) and the module table.
void OpenClass(lua_State* L, const char* metatable, const char* module, const luaL_Reg* methods,
               lua_CFunction create, lua_CFunction gc, lua_CFunction len, lua_CFunction str) {
  luaL_newmetatable(L, metatable);
  int mt = lua_gettop(L);
  lua_newtable(L);
  for (const luaL_Reg* r = methods; r->name != nullptr; ++r) {
    // The opener's own upvalue is passed on to each method, since PbOptions looks at the running
    // function. The metamethods below use no options and go without.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(L, r->func, 1);
    lua_setfield(L, -2, r->name);
  }
  lua_setfield(L, mt, "__index");
  lua_pushcfunction(L, gc);
  lua_setfield(L, mt, "__gc");
  lua_pushcfunction(L, len);
  lua_setfield(L, mt, "__len");
  lua_pushcfunction(L, str);
  lua_setfield(L, mt, "__tostring");
  // The metatable stays in the registry under its name, where luaL_checkudata and the constructors
  // find it.
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushcclosure(L, create, 1);
  lua_setfield(L, -2, "new");
  for (const luaL_Reg* r = methods; r->name != nullptr; ++r) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(L, r->func, 1);
    lua_setfield(L, -2, r->name);
  }
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");  // so a module table can stand in for methods
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaded");
    if (lua_istable(L, -1)) {
      // The stack is now module table, package, package.loaded, hence -3. The entry lets require()
      // find the module.
      lua_pushvalue(L, -3);
      lua_setfield(L, -2, module);
    }
    lua_pop(L, 1);
  }
  // Leaves just the module table on top for the opener to return.
  lua_pop(L, 1);
}

// ---- io ----

int IoRead(lua_State* L) {
  const char* path = luaL_optstring(L, 1, nullptr);
  // Without a path standard input is read, and it is not closed below. Binary mode keeps the bytes
  // unchanged where text mode would translate line ends.
  FILE* f = path != nullptr ? std::fopen(path, "rb") : stdin;
  if (f == nullptr) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot open '%s'", path);
    return 2;
  }
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) luaL_addlstring(&b, chunk, n);
  // fread returns 0 both at the end and on an error, and only ferror, asked before fclose, tells
  // them apart.
  bool failed = std::ferror(f) != 0;
  if (path != nullptr) std::fclose(f);
  luaL_pushresult(&b);
  // The partial content stays on the stack, but returning 2 hands over just the nil and the
  // message above it.
  if (failed) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot read '%s'", path != nullptr ? path : "stdin");
    return 2;
  }
  return 1;
}

bool WriteArgs(lua_State* L, FILE* f, int from) {
  for (int i = from; i <= lua_gettop(L); ++i) {
    size_t n;
    const char* s = luaL_checklstring(L, i, &n);
    if (std::fwrite(s, 1, n, f) != n) return false;
  }
  return true;
}

int IoWrite(lua_State* L) {
  // The flush brings out write errors that buffering would otherwise hide.
  bool ok = WriteArgs(L, stdout, 1) && std::fflush(stdout) == 0;
  if (!ok) {
    lua_pushnil(L);
    lua_pushliteral(L, "cannot write to stdout");
    return 2;
  }
  lua_pushboolean(L, true);
  return 1;
}

int IoDump(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  // Checked before opening, so a bad argument raises while no file is open and the old contents
  // are still there.
  for (int i = 2; i <= lua_gettop(L); ++i) luaL_checkstring(L, i);
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot open '%s'", path);
    return 2;
  }
  bool ok = WriteArgs(L, f, 2);
  // fclose stands first so that it runs even after a failed write. Its result counts because
  // buffered data may be written only now.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot write '%s'", path);
    return 2;
  }
  lua_pushboolean(L, true);
  return 1;
}

const luaL_Reg kIoFunctions[] = {
    {"read", IoRead}, {"write", IoWrite}, {"dump", IoDump}, {nullptr, nullptr}};

struct TypeLetter {
  const char* type;
  char letter;
};

// First match wins when mapping a letter back to a type name.
constexpr TypeLetter kTypeLetters[] = {
    {"int32", 'i'},  {"int64", 'I'},   {"uint32", 'u'},  {"uint64", 'U'},   {"sint32", 'j'},
    {"sint64", 'J'}, {"fixed32", 'x'}, {"fixed64", 'X'}, {"sfixed32", 'y'}, {"sfixed64", 'Y'},
    {"float", 'f'},  {"double", 'F'},  {"bool", 'b'},    {"enum", 'v'},     {"string", 's'},
    {"bytes", 's'},  {"message", 's'}, {"group", 's'},
};

}  // namespace

void PushHex(lua_State* L, const unsigned char* s, size_t n) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) luaL_addchar(&b, ' ');
    luaL_addchar(&b, kDigits[s[i] >> 4]);
    luaL_addchar(&b, kDigits[s[i] & 15]);
  }
  luaL_pushresult(&b);
}

int PbPack(lua_State* L) {
  const char* fmt = luaL_checkstring(L, 1);
  bool ok;
  {
    // Both strings must be gone before lua_error below, for the same reason as in PackOrRaise.
    std::string out, error;
    ok = Pack(L, out, fmt, 2, &error);
    if (ok)
      lua_pushlstring(L, out.data(), out.size());
    else
      lua_pushlstring(L, error.data(), error.size());
  }
  if (!ok) return lua_error(L);
  return 1;
}

int PbUnpack(lua_State* L) {
  size_t n;
  const char* data = luaL_checklstring(L, 1, &n);
  const char* fmt = luaL_checkstring(L, 2);
  // One view over the whole string, for this call only; argument 1 keeps the string alive
  // meanwhile.
  Level lv{0, 0, n};
  return Unpack(L, reinterpret_cast<const unsigned char*>(data), lv, fmt, 3);
}

int PbTypeFmt(lua_State* L) {
  size_t n;
  const char* s = luaL_checklstring(L, 1, &n);
  // One character is taken as a letter, since no type name in the table is that short. 's' gives
  // "string", though bytes, message and group share it; 'd' is not in the table and gives nil.
  if (n == 1) {
    for (const TypeLetter& t : kTypeLetters) {
      if (t.letter == s[0]) {
        lua_pushstring(L, t.type);
        return 1;
      }
    }
  } else {
    for (const TypeLetter& t : kTypeLetters) {
      if (std::strcmp(t.type, s) == 0) {
        lua_pushlstring(L, &t.letter, 1);
        return 1;
      }
    }
  }
  lua_pushnil(L);
  return 1;
}

int OpenPbIo(lua_State* L) {
  luaL_openlib(L, "pb.io", kIoFunctions, 0);
  return 1;
}

int OpenPbSlice(lua_State* L) {
  OpenClass(L, kSliceMetatable, "pb.slice", kSliceMethods, SliceNew, SliceGc, SliceLen,
            SliceToString);
  return 1;
}

int OpenPbBuffer(lua_State* L) {
  OpenClass(L, kBufferMetatable, "pb.buffer", kBufferMethods, BufferNew, BufferGc, BufferLen,
            BufferToString);
  return 1;
}

}  // namespace lua::modules

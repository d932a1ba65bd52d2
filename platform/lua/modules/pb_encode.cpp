// The "pb" encoder: a Lua table walked along its type's plan into canonical protocol-buffer bytes.
#include "platform/lua/modules/pb_codec.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/engine/base/closest_name.h"
#include "platform/engine/base/log.h"
#include "platform/lua/modules/pb_codec_private.h"
#include "platform/lua/modules/pb_wire.h"

namespace lua::modules::pbs {

namespace {

using Type = gpb::FieldDescriptor;

// Development mode: a key of the table that is no field of the message is dropped by the
// encoding; say so, once per type and key, so a misspelt save field is not lost unseen.
void WarnKeysThatAreNoFields(lua_State* L, const TypeInfo& t, int index) {
  // Shared by every Lua state in the process and kept until it exits, hence the mutex.
  static std::mutex mutex;
  static std::set<std::string> warned;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // Popping the value leaves the key on top, where the type test reads it and the next lua_next
    // needs it.
    lua_pop(L, 1);
    // Number keys must not reach lua_tolstring: it would turn them into strings in place and
    // confuse lua_next.
    if (lua_type(L, -1) != LUA_TSTRING) continue;
    size_t n = 0;
    const char* key = lua_tolstring(L, -1, &n);
    const std::string_view name(key, n);
    bool field = false;
    for (const FieldInfo& f : t.fields) field = field || f.name == name;
    // A decoded message names the set member of each oneof under the oneof's name.
    for (int i = 0; i < t.desc->oneof_decl_count(); ++i)
      field = field || t.desc->oneof_decl(i)->name() == name;
    if (field) continue;
    // The zero byte keeps type "ab" with key "c" apart from type "a" with key "bc".
    std::string id = t.name + '\0' + std::string(name);
    {
      // The lock covers the insertion alone, so the name search and the logging below run without
      // it.
      std::lock_guard<std::mutex> lock(mutex);
      if (!warned.insert(std::move(id)).second) continue;
    }
    std::vector<std::string> names;
    for (const FieldInfo& f : t.fields) names.push_back(f.name);
    const std::string near = engine::ClosestName(name, names);
    engine::Log::Warning("pb.encode: '" + t.name + "' has no field '" + std::string(name) + "'" +
                         (near.empty() ? std::string() : " (did you mean '" + near + "'?)") +
                         "; the key is not encoded");
  }
}

// How each integer kind is range-checked and written: signed kinds between lo and hi, unsigned
// ones up to hi; on the wire as a varint (negative values sign-extended to 64 bits), a zigzag
// varint or fixed little-endian bytes. Indexed by the field type.
enum class IntegerWire : uint8_t { Varint, ZigZag32, ZigZag64, Fixed32, Fixed64 };
// `hi` is unsigned so that UINT64_MAX fits; for signed kinds it is at most INT64_MAX and casts
// back without loss. `lo` is read for signed kinds only.
struct IntegerKind {
  bool isSigned = false;
  int64_t lo = 0;
  uint64_t hi = 0;
  IntegerWire wire = IntegerWire::Varint;
};

// Built at compile time. Types that are not integers keep the default entry, whose range is empty
// of use, so Value indexes the table only from its integer cases.
constexpr auto kIntegerKinds = [] {
  std::array<IntegerKind, Type::MAX_TYPE + 1> k{};
  constexpr auto i32 = static_cast<uint64_t>(INT32_MAX), i64 = static_cast<uint64_t>(INT64_MAX);
  k[Type::TYPE_INT32] = {true, INT32_MIN, i32, IntegerWire::Varint};
  k[Type::TYPE_INT64] = {true, INT64_MIN, i64, IntegerWire::Varint};
  k[Type::TYPE_UINT32] = {false, 0, UINT32_MAX, IntegerWire::Varint};
  k[Type::TYPE_UINT64] = {false, 0, UINT64_MAX, IntegerWire::Varint};
  k[Type::TYPE_SINT32] = {true, INT32_MIN, i32, IntegerWire::ZigZag32};
  k[Type::TYPE_SINT64] = {true, INT64_MIN, i64, IntegerWire::ZigZag64};
  k[Type::TYPE_FIXED32] = {false, 0, UINT32_MAX, IntegerWire::Fixed32};
  k[Type::TYPE_SFIXED32] = {true, INT32_MIN, i32, IntegerWire::Fixed32};
  k[Type::TYPE_FIXED64] = {false, 0, UINT64_MAX, IntegerWire::Fixed64};
  k[Type::TYPE_SFIXED64] = {true, INT64_MIN, i64, IntegerWire::Fixed64};
  return k;
}();

const char* TypeName(lua_State* L, int index) {
  return lua_typename(L, lua_type(L, index));
}

// Encodes one top-level message. Message walks the plan and hands each field to Map, Repeated or
// Value, and Value calls Message again for nested types. Each of them returns false once `error`
// is filled in, and callers must then stop at once: the bytes and the Lua stack are left as they
// were at the failure, and Encode restores the stack.
class Encoder {
 public:
  Encoder(lua_State* L, const Options& options, Schema* schema, std::string* buf)
      : L_(L), options_(options), schema_(schema), buf_(*buf) {
    // The buffer keeps the size of the last message, so steady encoding neither allocates nor
    // clears memory it is about to overwrite.
    if (buf_.size() < 256) buf_.resize(256);
  }

  // Writes the fields alone; the tag and the length or end-group tag around a nested message are
  // the caller's work in Value. `index` must be absolute, because values are pushed while it is in
  // use.
  bool Message(TypeInfo* t, int index, int depth) {
    // This also ends the recursion when a table of a recursive message type contains itself.
    if (depth > kMaxDepth)
      return Fail("message nesting deeper than " + std::to_string(kMaxDepth) + " levels in '" +
                  t->name + "'");
    // Asked for at each level, since the values of the outer levels stay on the stack during the
    // recursion.
    if (!lua_checkstack(L_, 8)) return Fail("Lua stack exhausted");
    int top = lua_gettop(L_);
    if (options_.encodeHooks && t->encodeHook != LUA_NOREF) {
      lua_pushvalue(L_, index);
      if (!CallHook(L_, t->encodeHook, t->name, &error)) return false;
      // From here on the hook's result is encoded in place of the original value. The table check
      // comes afterwards, so a hook may build the table from something else.
      index = lua_gettop(L_);
    }
    if (!lua_istable(L_, index))
      return Raise("table expected for '" + t->name + "', got " + TypeName(L_, index));
    // For each oneof, the position in `fields` of the member already found, or -1. Up to 16 oneofs
    // need no heap allocation.
    int oneofSeen[16];
    std::vector<int> moreOneofs;
    int* seen = oneofSeen;
    if (t->oneofMembers.size() > 16) {
      moreOneofs.assign(t->oneofMembers.size(), -1);
      seen = moreOneofs.data();
    } else {
      std::fill_n(oneofSeen, t->oneofMembers.size(), -1);
    }
    // Fields go out in plan order; the order in which Lua would iterate the table is unspecified
    // and would make the bytes vary.
    for (size_t i = 0; i < t->fields.size(); ++i) {
      const FieldInfo& f = t->fields[i];
      PushName(L_, f);
      // A raw read ignores __index, so a value inherited through a metatable counts as absent.
      lua_rawget(L_, index);
      int v = lua_gettop(L_);
      if (lua_isnil(L_, v)) {
        lua_pop(L_, 1);
        if (f.required) return Fail("missing required field '" + f.fd->full_name() + "'");
        continue;
      }
      // Checked before the value is looked at, so a member holding its default counts as set too.
      // With fields 2 and 5 in oneof 0, field 2 stores 2 in seen[0] and field 5 then finds it and
      // fails.
      if (f.oneof >= 0) {
        int& other = seen[f.oneof];
        if (other >= 0)
          return Raise("more than one field of oneof '" +
                       f.fd->real_containing_oneof()->full_name() + "' is set ('" +
                       t->fields[static_cast<size_t>(other)].name + "' and '" + f.name + "')");
        other = static_cast<int>(i);
      }
      // Only a singular field can be left out for being at its default; list elements and map
      // entries are written even when zero.
      bool ok = f.isMap ? Map(f, v, depth)
                : f.repeated
                    ? Repeated(f, v, depth)
                    : Value(f, v, true, f.implicitPresence && !options_.encodeDefaults, depth);
      if (!ok) return false;
      // Drops the value together with anything an enum hook left above it.
      lua_settop(L_, v - 1);
    }
    if (engine::Log::DevelopmentWarnings()) WarnKeysThatAreNoFields(L_, *t, index);
    lua_settop(L_, top);
    return true;
  }

  size_t size() const { return len_; }
  // Call once, after the last write: until then the buffer is longer than the message and its tail
  // holds stale bytes.
  void Finish() { buf_.resize(len_); }

  CodecError error;

 private:
  bool Fail(std::string message) {
    error.message = std::move(message);
    return false;
  }
  // Like Fail, but also sets the `raise` flag for the caller of Encode. It is used for wrong
  // values and unusable types, while the depth limit, an exhausted stack and a missing required
  // field go through Fail.
  bool Raise(std::string message) {
    error.raise = true;
    return Fail(std::move(message));
  }
  // Plans are resolved on first use and cached in the field, which lets a message type contain
  // itself. A null result means there is no usable plan, and callers must test for it.
  TypeInfo* Sub(const FieldInfo& f) {
    if (f.sub == nullptr && f.subDesc != nullptr) f.sub = schema_->Plan(f.subDesc);
    return f.sub;
  }
  bool NotLoaded(const FieldInfo& f) {
    return Raise("field '" + f.fd->full_name() + "': type '" + f.typeName + "' is not loaded");
  }
  bool BadType(const FieldInfo& f, int index, const char* expected) {
    return Raise("field '" + f.fd->full_name() + "': " + expected + " expected, got " +
                 TypeName(L_, index));
  }

  // Makes room for n bytes without advancing len_. The pointer is good only until the next
  // Reserve, which may move the buffer. With size 256 and len_ 250, a request for 10 grows it to
  // max(512, 260) = 512.
  char* Reserve(size_t n) {
    if (len_ + n > buf_.size()) buf_.resize(std::max(buf_.size() * 2, len_ + n));
    return &buf_[len_];
  }
  // `p` must not point into the buffer itself, since Reserve may reallocate it before the copy.
  void Put(const char* p, size_t n) {
    std::memcpy(Reserve(n), p, n);
    len_ += n;
  }
  // Ten bytes is the longest varint: 64 bits at 7 bits per byte.
  void Varint(uint64_t v) { len_ += PutVarint(Reserve(10), v); }
  // Shifting gives little-endian order on any host: 0x01020304 goes out as 04 03 02 01.
  void Fixed32(uint32_t v) {
    char* p = Reserve(4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
    len_ += 4;
  }
  void Fixed64(uint64_t v) {
    char* p = Reserve(8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (8 * i));
    len_ += 8;
  }
  // Length-prefixed section: one byte is reserved, and the body moves when the length needs more.
  size_t BeginLength() {
    Reserve(1);
    // Returns the offset where the body starts, not a pointer, because the buffer may move before
    // EndLength.
    return ++len_;
  }
  // Fills in the length of the section opened at `start`. Nested sections must be closed innermost
  // first: only bytes from `start` on move, so the offsets of the outer sections stay valid. For a
  // body of 300 bytes, `extra` is 1, the body moves up one byte, and AC 02 is written in front of
  // it.
  void EndLength(size_t start) {
    size_t n = len_ - start;
    if (n < 0x80) {
      buf_[start - 1] = static_cast<char>(n);
      return;
    }
    size_t extra = 0;
    // Counts the length bytes beyond the reserved one. For 20000, v starts at 156, one round
    // leaves 1, and the final increment gives 2, so the length takes three bytes.
    for (size_t v = n >> 7; v >= 0x80; v >>= 7) ++extra;
    ++extra;
    Reserve(extra);
    // The ranges overlap, hence memmove, and it must run before the length is written over the
    // first bytes of the body.
    std::memmove(&buf_[start + extra], &buf_[start], n);
    len_ += extra;
    size_t at = start - 1;
    size_t v = n;
    while (v >= 0x80) {
      buf_[at++] = static_cast<char>((v & 0x7f) | 0x80);
      v >>= 7;
    }
    buf_[at] = static_cast<char>(v);
  }

  // Why a number or string did not convert: a string that reads as no integer, a fraction, or a
  // value outside 64 bits.
  bool NotAnInteger(const FieldInfo& f, int index, int type) {
    if (type == LUA_TSTRING) return BadType(f, index, "integer");
    double d = lua_tonumber(L_, index);
    // 1.5 and NaN take this branch; a whole number such as 1e30, and infinity, equal their own
    // floor and are reported as out of range.
    if (std::floor(d) != d) {
      char text[64];
      std::snprintf(text, sizeof text, "%.17g", d);
      return Raise("field '" + f.fd->full_name() + "': integer expected, got " + text);
    }
    return Raise("field '" + f.fd->full_name() + "': value out of range");
  }
  // Strings pass the type check, and ToInt64 decides whether they read as an integer. `*out` may
  // have been written even when the range check fails.
  bool Integer(const FieldInfo& f, int index, int64_t lo, int64_t hi, int64_t* out) {
    int type = lua_type(L_, index);
    if (type != LUA_TNUMBER && type != LUA_TSTRING) return BadType(f, index, "integer");
    if (!ToInt64(L_, index, out)) return NotAnInteger(f, index, type);
    if (*out < lo || *out > hi)
      return Raise("field '" + f.fd->full_name() + "': value out of range");
    return true;
  }
  // Separate from Integer because values above INT64_MAX do not fit its signed bounds.
  bool Unsigned(const FieldInfo& f, int index, uint64_t hi, uint64_t* out) {
    int type = lua_type(L_, index);
    if (type != LUA_TNUMBER && type != LUA_TSTRING) return BadType(f, index, "integer");
    if (!ToUInt64(L_, index, out)) return NotAnInteger(f, index, type);
    if (*out > hi) return Raise("field '" + f.fd->full_name() + "': value out of range");
    return true;
  }

  bool Repeated(const FieldInfo& f, int index, int depth) {
    if (!lua_istable(L_, index)) return BadType(f, index, "table");
    size_t n = lua_objlen(L_, index);
    // An empty list writes nothing, not even the tag of a packed field.
    if (n == 0) return true;
    // One tag and one length cover all the elements. The int32 list 1, 2, 300 has the body 01 02
    // AC 02, so its length is 4. Zeros are kept, as dropping one would shift the elements after
    // it.
    if (f.packed) {
      Put(f.packedTag, f.packedTagLen);
      size_t start = BeginLength();
      for (size_t i = 1; i <= n; ++i) {
        lua_rawgeti(L_, index, static_cast<int>(i));
        if (!Value(f, lua_gettop(L_), false, false, depth)) return false;
        lua_pop(L_, 1);
      }
      EndLength(start);
      return true;
    }
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L_, index, static_cast<int>(i));
      if (!Value(f, lua_gettop(L_), true, false, depth)) return false;
      lua_pop(L_, 1);
    }
    return true;
  }

  // One encoded entry with its sort key. Only the member that suits the key type is set; the
  // others stay equal in all entries, so the comparison falls through them.
  struct MapEntry {
    int64_t i = 0;
    uint64_t u = 0;
    std::string key;
    std::string bytes;
  };

  // lua_next yields entries in no fixed order, so each is encoded at the end of the buffer, copied
  // out and rolled back, and the sorted copies are appended at the end.
  bool Map(const FieldInfo& f, int index, int depth) {
    if (!lua_istable(L_, index)) return BadType(f, index, "table");
    TypeInfo* entry = Sub(f);
    if (entry == nullptr) return NotLoaded(f);
    // Relies on the plan of a map entry holding the key first and the value second.
    const FieldInfo& keyField = entry->fields[0];
    const FieldInfo& valueField = entry->fields[1];
    std::vector<MapEntry> entries;
    lua_pushnil(L_);
    while (lua_next(L_, index) != 0) {
      int value = lua_gettop(L_);
      size_t from = len_;
      Put(f.tag, f.tagLen);
      size_t start = BeginLength();
      // Both parts are written even at their defaults. In a map from string to int32 with field
      // number 1, a = 1 becomes 0A 05 0A 01 61 10 01.
      if (!Value(keyField, value - 1, true, false, depth) ||
          !Value(valueField, value, true, false, depth))
        return false;
      EndLength(start);
      MapEntry e;
      // Value has already accepted this key, so the conversion results are not tested again.
      // Signed and unsigned keys are held apart so that -1 sorts before 2 while values above
      // INT64_MAX sort last.
      switch (keyField.type) {
        case Type::TYPE_STRING: {
          size_t n;
          const char* s = lua_tolstring(L_, value - 1, &n);
          e.key.assign(s, n);
          break;
        }
        case Type::TYPE_BOOL:
          e.u = lua_toboolean(L_, value - 1) ? 1 : 0;
          break;
        case Type::TYPE_UINT32:
        case Type::TYPE_UINT64:
        case Type::TYPE_FIXED32:
        case Type::TYPE_FIXED64:
          ToUInt64(L_, value - 1, &e.u);
          break;
        default:
          ToInt64(L_, value - 1, &e.i);
          break;
      }
      // The copy must come before the rollback, because the next entry overwrites these bytes.
      e.bytes.assign(&buf_[from], len_ - from);
      len_ = from;
      entries.push_back(std::move(e));
      // Leaves just the key on top for lua_next, whatever a hook pushed.
      lua_settop(L_, value - 1);
    }
    // Sorted by key, as deterministic serializers do, so the same table gives the same bytes.
    std::sort(entries.begin(), entries.end(), [](const MapEntry& a, const MapEntry& b) {
      // std::string compares as unsigned bytes, so the order does not depend on the locale.
      if (a.key != b.key) return a.key < b.key;
      if (a.i != b.i) return a.i < b.i;
      return a.u < b.u;
    });
    for (const MapEntry& e : entries) Put(e.bytes.data(), e.bytes.size());
    return true;
  }

  // Writes one value, with its tag unless it is an element of a packed field. `skipDefault`
  // leaves out a value equal to the field's default (proto3 fields without presence).
  bool Value(const FieldInfo& f, int index, bool withTag, bool skipDefault, int depth) {
    int64_t i = 0;
    uint64_t u = 0;
    // Each case calls this only after its checks, so a skipped value leaves no stray tag behind.
    auto tag = [&] {
      if (withTag) Put(f.tag, f.tagLen);
    };
    switch (f.type) {
      case Type::TYPE_INT32:
      case Type::TYPE_INT64:
      case Type::TYPE_UINT32:
      case Type::TYPE_UINT64:
      case Type::TYPE_SINT32:
      case Type::TYPE_SINT64:
      case Type::TYPE_FIXED32:
      case Type::TYPE_SFIXED32:
      case Type::TYPE_FIXED64:
      case Type::TYPE_SFIXED64: {
        const IntegerKind& kind = kIntegerKinds[f.type];
        uint64_t bits;
        if (kind.isSigned) {
          if (!Integer(f, index, kind.lo, static_cast<int64_t>(kind.hi), &i)) return false;
          bits = static_cast<uint64_t>(i);  // a negative int32 goes out sign-extended
        } else {
          if (!Unsigned(f, index, kind.hi, &u)) return false;
          bits = u;
        }
        if (skipDefault && bits == 0) return true;
        tag();
        switch (kind.wire) {
          case IntegerWire::Varint:
            Varint(bits);
            break;
          // Maps small negative numbers to short varints: -1 gives FFFFFFFE ^ FFFFFFFF = 1, and 1
          // gives 2. The work is done in 32 bits so that the result never exceeds five bytes.
          case IntegerWire::ZigZag32: {
            const auto v = static_cast<int32_t>(i);
            Varint((static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31));
            break;
          }
          case IntegerWire::ZigZag64:
            Varint((bits << 1) ^ static_cast<uint64_t>(i >> 63));
            break;
          case IntegerWire::Fixed32:
            // The low 32 bits are the two's complement form, so an sfixed32 of -1 becomes FF FF FF
            // FF.
            Fixed32(static_cast<uint32_t>(bits));
            break;
          case IntegerWire::Fixed64:
            Fixed64(bits);
            break;
        }
        return true;
      }
      case Type::TYPE_DOUBLE: {
        // Unlike the integer kinds, floating-point fields take no numeric strings.
        if (lua_type(L_, index) != LUA_TNUMBER) return BadType(f, index, "number");
        double d = lua_tonumber(L_, index);
        // Proto3 leaves out +0.0 only; -0.0 has presence on the wire.
        if (skipDefault && d == 0 && !std::signbit(d)) return true;
        tag();
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        Fixed64(bits);
        return true;
      }
      case Type::TYPE_FLOAT: {
        if (lua_type(L_, index) != LUA_TNUMBER) return BadType(f, index, "number");
        // The default test uses the narrowed value, so a double such as 1e-50 becomes zero here
        // and may be left out.
        float x = static_cast<float>(lua_tonumber(L_, index));
        if (skipDefault && x == 0 && !std::signbit(x)) return true;
        tag();
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        Fixed32(bits);
        return true;
      }
      case Type::TYPE_BOOL: {
        // Checked strictly, because lua_toboolean would read 0 or any string as true.
        if (lua_type(L_, index) != LUA_TBOOLEAN) return BadType(f, index, "boolean");
        bool b = lua_toboolean(L_, index) != 0;
        if (skipDefault && !b) return true;
        tag();
        Varint(b ? 1 : 0);
        return true;
      }
      case Type::TYPE_STRING:
      case Type::TYPE_BYTES: {
        if (lua_type(L_, index) != LUA_TSTRING)
          return BadType(f, index, f.type == Type::TYPE_STRING ? "string" : "bytes");
        size_t n;
        // The explicit length keeps zero bytes inside the string.
        const char* s = lua_tolstring(L_, index, &n);
        if (skipDefault && n == 0) return true;
        if (f.utf8 && !IsUtf8(reinterpret_cast<const uint8_t*>(s), n))
          return Raise("field '" + f.fd->full_name() + "': string is not valid UTF-8");
        tag();
        Varint(n);
        Put(s, n);
        return true;
      }
      case Type::TYPE_ENUM: {
        int number;
        if (options_.encodeHooks && schema_->EnumHooks()) {
          int ref = schema_->Hook(f.typeName, true);
          if (ref != LUA_NOREF) {
            lua_pushvalue(L_, index);
            if (!CallHook(L_, ref, f.typeName, &error)) return false;
            // The checks below see the hook's result, so a hook may turn any value into an enum
            // name or number.
            index = lua_gettop(L_);
          }
        }
        // Only a name needs the enum's descriptor; a number can be encoded without it.
        if (lua_type(L_, index) == LUA_TSTRING && f.enumType == nullptr) {
          return Raise("field '" + f.fd->full_name() + "': enum type '" + f.typeName +
                       "' is not loaded");
        } else if (lua_type(L_, index) == LUA_TSTRING) {
          // A string is looked up as a name even if it looks like a number, so "5" is not read as
          // 5.
          const gpb::EnumValueDescriptor* ev = f.enumType->FindValueByName(lua_tostring(L_, index));
          if (ev == nullptr)
            return Raise("field '" + f.fd->full_name() + "': '" + lua_tostring(L_, index) +
                         "' is not a value of enum '" + f.enumType->full_name() + "'");
          number = ev->number();
        } else if (lua_type(L_, index) == LUA_TNUMBER) {
          // Any 32-bit number passes, including one the enum does not name.
          if (!Integer(f, index, INT32_MIN, INT32_MAX, &i)) return false;
          number = static_cast<int>(i);
        } else {
          return BadType(f, index, "enum name or number");
        }
        if (skipDefault && number == 0) return true;
        tag();
        // A negative number is sign-extended and takes ten bytes, as for int32.
        Varint(static_cast<uint64_t>(static_cast<int64_t>(number)));
        return true;
      }
      case Type::TYPE_MESSAGE: {
        TypeInfo* sub = Sub(f);
        if (sub == nullptr) return NotLoaded(f);
        // An encode hook may turn any value into the table.
        if (!lua_istable(L_, index) && (!options_.encodeHooks || sub->encodeHook == LUA_NOREF))
          return BadType(f, index, "table");
        // An empty table still writes the tag and a zero length, which keeps the field present.
        tag();
        size_t start = BeginLength();
        if (!Message(sub, index, depth + 1)) return false;
        EndLength(start);
        return true;
      }
      case Type::TYPE_GROUP: {
        TypeInfo* sub = Sub(f);
        if (sub == nullptr) return NotLoaded(f);
        if (!lua_istable(L_, index) && (!options_.encodeHooks || sub->encodeHook == LUA_NOREF))
          return BadType(f, index, "table");
        tag();
        if (!Message(sub, index, depth + 1)) return false;
        // A group has no length; it ends with a tag of wire type 4. For field number 3 that is (3
        // << 3) | 4 = 28, the byte 1C.
        Varint((static_cast<uint64_t>(f.number) << 3) | 4);
        return true;
      }
    }
    return Raise("field '" + f.fd->full_name() + "': unsupported type");
  }

  lua_State* L_;
  // Held by reference, like the buffer, so both must outlive the encoder.
  const Options& options_;
  Schema* schema_;
  std::string& buf_;
  // Bytes written so far. The buffer's own size is only the room available, and map entries are
  // rolled back by lowering this value.
  size_t len_ = 0;
};

}  // namespace

// Leaves the Lua stack as it found it on both outcomes. `error` is set only on failure, and `out`
// then holds no usable message.
bool Encode(lua_State* L, const Options& options, TypeInfo* type, int index, std::string* out,
            CodecError* error) {
  int top = lua_gettop(L);
  // Made absolute because the encoder pushes values: with three values on the stack, -1 becomes 3.
  if (index < 0) index = top + index + 1;
  Encoder encoder(L, options, type->schema, out);
  bool ok = encoder.Message(type, index, 1);
  // Also drops whatever an encoding that stopped halfway left on the stack.
  lua_settop(L, top);
  if (!ok) {
    *error = std::move(encoder.error);
    return false;
  }
  encoder.Finish();
  return true;
}

}  // namespace lua::modules::pbs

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
#include "platform/lua/modules/pb_wire.h"

namespace lua::modules::pbs {

namespace {

// Development mode: a key of the table that is no field of the message is dropped by the
// encoding; say so, once per type and key, so a misspelt save field is not lost unseen.
void WarnKeysThatAreNoFields(lua_State* L, const TypeInfo& t, int index) {
  static std::mutex mutex;
  static std::set<std::string> warned;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    lua_pop(L, 1);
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
    std::string id = t.name + '\0' + std::string(name);
    {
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

using Type = gpb::FieldDescriptor;

constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

// How each integer kind is range-checked and written: signed kinds between lo and hi, unsigned
// ones up to hi; on the wire as a varint (negative values sign-extended to 64 bits), a zigzag
// varint or fixed little-endian bytes. Indexed by the field type.
enum class IntegerWire : uint8_t { Varint, ZigZag32, ZigZag64, Fixed32, Fixed64 };
struct IntegerKind {
  bool isSigned = false;
  int64_t lo = 0;
  uint64_t hi = 0;
  IntegerWire wire = IntegerWire::Varint;
};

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

bool IsUtf8(const uint8_t* s, size_t size) {
  return engine::text::IsValidUtf8(std::string_view(reinterpret_cast<const char*>(s), size));
}

const char* TypeName(lua_State* L, int index) {
  return lua_typename(L, lua_type(L, index));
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
                     (overflow ? kCStackOverflow : m != nullptr ? m : "(error object)");
    lua_pop(L, 1);
    return false;
  }
  if (lua_isnil(L, -1))
    lua_pop(L, 1);
  else
    lua_replace(L, -2);
  return true;
}

// ---- encoding ----

class Encoder {
 public:
  Encoder(lua_State* L, const Options& options, Schema* schema, std::string* buf)
      : L_(L), options_(options), schema_(schema), buf_(*buf) {
    // The buffer keeps the size of the last message, so steady encoding neither allocates nor
    // clears memory it is about to overwrite.
    if (buf_.size() < 256) buf_.resize(256);
  }

  bool Message(TypeInfo* t, int index, int depth) {
    if (depth > kMaxDepth)
      return Fail("message nesting deeper than " + std::to_string(kMaxDepth) + " levels in '" +
                  t->name + "'");
    if (!lua_checkstack(L_, 8)) return Fail("Lua stack exhausted");
    int top = lua_gettop(L_);
    if (options_.encodeHooks && t->encodeHook != LUA_NOREF) {
      lua_pushvalue(L_, index);
      if (!CallHook(L_, t->encodeHook, t->name, &error)) return false;
      index = lua_gettop(L_);
    }
    if (!lua_istable(L_, index))
      return Raise("table expected for '" + t->name + "', got " + TypeName(L_, index));
    int oneofSeen[16];
    std::vector<int> moreOneofs;
    int* seen = oneofSeen;
    if (t->oneofMembers.size() > 16) {
      moreOneofs.assign(t->oneofMembers.size(), -1);
      seen = moreOneofs.data();
    } else {
      std::fill_n(oneofSeen, t->oneofMembers.size(), -1);
    }
    for (size_t i = 0; i < t->fields.size(); ++i) {
      const FieldInfo& f = t->fields[i];
      PushName(L_, f);
      lua_rawget(L_, index);
      int v = lua_gettop(L_);
      if (lua_isnil(L_, v)) {
        lua_pop(L_, 1);
        if (f.required) return Fail("missing required field '" + f.fd->full_name() + "'");
        continue;
      }
      if (f.oneof >= 0) {
        int& other = seen[f.oneof];
        if (other >= 0)
          return Raise("more than one field of oneof '" +
                       f.fd->real_containing_oneof()->full_name() + "' is set ('" +
                       t->fields[static_cast<size_t>(other)].name + "' and '" + f.name + "')");
        other = static_cast<int>(i);
      }
      bool ok = f.isMap ? Map(f, v, depth)
                : f.repeated
                    ? Repeated(f, v, depth)
                    : Value(f, v, true, f.implicitPresence && !options_.encodeDefaults, depth);
      if (!ok) return false;
      lua_settop(L_, v - 1);
    }
    if (engine::Log::DevelopmentWarnings()) WarnKeysThatAreNoFields(L_, *t, index);
    lua_settop(L_, top);
    return true;
  }

  size_t size() const { return len_; }
  void Finish() { buf_.resize(len_); }

  CodecError error;

 private:
  bool Fail(std::string message) {
    error.message = std::move(message);
    return false;
  }
  bool Raise(std::string message) {
    error.raise = true;
    return Fail(std::move(message));
  }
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

  char* Reserve(size_t n) {
    if (len_ + n > buf_.size()) buf_.resize(std::max(buf_.size() * 2, len_ + n));
    return &buf_[len_];
  }
  void Put(const char* p, size_t n) {
    std::memcpy(Reserve(n), p, n);
    len_ += n;
  }
  void Varint(uint64_t v) { len_ += PutVarint(Reserve(10), v); }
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
    return ++len_;
  }
  void EndLength(size_t start) {
    size_t n = len_ - start;
    if (n < 0x80) {
      buf_[start - 1] = static_cast<char>(n);
      return;
    }
    size_t extra = 0;
    for (size_t v = n >> 7; v >= 0x80; v >>= 7) ++extra;
    ++extra;
    Reserve(extra);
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

  bool Integer(const FieldInfo& f, int index, int64_t lo, int64_t hi, int64_t* out) {
    int type = lua_type(L_, index);
    if (type != LUA_TNUMBER && type != LUA_TSTRING) return BadType(f, index, "integer");
    if (!ToInt64(L_, index, out)) {
      if (type == LUA_TSTRING) return BadType(f, index, "integer");
      double d = lua_tonumber(L_, index);
      if (std::floor(d) != d) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", d);
        return Raise("field '" + f.fd->full_name() + "': integer expected, got " + text);
      }
      return Raise("field '" + f.fd->full_name() + "': value out of range");
    }
    if (*out < lo || *out > hi)
      return Raise("field '" + f.fd->full_name() + "': value out of range");
    return true;
  }
  bool Unsigned(const FieldInfo& f, int index, uint64_t hi, uint64_t* out) {
    int type = lua_type(L_, index);
    if (type != LUA_TNUMBER && type != LUA_TSTRING) return BadType(f, index, "integer");
    if (!ToUInt64(L_, index, out)) {
      if (type == LUA_TSTRING) return BadType(f, index, "integer");
      double d = lua_tonumber(L_, index);
      if (std::floor(d) != d) {
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", d);
        return Raise("field '" + f.fd->full_name() + "': integer expected, got " + text);
      }
      return Raise("field '" + f.fd->full_name() + "': value out of range");
    }
    if (*out > hi) return Raise("field '" + f.fd->full_name() + "': value out of range");
    return true;
  }

  bool Repeated(const FieldInfo& f, int index, int depth) {
    if (!lua_istable(L_, index)) return BadType(f, index, "table");
    size_t n = lua_objlen(L_, index);
    if (n == 0) return true;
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

  struct MapEntry {
    int64_t i = 0;
    uint64_t u = 0;
    std::string key;
    std::string bytes;
  };

  bool Map(const FieldInfo& f, int index, int depth) {
    if (!lua_istable(L_, index)) return BadType(f, index, "table");
    TypeInfo* entry = Sub(f);
    if (entry == nullptr) return NotLoaded(f);
    const FieldInfo& keyField = entry->fields[0];
    const FieldInfo& valueField = entry->fields[1];
    std::vector<MapEntry> entries;
    lua_pushnil(L_);
    while (lua_next(L_, index) != 0) {
      int value = lua_gettop(L_);
      size_t from = len_;
      Put(f.tag, f.tagLen);
      size_t start = BeginLength();
      if (!Value(keyField, value - 1, true, false, depth) ||
          !Value(valueField, value, true, false, depth))
        return false;
      EndLength(start);
      MapEntry e;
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
      e.bytes.assign(&buf_[from], len_ - from);
      len_ = from;
      entries.push_back(std::move(e));
      lua_settop(L_, value - 1);
    }
    // Sorted by key, as deterministic serializers do, so the same table gives the same bytes.
    std::sort(entries.begin(), entries.end(), [](const MapEntry& a, const MapEntry& b) {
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
          case IntegerWire::ZigZag32: {
            const auto v = static_cast<int32_t>(i);
            Varint((static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31));
            break;
          }
          case IntegerWire::ZigZag64:
            Varint((bits << 1) ^ static_cast<uint64_t>(i >> 63));
            break;
          case IntegerWire::Fixed32:
            Fixed32(static_cast<uint32_t>(bits));
            break;
          case IntegerWire::Fixed64:
            Fixed64(bits);
            break;
        }
        return true;
      }
      case Type::TYPE_DOUBLE: {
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
        float x = static_cast<float>(lua_tonumber(L_, index));
        if (skipDefault && x == 0 && !std::signbit(x)) return true;
        tag();
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        Fixed32(bits);
        return true;
      }
      case Type::TYPE_BOOL: {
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
            index = lua_gettop(L_);
          }
        }
        if (lua_type(L_, index) == LUA_TSTRING && f.enumType == nullptr) {
          return Raise("field '" + f.fd->full_name() + "': enum type '" + f.typeName +
                       "' is not loaded");
        } else if (lua_type(L_, index) == LUA_TSTRING) {
          const gpb::EnumValueDescriptor* ev = f.enumType->FindValueByName(lua_tostring(L_, index));
          if (ev == nullptr)
            return Raise("field '" + f.fd->full_name() + "': '" + lua_tostring(L_, index) +
                         "' is not a value of enum '" + f.enumType->full_name() + "'");
          number = ev->number();
        } else if (lua_type(L_, index) == LUA_TNUMBER) {
          if (!Integer(f, index, INT32_MIN, INT32_MAX, &i)) return false;
          number = static_cast<int>(i);
        } else {
          return BadType(f, index, "enum name or number");
        }
        if (skipDefault && number == 0) return true;
        tag();
        Varint(static_cast<uint64_t>(static_cast<int64_t>(number)));
        return true;
      }
      case Type::TYPE_MESSAGE: {
        TypeInfo* sub = Sub(f);
        if (sub == nullptr) return NotLoaded(f);
        // An encode hook may turn any value into the table.
        if (!lua_istable(L_, index) && (!options_.encodeHooks || sub->encodeHook == LUA_NOREF))
          return BadType(f, index, "table");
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
        Varint((static_cast<uint64_t>(f.number) << 3) | 4);
        return true;
      }
    }
    return Raise("field '" + f.fd->full_name() + "': unsupported type");
  }

  lua_State* L_;
  const Options& options_;
  Schema* schema_;
  std::string& buf_;
  size_t len_ = 0;
};

// ---- decoding ----

class Decoder {
 public:
  Decoder(lua_State* L, const Options& options, Schema* schema, const uint8_t* begin)
      : L_(L), options_(options), schema_(schema), begin_(begin) {}

  // Fills the table at `table` from [p, end), or up to the end-group tag of `group`.
  bool Message(TypeInfo* t, const uint8_t*& p, const uint8_t* end, int table, int depth,
               uint32_t group) {
    if (depth > kMaxDepth)
      return Fail(p, "message nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!lua_checkstack(L_, t->repeatedCount + 12)) return Fail(p, "Lua stack exhausted");
    int top = lua_gettop(L_);
    size_t base = slots_.size();
    slots_.resize(base + static_cast<size_t>(t->repeatedCount));
    bool closed = false;
    while (p < end) {
      const uint8_t* at = p;
      uint64_t tag;
      if (!ReadVarint(p, end, &tag)) return Fail(at, "malformed tag");
      uint64_t number = tag >> 3;
      unsigned wt = static_cast<unsigned>(tag & 7);
      if (number == 0 || number > 0x1fffffff) return Fail(at, "invalid field number");
      if (wt == 4) {
        if (group == 0 || number != group) return Fail(at, "unexpected end of group");
        closed = true;
        break;
      }
      const FieldInfo* f = t->FindNumber(static_cast<uint32_t>(number));
      if (f == nullptr) {
        if (!Skip(p, end, wt, static_cast<uint32_t>(number), depth)) return false;
        continue;
      }
      bool packedForm = f->repeated && f->packable && wt == 2;
      if (wt > 5) return Fail(at, "invalid wire type");
      if (wt != f->wireType && !packedForm) return Mismatch(at, *f, wt);
      if (f->message && Sub(*f) == nullptr) return NotLoaded(at, *f);
      if (f->repeated) {
        Slot& slot = slots_[base + static_cast<size_t>(f->repSlot)];
        if (slot.stack == 0) {
          NewContainer(f->isMap ? 'm' : 'a');
          slot.stack = lua_gettop(L_);
        }
        if (f->isMap) {
          if (!MapEntry(*f, p, end, slot.stack, depth)) return false;
        } else if (packedForm) {
          const uint8_t* sectionEnd = nullptr;
          if (!Length(p, end, &sectionEnd)) return false;
          while (p < sectionEnd) {
            if (!Scalar(*f, p, sectionEnd)) return false;
            lua_rawseti(L_, slot.stack, ++slot.count);
          }
        } else {
          if (f->wireType == 2 && f->message) {
            NewMessageTable(f->sub);
            if (!Sub(*f, p, end, lua_gettop(L_), depth)) return false;
          } else if (f->wireType == 3) {
            NewMessageTable(f->sub);
            if (!Message(f->sub, p, end, lua_gettop(L_), depth + 1, f->number) || !Hook(f->sub))
              return false;
          } else if (!Scalar(*f, p, end)) {
            return false;
          }
          // Decoding a submessage may have grown slots_, so the slot is looked up again.
          Slot& after = slots_[base + static_cast<size_t>(f->repSlot)];
          lua_rawseti(L_, after.stack, ++after.count);
        }
        continue;
      }
      PushName(L_, *f);
      if (f->message) {
        // A message field seen twice merges, as the wire format says, and so does a table
        // already there when decoding into a given one.
        PushName(L_, *f);
        lua_rawget(L_, table);
        if (!lua_istable(L_, -1)) {
          lua_pop(L_, 1);
          NewMessageTable(f->sub);
        }
        bool ok =
            f->wireType == 3
                ? Message(f->sub, p, end, lua_gettop(L_), depth + 1, f->number) && Hook(f->sub)
                : Sub(*f, p, end, lua_gettop(L_), depth);
        if (!ok) return false;
      } else if (!Scalar(*f, p, end)) {
        return false;
      }
      lua_rawset(L_, table);
      if (f->oneof >= 0) {
        // The last member of a oneof on the wire is the one that is set; the oneof's own name
        // says which.
        for (int other : t->oneofMembers[static_cast<size_t>(f->oneof)]) {
          const FieldInfo& o = t->fields[static_cast<size_t>(other)];
          if (&o == f) continue;
          PushName(L_, o);
          lua_pushnil(L_);
          lua_rawset(L_, table);
        }
        const std::string& oneof = f->fd->containing_oneof()->name();
        lua_pushlstring(L_, oneof.data(), oneof.size());
        PushName(L_, *f);
        lua_rawset(L_, table);
      }
    }
    if (group != 0 && !closed) return Fail(p, "unterminated group");
    if (t->repeatedCount > 0) {
      for (const FieldInfo& f : t->fields) {
        if (f.repSlot < 0) continue;
        Slot& slot = slots_[base + static_cast<size_t>(f.repSlot)];
        if (slot.stack == 0) continue;
        PushName(L_, f);
        lua_pushvalue(L_, slot.stack);
        lua_rawset(L_, table);
      }
    }
    slots_.resize(base);
    lua_settop(L_, top);
    if (t->hasRequired) {
      for (const FieldInfo& f : t->fields) {
        if (!f.required) continue;
        PushName(L_, f);
        lua_rawget(L_, table);
        bool missing = lua_isnil(L_, -1);
        lua_pop(L_, 1);
        if (missing) return Fail(p, "missing required field '" + f.fd->full_name() + "'");
      }
    }
    const std::vector<int>* defaults = options_.defaults == DefaultsMode::Auto  ? &t->autoDefaults
                                       : options_.defaults == DefaultsMode::Use ? &t->useDefaults
                                                                                : nullptr;
    if (defaults != nullptr) {
      for (int index : *defaults) {
        const FieldInfo& f = t->fields[static_cast<size_t>(index)];
        PushName(L_, f);
        lua_rawget(L_, table);
        bool absent = lua_isnil(L_, -1);
        lua_pop(L_, 1);
        if (!absent) continue;
        PushName(L_, f);
        if (f.repeated)
          NewContainer(f.isMap ? 'm' : 'a');
        else
          PushDefault(L_, options_, f.fd);
        lua_rawset(L_, table);
      }
    }
    if (options_.defaultArrays || options_.defaultMessages) {
      for (const FieldInfo& f : t->fields) {
        bool wanted = f.repeated ? options_.defaultArrays
                                 : options_.defaultMessages && f.message && f.oneof < 0;
        if (!wanted) continue;
        PushName(L_, f);
        lua_rawget(L_, table);
        bool absent = lua_isnil(L_, -1);
        lua_pop(L_, 1);
        if (!absent) continue;
        PushName(L_, f);
        if (f.repeated) {
          NewContainer(f.isMap ? 'm' : 'a');
        } else {
          // One level only: its own absent messages read through its metatable, if any, so
          // types that contain one another do not recurse.
          TypeInfo* sub = Sub(f);
          if (sub == nullptr) {
            lua_pop(L_, 1);
            continue;
          }
          NewMessageTable(sub);
        }
        lua_rawset(L_, table);
      }
    }
    if (options_.defaultMetatable && schema_->pushMetatable) {
      if (lua_getmetatable(L_, table) != 0) {
        lua_pop(L_, 1);  // it has one already (a table given to decode into, say)
      } else {
        schema_->pushMetatable(L_, t, 't');
        if (lua_istable(L_, -1))
          lua_setmetatable(L_, table);
        else
          lua_pop(L_, 1);
      }
    }
    return true;
  }

  // Runs the decode hook of `t` on the message table on top of the stack.
  bool Hook(TypeInfo* t) {
    return !options_.hooks || t->decodeHook == LUA_NOREF ||
           CallHook(L_, t->decodeHook, t->name, &error);
  }

  CodecError error;

 public:
  struct Slot {
    int stack = 0;
    int count = 0;
  };

  bool Fail(const uint8_t* at, const std::string& what) {
    if (error.message.empty()) error.message = what + " at byte " + std::to_string(at - begin_);
    return false;
  }
  bool Mismatch(const uint8_t* at, const FieldInfo& f, unsigned wt) {
    error.raise = true;
    return Fail(at, "type mismatch for field '" + f.name + "' of '" +
                        f.fd->containing_type()->full_name() + "' (wire type " +
                        std::to_string(wt) + ", expected " + std::to_string(f.wireType) + ")");
  }
  bool NotLoaded(const uint8_t* at, const FieldInfo& f) {
    error.raise = true;
    return Fail(at, "field '" + f.fd->full_name() + "': type '" + f.typeName + "' is not loaded");
  }
  TypeInfo* Sub(const FieldInfo& f) {
    if (f.sub == nullptr && f.subDesc != nullptr) f.sub = schema_->Plan(f.subDesc);
    return f.sub;
  }
  // A new table for a repeated ('a') or map ('m') field, with its metatable if one is set.
  void NewContainer(char kind) {
    lua_newtable(L_);
    if (options_.defaultMetatable && schema_->pushMetatable) {
      schema_->pushMetatable(L_, nullptr, kind);
      if (lua_istable(L_, -1))
        lua_setmetatable(L_, -2);
      else
        lua_pop(L_, 1);
    }
  }
  void NewMessageTable(const TypeInfo* t) {
    lua_newtable(L_);
    if (options_.defaultMetatable && schema_->pushMetatable && t != nullptr) {
      schema_->pushMetatable(L_, t, 't');
      if (lua_istable(L_, -1))
        lua_setmetatable(L_, -2);
      else
        lua_pop(L_, 1);
    }
  }

  bool Length(const uint8_t*& p, const uint8_t* end, const uint8_t** sectionEnd) {
    const uint8_t* at = p;
    uint64_t n;
    if (!ReadVarint(p, end, &n)) return Fail(at, "malformed length");
    if (n > static_cast<uint64_t>(end - p)) return Fail(at, "truncated data");
    *sectionEnd = p + n;
    return true;
  }

  // A length-delimited message into the table on top of the stack, then its hook.
  bool Sub(const FieldInfo& f, const uint8_t*& p, const uint8_t* end, int table, int depth) {
    const uint8_t* sectionEnd = nullptr;
    if (!Length(p, end, &sectionEnd)) return false;
    if (!Message(Sub(f), p, sectionEnd, table, depth + 1, 0)) return false;
    return Hook(f.sub);
  }

  bool Skip(const uint8_t*& p, const uint8_t* end, unsigned wt, uint32_t number, int depth) {
    const uint8_t* at = p;
    uint64_t v;
    switch (wt) {
      case 0:
        if (!ReadVarint(p, end, &v)) return Fail(at, "malformed varint");
        return true;
      case 1:
        if (end - p < 8) return Fail(at, "truncated data");
        p += 8;
        return true;
      case 5:
        if (end - p < 4) return Fail(at, "truncated data");
        p += 4;
        return true;
      case 2: {
        const uint8_t* sectionEnd = nullptr;
        if (!Length(p, end, &sectionEnd)) return false;
        p = sectionEnd;
        return true;
      }
      case 3: {
        if (depth >= kMaxDepth) return Fail(at, "groups nested too deep");
        while (true) {
          const uint8_t* tagAt = p;
          uint64_t tag;
          if (p >= end) return Fail(tagAt, "unterminated group");
          if (!ReadVarint(p, end, &tag)) return Fail(tagAt, "malformed tag");
          if ((tag & 7) == 4) {
            if ((tag >> 3) != number) return Fail(tagAt, "unexpected end of group");
            return true;
          }
          if ((tag >> 3) == 0) return Fail(tagAt, "invalid field number");
          if (!Skip(p, end, static_cast<unsigned>(tag & 7), static_cast<uint32_t>(tag >> 3),
                    depth + 1))
            return false;
        }
      }
      default:
        return Fail(at, "invalid wire type");
    }
  }

  bool MapEntry(const FieldInfo& f, const uint8_t*& p, const uint8_t* end, int map, int depth) {
    const uint8_t* sectionEnd = nullptr;
    if (!Length(p, end, &sectionEnd)) return false;
    const FieldInfo& keyField = f.sub->fields[0];
    const FieldInfo& valueField = f.sub->fields[1];
    if (valueField.message && Sub(valueField) == nullptr) return NotLoaded(p, valueField);
    PushDefault(L_, options_, keyField.fd);
    int key = lua_gettop(L_);
    lua_pushnil(L_);
    int value = key + 1;
    while (p < sectionEnd) {
      const uint8_t* at = p;
      uint64_t tag;
      if (!ReadVarint(p, sectionEnd, &tag)) return Fail(at, "malformed tag");
      unsigned wt = static_cast<unsigned>(tag & 7);
      uint64_t number = tag >> 3;
      if (number == 0) return Fail(at, "invalid field number");
      const FieldInfo* which = number == 1 ? &keyField : number == 2 ? &valueField : nullptr;
      if (which == nullptr) {
        if (!Skip(p, sectionEnd, wt, static_cast<uint32_t>(number), depth)) return false;
        continue;
      }
      if (wt > 5) return Fail(at, "invalid wire type");
      if (wt != which->wireType) return Mismatch(at, *which, wt);
      if (which->message) {
        if (!lua_istable(L_, value)) {
          NewMessageTable(which->sub);
          lua_replace(L_, value);
        }
        lua_pushvalue(L_, value);
        if (!Sub(*which, p, sectionEnd, lua_gettop(L_), depth)) return false;
        lua_replace(L_, value);
      } else {
        if (!Scalar(*which, p, sectionEnd)) return false;
        lua_replace(L_, which == &keyField ? key : value);
      }
    }
    if (lua_isnil(L_, value)) {
      if (valueField.message) {
        NewMessageTable(valueField.sub);
        const uint8_t* none = sectionEnd;
        if (!Message(valueField.sub, none, sectionEnd, lua_gettop(L_), depth + 1, 0) ||
            !Hook(valueField.sub))
          return false;
      } else {
        PushDefault(L_, options_, valueField.fd);
      }
      lua_replace(L_, value);
    }
    lua_rawset(L_, map);
    return true;
  }

  // Reads one scalar of `f`'s type (an element, for packed fields) and pushes it.
  bool Scalar(const FieldInfo& f, const uint8_t*& p, const uint8_t* end) {
    const uint8_t* at = p;
    uint64_t v;
    switch (f.wireType) {
      case 0:
        if (!ReadVarint(p, end, &v)) return Fail(at, "malformed varint");
        break;
      case 1:
        if (end - p < 8) return Fail(at, "truncated data");
        v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
        p += 8;
        break;
      case 5:
        if (end - p < 4) return Fail(at, "truncated data");
        v = static_cast<uint64_t>(p[0]) | (static_cast<uint64_t>(p[1]) << 8) |
            (static_cast<uint64_t>(p[2]) << 16) | (static_cast<uint64_t>(p[3]) << 24);
        p += 4;
        break;
      default: {
        const uint8_t* sectionEnd = nullptr;
        if (!Length(p, end, &sectionEnd)) return false;
        size_t n = static_cast<size_t>(sectionEnd - p);
        if (f.utf8 && !IsUtf8(p, n))
          return Fail(at, "invalid UTF-8 in '" + f.fd->full_name() + "'");
        lua_pushlstring(L_, reinterpret_cast<const char*>(p), n);
        p = sectionEnd;
        return true;
      }
    }
    switch (f.type) {
      case Type::TYPE_INT32:
      case Type::TYPE_SFIXED32:
        lua_pushnumber(L_, static_cast<int32_t>(static_cast<uint32_t>(v)));
        break;
      case Type::TYPE_UINT32:
      case Type::TYPE_FIXED32:
        lua_pushnumber(L_, static_cast<uint32_t>(v));
        break;
      case Type::TYPE_SINT32: {
        auto u = static_cast<uint32_t>(v);
        lua_pushnumber(L_, static_cast<int32_t>((u >> 1) ^ (~(u & 1) + 1)));
        break;
      }
      case Type::TYPE_INT64:
      case Type::TYPE_SFIXED64:
        PushInt64(L_, options_, static_cast<int64_t>(v));
        break;
      case Type::TYPE_UINT64:
      case Type::TYPE_FIXED64:
        PushUInt64(L_, options_, v);
        break;
      case Type::TYPE_SINT64:
        PushInt64(L_, options_, static_cast<int64_t>((v >> 1) ^ (~(v & 1) + 1)));
        break;
      case Type::TYPE_BOOL:
        lua_pushboolean(L_, v != 0);
        break;
      case Type::TYPE_FLOAT: {
        float x;
        auto bits = static_cast<uint32_t>(v);
        std::memcpy(&x, &bits, 4);
        lua_pushnumber(L_, x);
        break;
      }
      case Type::TYPE_DOUBLE: {
        double d;
        std::memcpy(&d, &v, 8);
        lua_pushnumber(L_, d);
        break;
      }
      case Type::TYPE_ENUM: {
        int number = static_cast<int32_t>(static_cast<uint32_t>(v));
        const gpb::EnumValueDescriptor* ev = options_.enumAsValue || f.enumType == nullptr
                                                 ? nullptr
                                                 : f.enumType->FindValueByNumber(number);
        if (ev != nullptr)
          lua_pushlstring(L_, ev->name().data(), ev->name().size());
        else
          lua_pushnumber(L_, number);
        if (options_.hooks && schema_->EnumHooks()) {
          int ref = schema_->Hook(f.typeName, false);
          if (ref != LUA_NOREF && !CallHook(L_, ref, f.typeName, &error)) return false;
        }
        break;
      }
      default:
        return Fail(at, "unsupported type");
    }
    return true;
  }

  lua_State* L_;
  const Options& options_;
  Schema* schema_;
  const uint8_t* begin_;
  std::vector<Slot> slots_;
};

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
  int n = std::snprintf(text, sizeof text,
                        options.int64 == Int64Mode::HexString ? "#0x%llx" : "#%llu",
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
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(s[i])) : std::isdigit(static_cast<unsigned char>(s[i]))))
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

bool Encode(lua_State* L, const Options& options, TypeInfo* type, int index, std::string* out,
            CodecError* error) {
  int top = lua_gettop(L);
  if (index < 0) index = top + index + 1;
  Encoder encoder(L, options, type->schema, out);
  bool ok = encoder.Message(type, index, 1);
  lua_settop(L, top);
  if (!ok) {
    *error = std::move(encoder.error);
    return false;
  }
  encoder.Finish();
  return true;
}

bool Decode(lua_State* L, const Options& options, TypeInfo* type, std::string_view bytes, int into,
            CodecError* error) {
  int top = lua_gettop(L);
  if (into < 0) into = top + into + 1;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* end = p + bytes.size();
  Decoder decoder(L, options, type->schema, p);
  if (into == 0)
    decoder.NewMessageTable(type);
  else
    lua_pushvalue(L, into);
  bool ok = decoder.Message(type, p, end, lua_gettop(L), 1, 0) && decoder.Hook(type);
  if (!ok) {
    lua_settop(L, top);
    *error = std::move(decoder.error);
    if (!error->raise) error->message = "cannot decode '" + type->name + "': " + error->message;
    return false;
  }
  return true;
}

}  // namespace lua::modules::pbs

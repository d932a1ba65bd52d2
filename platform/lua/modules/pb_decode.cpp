// The "pb" decoder: protocol-buffer bytes read along their type's plan into a Lua table.
#include "platform/lua/modules/pb_codec.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/lua/modules/pb_codec_private.h"
#include "platform/lua/modules/pb_wire.h"

namespace lua::modules::pbs {

namespace {

using Type = gpb::FieldDescriptor;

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

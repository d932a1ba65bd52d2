/*
 * Converts between Lua tables and protobuf messages whose types are loaded at run time. Load
 * parses serialized descriptors and builds them into the pool. Encode lets Encoder fill a dynamic
 * message from a table and serializes it; Decode parses bytes and lets Decoder push the matching
 * table. Both converters recurse through reflection and stop at the first failure, whose text they
 * keep in error. The Lua functions at the end take the pool from upvalue 1. A type must be loaded
 * before it can be used, and Clear drops them all.
 */
#include "platform/lua/modules/proto_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message.h>

extern "C" {
#include <lauxlib.h>
}

namespace lua::modules {

namespace pb = google::protobuf;

namespace {

constexpr const char* kPoolMetatable = "apphost.ProtoPool";

// Lets callers write ".pkg.Msg" or "pkg.Msg"; the pool's lookups expect the form without the dot.
std::string StripDot(std::string_view name) {
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  return std::string(name);
}

// Receives what the pool reports while building a file and keeps just the first problem, as "file:
// element: message". If error is still empty after a failed build, BuildInOrder uses a text of its
// own.
class FirstErrorCollector final : public pb::DescriptorPool::ErrorCollector {
 public:
  void AddError(const std::string& filename, const std::string& element_name, const pb::Message*,
                ErrorLocation, const std::string& message) override {
    if (!error.empty()) return;
    error = filename;
    if (!element_name.empty()) error += ": " + element_name;
    error += ": " + message;
  }
  std::string error;
};

// Builds `files` into `pool` in dependency order; the order used is appended to `order`.
bool BuildInOrder(pb::DescriptorPool* pool,
                  const std::vector<const pb::FileDescriptorProto*>& files,
                  std::vector<const pb::FileDescriptorProto*>* order, std::string* error) {
  // A working copy from which built files are erased. The protos belong to the caller and must
  // outlive both this list and order.
  std::vector<const pb::FileDescriptorProto*> pending = files;
  while (!pending.empty()) {
    bool progress = false;
    // Each pass builds the files whose imports are already there. If a imports b and a comes
    // first, the first pass builds b and the second builds a.
    for (auto it = pending.begin(); it != pending.end();) {
      const pb::FileDescriptorProto& file = **it;
      bool ready = true;
      for (const std::string& dep : file.dependency()) {
        // The lookup also reaches a pool's underlay, so a scratch pool sees the files loaded
        // earlier.
        if (pool->FindFileByName(dep) == nullptr) {
          ready = false;
          break;
        }
      }
      if (!ready) {
        ++it;
        continue;
      }
      FirstErrorCollector collector;
      if (pool->BuildFileCollectingErrors(file, &collector) == nullptr) {
        *error = collector.error.empty() ? "cannot build " + file.name() : collector.error;
        return false;
      }
      order->push_back(*it);
      // erase returns the next element, so this branch must not advance the iterator again.
      it = pending.erase(it);
      progress = true;
    }
    // Without this test the loop would never end when the remaining files wait for an absent
    // import or for each other.
    if (!progress) {
      // Whatever is left imports a file that nobody supplies; building it names the import.
      FirstErrorCollector collector;
      pool->BuildFileCollectingErrors(*pending.front(), &collector);
      *error =
          collector.error.empty() ? pending.front()->name() + ": missing import" : collector.error;
      return false;
    }
  }
  return true;
}

// A strict check: besides broken sequences it refuses overlong forms, surrogates and code points
// above 0x10FFFF. An empty string passes.
bool IsUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      // n counts the continuation bytes still to come, and cp starts with the payload bits of the
      // lead byte.
      n = 1, cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      n = 2, cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte would be at i + n, so a sequence cut off by the end of the string
    // fails before it is read.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // The smallest code point that needs n continuation bytes. C0 80 decodes to 0, below the 0x80
    // for n = 1, so this overlong form is refused.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n + 1;
  }
  return true;
}

const char* TypeName(lua_State* L, int index) {
  return lua_typename(L, lua_type(L, index));
}

// Converts the Lua value at an absolute stack index into fields of dynamic messages.
class Encoder {
 public:
  Encoder(lua_State* L, pb::DynamicMessageFactory* factory) : L_(L), factory_(factory) {}

  // Fills msg from the table at index, which must be absolute because the pushes below would shift
  // a relative one. Each key names a field and leads to Map, Repeated or Value, and Value comes
  // back here for submessages. On failure keys and values stay on the Lua stack; Encode removes
  // them.
  bool Message(pb::Message* msg, int index, int depth) {
    const pb::Descriptor* desc = msg->GetDescriptor();
    // This also stops the recursion for a table that contains itself.
    if (depth > ProtoPool::kMaxDepth)
      return Fail("message nesting deeper than " + std::to_string(ProtoPool::kMaxDepth) +
                  " levels in '" + desc->full_name() + "'");
    // Four slots cover the deepest use at one level: this loop's key and value plus those of Map.
    // Nested messages ask for their own.
    if (!lua_checkstack(L_, 4)) return Fail("Lua stack exhausted");
    const pb::Reflection* refl = msg->GetReflection();
    lua_pushnil(L_);
    while (lua_next(L_, index) != 0) {
      int value = lua_gettop(L_);
      // The type is tested first because lua_tolstring would turn a number key into a string in
      // place and confuse lua_next.
      if (lua_type(L_, value - 1) != LUA_TSTRING)
        return Fail("field names of '" + desc->full_name() + "' must be strings, got " +
                    TypeName(L_, value - 1));
      size_t len;
      const char* name = lua_tolstring(L_, value - 1, &len);
      const pb::FieldDescriptor* fd = desc->FindFieldByName(std::string(name, len));
      if (fd == nullptr)
        return Fail("unknown field '" + std::string(name, len) + "' in '" + desc->full_name() +
                    "'");
      // Lua gives table keys in no fixed order, so with two members of a oneof set, the one that
      // survived would be a matter of chance. The "real" variant leaves out the synthetic oneofs
      // behind proto3 optional fields.
      if (const pb::OneofDescriptor* oneof = fd->real_containing_oneof();
          oneof != nullptr && refl->HasOneof(*msg, oneof))
        return Fail("more than one field of oneof '" + oneof->full_name() + "' is set");
      bool ok = fd->is_map()        ? Map(msg, fd, value, depth)
                : fd->is_repeated() ? Repeated(msg, fd, value, depth)
                                    : Value(msg, fd, value, false, depth);
      if (!ok) return false;
      // Removes the value and anything above it but keeps the key, which lua_next needs to go on.
      lua_settop(L_, value - 1);
    }
    return true;
  }

  std::string error;

 private:
  // Returns false so that callers can record the text and leave in one statement.
  bool Fail(std::string message) {
    error = std::move(message);
    return false;
  }

  bool BadValue(const pb::FieldDescriptor* fd, int index, const char* expected) {
    return Fail("field '" + fd->full_name() + "': " + expected + " expected, got " +
                TypeName(L_, index));
  }

  // A whole number in [lo, hiExclusive).
  bool Integer(const pb::FieldDescriptor* fd, int index, double lo, double hiExclusive,
               double* out) {
    // Tests the type itself, so a numeric string such as "5" is refused and not converted.
    if (lua_type(L_, index) != LUA_TNUMBER) return BadValue(fd, index, "integer");
    double d = lua_tonumber(L_, index);
    // NaN fails here, being unequal to itself. Infinities pass this test and are caught by the
    // range test.
    if (std::floor(d) != d)
      return Fail("field '" + fd->full_name() + "': integer expected, got " + std::to_string(d));
    // The upper bound is exclusive because a double cannot hold 2^63 - 1 but holds 2^63 exactly.
    // Passing this test is what makes the caller's cast to the integer type well defined.
    if (!(d >= lo && d < hiExclusive))
      return Fail("field '" + fd->full_name() + "': value out of range");
    *out = d;
    return true;
  }

  bool Repeated(pb::Message* msg, const pb::FieldDescriptor* fd, int index, int depth) {
    if (lua_type(L_, index) != LUA_TTABLE) return BadValue(fd, index, "table");
    // Only the array part up to this length is read. A nil hole inside it reaches Value and fails
    // the type check there.
    size_t n = lua_objlen(L_, index);
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L_, index, static_cast<int>(i));
      if (!Value(msg, fd, lua_gettop(L_), true, depth)) return false;
      lua_pop(L_, 1);
    }
    return true;
  }

  // Reflection shows a map as a repeated field of entry messages, so each Lua pair becomes one
  // added entry. Keys follow the same rules as values: the string "1" is refused for an int32 key.
  bool Map(pb::Message* msg, const pb::FieldDescriptor* fd, int index, int depth) {
    if (lua_type(L_, index) != LUA_TTABLE) return BadValue(fd, index, "table");
    const pb::FieldDescriptor* keyField = fd->message_type()->map_key();
    const pb::FieldDescriptor* valueField = fd->message_type()->map_value();
    const pb::Reflection* refl = msg->GetReflection();
    lua_pushnil(L_);
    while (lua_next(L_, index) != 0) {
      int value = lua_gettop(L_);
      pb::Message* entry = refl->AddMessage(msg, fd, factory_);
      if (!Value(entry, keyField, value - 1, false, depth) ||
          !Value(entry, valueField, value, false, depth))
        return false;
      lua_settop(L_, value - 1);
    }
    return true;
  }

  // Sets (or appends, for repeated fields) the value at `index`.
  bool Value(pb::Message* msg, const pb::FieldDescriptor* fd, int index, bool add, int depth) {
    const pb::Reflection* refl = msg->GetReflection();
    double d;
    // Cases go by the C++ type, so int32, sint32 and sfixed32 share one; the serializer picks the
    // wire form from the field's declared type.
    switch (fd->cpp_type()) {
      case pb::FieldDescriptor::CPPTYPE_INT32:
        if (!Integer(fd, index, -2147483648.0, 2147483648.0, &d)) return false;
        add ? refl->AddInt32(msg, fd, static_cast<int32_t>(d))
            : refl->SetInt32(msg, fd, static_cast<int32_t>(d));
        return true;
      case pb::FieldDescriptor::CPPTYPE_UINT32:
        if (!Integer(fd, index, 0.0, 4294967296.0, &d)) return false;
        add ? refl->AddUInt32(msg, fd, static_cast<uint32_t>(d))
            : refl->SetUInt32(msg, fd, static_cast<uint32_t>(d));
        return true;
      case pb::FieldDescriptor::CPPTYPE_INT64:
        if (!Integer(fd, index, -9223372036854775808.0, 9223372036854775808.0, &d)) return false;
        add ? refl->AddInt64(msg, fd, static_cast<int64_t>(d))
            : refl->SetInt64(msg, fd, static_cast<int64_t>(d));
        return true;
      case pb::FieldDescriptor::CPPTYPE_UINT64:
        if (!Integer(fd, index, 0.0, 18446744073709551616.0, &d)) return false;
        add ? refl->AddUInt64(msg, fd, static_cast<uint64_t>(d))
            : refl->SetUInt64(msg, fd, static_cast<uint64_t>(d));
        return true;
      case pb::FieldDescriptor::CPPTYPE_DOUBLE:
        if (lua_type(L_, index) != LUA_TNUMBER) return BadValue(fd, index, "number");
        d = lua_tonumber(L_, index);
        add ? refl->AddDouble(msg, fd, d) : refl->SetDouble(msg, fd, d);
        return true;
      case pb::FieldDescriptor::CPPTYPE_FLOAT:
        if (lua_type(L_, index) != LUA_TNUMBER) return BadValue(fd, index, "number");
        d = lua_tonumber(L_, index);
        add ? refl->AddFloat(msg, fd, static_cast<float>(d))
            : refl->SetFloat(msg, fd, static_cast<float>(d));
        return true;
      case pb::FieldDescriptor::CPPTYPE_BOOL: {
        if (lua_type(L_, index) != LUA_TBOOLEAN) return BadValue(fd, index, "boolean");
        bool b = lua_toboolean(L_, index) != 0;
        add ? refl->AddBool(msg, fd, b) : refl->SetBool(msg, fd, b);
        return true;
      }
      case pb::FieldDescriptor::CPPTYPE_STRING: {
        if (lua_type(L_, index) != LUA_TSTRING) return BadValue(fd, index, "string");
        size_t len;
        const char* s = lua_tolstring(L_, index, &len);
        // Copied with its length, so zero bytes inside the string survive.
        std::string value(s, len);
        // Proto3 strings must be UTF-8; the library would log and emit undecodable bytes.
        if (fd->type() == pb::FieldDescriptor::TYPE_STRING &&
            fd->file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO3 && !IsUtf8(value))
          return Fail("field '" + fd->full_name() + "': string is not valid UTF-8");
        add ? refl->AddString(msg, fd, std::move(value))
            : refl->SetString(msg, fd, std::move(value));
        return true;
      }
      case pb::FieldDescriptor::CPPTYPE_ENUM: {
        const pb::EnumDescriptor* type = fd->enum_type();
        int number;
        // Accepts a value's name or its number. The type test also means that lua_tostring below
        // has nothing to convert.
        if (lua_type(L_, index) == LUA_TSTRING) {
          const pb::EnumValueDescriptor* ev = type->FindValueByName(lua_tostring(L_, index));
          if (ev == nullptr)
            return Fail("field '" + fd->full_name() + "': '" + lua_tostring(L_, index) +
                        "' is not a value of enum '" + type->full_name() + "'");
          number = ev->number();
        } else if (lua_type(L_, index) == LUA_TNUMBER) {
          // Checked as a 32-bit whole number first, so the cast below cannot overflow.
          if (!Integer(fd, index, -2147483648.0, 2147483648.0, &d)) return false;
          number = static_cast<int>(d);
          // Proto2 enums are closed: a number they do not declare cannot be stored.
          if (type->file()->syntax() != pb::FileDescriptor::SYNTAX_PROTO3 &&
              type->FindValueByNumber(number) == nullptr)
            return Fail("field '" + fd->full_name() + "': " + std::to_string(number) +
                        " is not a value of enum '" + type->full_name() + "'");
        } else {
          return BadValue(fd, index, "enum name or number");
        }
        add ? refl->AddEnumValue(msg, fd, number) : refl->SetEnumValue(msg, fd, number);
        return true;
      }
      case pb::FieldDescriptor::CPPTYPE_MESSAGE: {
        if (lua_type(L_, index) != LUA_TTABLE) return BadValue(fd, index, "table");
        // MutableMessage marks the field as present even if nothing is set in it, so an empty Lua
        // table still sends an empty submessage.
        pb::Message* sub =
            add ? refl->AddMessage(msg, fd, factory_) : refl->MutableMessage(msg, fd, factory_);
        return Message(sub, index, depth + 1);
      }
    }
    return Fail("field '" + fd->full_name() + "': unsupported type");
  }

  lua_State* L_;
  // Borrowed from the ProtoPool, which must not be cleared while an encoder is at work.
  pb::DynamicMessageFactory* factory_;
};

// Walks a parsed message through reflection and pushes it as nested tables. Message, Repeated, Map
// and Value each leave exactly one new value on the stack when they succeed. After a failure there
// may be leftovers, which Decode removes.
class Decoder {
 public:
  Decoder(lua_State* L, pb::DynamicMessageFactory* factory, const DecodeOptions& options)
      : L_(L), factory_(factory), options_(options) {}

  bool Message(const pb::Message& msg) {
    // Covers this message's table, a list's or map's own table, a key and a value, with room to
    // spare for lua_setfield. Nested messages ask again.
    if (!lua_checkstack(L_, 6)) return Fail("Lua stack exhausted");
    const pb::Descriptor* desc = msg.GetDescriptor();
    const pb::Reflection* refl = msg.GetReflection();
    std::vector<const pb::FieldDescriptor*> fields;
    if (options_.fillDefaults) {
      for (int i = 0; i < desc->field_count(); ++i) {
        const pb::FieldDescriptor* fd = desc->field(i);
        // With defaults wanted, unset scalars appear with their default and unset lists and maps
        // as empty tables. Unset submessages and oneof members stay absent: a type that contains
        // itself would otherwise be filled in without end, and a oneof would seem to have several
        // members set.
        bool optionalPart =
            fd->real_containing_oneof() != nullptr ||
            (!fd->is_repeated() && fd->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE);
        if (optionalPart && !refl->HasField(msg, fd)) continue;
        fields.push_back(fd);
      }
    } else {
      // Reports only fields that are set or non-empty, so a proto3 scalar equal to its default,
      // without explicit presence, is missing from the table.
      refl->ListFields(msg, &fields);
    }
    lua_createtable(L_, 0, static_cast<int>(fields.size()));
    for (const pb::FieldDescriptor* fd : fields) {
      // ListFields includes set extensions as well, whose short names could equal that of a
      // regular field.
      if (fd->is_extension()) continue;
      bool ok = fd->is_map()        ? Map(msg, fd)
                : fd->is_repeated() ? Repeated(msg, fd)
                                    : Value(msg, fd, -1);
      if (!ok) return false;
      lua_setfield(L_, -2, fd->name().c_str());
    }
    return true;
  }

  std::string error;

 private:
  bool Fail(std::string message) {
    error = std::move(message);
    return false;
  }

  bool Repeated(const pb::Message& msg, const pb::FieldDescriptor* fd) {
    int n = msg.GetReflection()->FieldSize(msg, fd);
    lua_createtable(L_, n, 0);
    for (int i = 0; i < n; ++i) {
      if (!Value(msg, fd, i)) return false;
      // Element 0 of the message becomes index 1 of the Lua list.
      lua_rawseti(L_, -2, i + 1);
    }
    return true;
  }

  bool Map(const pb::Message& msg, const pb::FieldDescriptor* fd) {
    const pb::Reflection* refl = msg.GetReflection();
    const pb::FieldDescriptor* keyField = fd->message_type()->map_key();
    const pb::FieldDescriptor* valueField = fd->message_type()->map_value();
    int n = refl->FieldSize(msg, fd);
    lua_createtable(L_, 0, n);
    for (int i = 0; i < n; ++i) {
      const pb::Message& entry = refl->GetRepeatedMessage(msg, fd, i);
      // The key must be pushed before the value, as lua_rawset expects. The -1 is no stack index:
      // it tells Value that the entry's fields are singular.
      if (!Value(entry, keyField, -1) || !Value(entry, valueField, -1)) return false;
      lua_rawset(L_, -3);
    }
    return true;
  }

  // Pushes a singular field's value (index < 0) or element `index` of a repeated field.
  bool Value(const pb::Message& msg, const pb::FieldDescriptor* fd, int index) {
    const pb::Reflection* refl = msg.GetReflection();
    bool rep = index >= 0;
    switch (fd->cpp_type()) {
      case pb::FieldDescriptor::CPPTYPE_INT32:
        lua_pushnumber(L_, rep ? refl->GetRepeatedInt32(msg, fd, index) : refl->GetInt32(msg, fd));
        return true;
      case pb::FieldDescriptor::CPPTYPE_UINT32:
        lua_pushnumber(L_,
                       rep ? refl->GetRepeatedUInt32(msg, fd, index) : refl->GetUInt32(msg, fd));
        return true;
      case pb::FieldDescriptor::CPPTYPE_INT64:
        lua_pushnumber(L_, static_cast<lua_Number>(rep ? refl->GetRepeatedInt64(msg, fd, index)
                                                       : refl->GetInt64(msg, fd)));
        return true;
      case pb::FieldDescriptor::CPPTYPE_UINT64:
        lua_pushnumber(L_, static_cast<lua_Number>(rep ? refl->GetRepeatedUInt64(msg, fd, index)
                                                       : refl->GetUInt64(msg, fd)));
        return true;
      case pb::FieldDescriptor::CPPTYPE_DOUBLE:
        lua_pushnumber(L_,
                       rep ? refl->GetRepeatedDouble(msg, fd, index) : refl->GetDouble(msg, fd));
        return true;
      case pb::FieldDescriptor::CPPTYPE_FLOAT:
        lua_pushnumber(L_, rep ? refl->GetRepeatedFloat(msg, fd, index) : refl->GetFloat(msg, fd));
        return true;
      case pb::FieldDescriptor::CPPTYPE_BOOL:
        lua_pushboolean(L_, rep ? refl->GetRepeatedBool(msg, fd, index) : refl->GetBool(msg, fd));
        return true;
      case pb::FieldDescriptor::CPPTYPE_STRING: {
        std::string scratch;
        // Reflection may put the string into scratch and return a reference to that, so scratch
        // has to live until the push is done.
        const std::string& s = rep ? refl->GetRepeatedStringReference(msg, fd, index, &scratch)
                                   : refl->GetStringReference(msg, fd, &scratch);
        lua_pushlstring(L_, s.data(), s.size());
        return true;
      }
      case pb::FieldDescriptor::CPPTYPE_ENUM: {
        int number = rep ? refl->GetRepeatedEnumValue(msg, fd, index) : refl->GetEnumValue(msg, fd);
        // A number the enum does not declare, which proto3 allows, finds no name and is pushed as
        // a number even when names are wanted.
        const pb::EnumValueDescriptor* ev =
            options_.enumNames ? fd->enum_type()->FindValueByNumber(number) : nullptr;
        if (ev != nullptr)
          lua_pushstring(L_, ev->name().c_str());
        else
          lua_pushnumber(L_, number);
        return true;
      }
      case pb::FieldDescriptor::CPPTYPE_MESSAGE:
        return Message(rep ? refl->GetRepeatedMessage(msg, fd, index)
                           : refl->GetMessage(msg, fd, factory_));
    }
    return Fail("field '" + fd->full_name() + "': unsupported type");
  }

  lua_State* L_;
  pb::DynamicMessageFactory* factory_;
  DecodeOptions options_;
};

}  // namespace

// Goes through Clear, so pool_ and factory_ are set from the start and the other methods need no
// null checks.
ProtoPool::ProtoPool() {
  Clear();
}

ProtoPool::~ProtoPool() {
  factory_.reset();  // its prototypes point into the pool
  pool_.reset();
}

void ProtoPool::Clear() {
  // The factory goes first because it refers to the pool replaced on the next line. Descriptors
  // handed out before this call are no longer valid afterwards.
  factory_.reset();
  pool_ = std::make_unique<pb::DescriptorPool>();
  factory_ = std::make_unique<pb::DynamicMessageFactory>(pool_.get());
}

bool ProtoPool::Load(std::string_view bytes, std::string* error) {
  const int size = static_cast<int>(bytes.size());
  // The parsers take an int length, so larger input is refused; size is used only after this test.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    *error = "descriptor data too large";
    return false;
  }
  // Try every file against a scratch pool layered on ours first, so a failing set adds nothing.
  auto tryFiles = [&](const std::vector<const pb::FileDescriptorProto*>& files, std::string* why) {
    // Using pool_ as underlay lets the new files import those already loaded, while whatever is
    // built here disappears with scratch.
    pb::DescriptorPool scratch(pool_.get());
    std::vector<const pb::FileDescriptorProto*> order;
    if (!BuildInOrder(&scratch, files, &order, why)) return false;
    std::vector<const pb::FileDescriptorProto*> done;
    // order already has each import before its user, so this second run gets through in one pass.
    return BuildInOrder(pool_.get(), order, &done, why);
  };

  // A one-file set also parses as a FileDescriptorProto (its name would be the file's bytes),
  // while a FileDescriptorProto read as a set gives files without names. So a set whose files
  // all have names is taken as a set, and anything else as a single file.
  pb::FileDescriptorSet set;
  // The file_size test matters for empty input, for which all_of would be true: it falls through
  // to the single-file case and is refused for want of a name. The partial parse does not fail on
  // unset required fields.
  if (set.ParsePartialFromArray(bytes.data(), size) && set.file_size() > 0 &&
      std::all_of(set.file().begin(), set.file().end(),
                  [](const pb::FileDescriptorProto& f) { return !f.name().empty(); })) {
    std::vector<const pb::FileDescriptorProto*> files;
    // The pointers lead into set, which stays alive until tryFiles has finished.
    for (const pb::FileDescriptorProto& file : set.file()) files.push_back(&file);
    if (tryFiles(files, error)) return true;
    *error = "cannot load descriptors: " + *error;
    return false;
  }
  pb::FileDescriptorProto file;
  if (!file.ParsePartialFromArray(bytes.data(), size) || file.name().empty()) {
    *error = "not a serialized descriptor set: malformed or empty data";
    return false;
  }
  if (tryFiles({&file}, error)) return true;
  *error = "cannot load descriptors: " + *error;
  return false;
}

// Gives null for an unknown name. The descriptor belongs to pool_ and is valid until Clear or the
// destructor runs.
const pb::Descriptor* ProtoPool::FindMessage(std::string_view name) const {
  return pool_->FindMessageTypeByName(StripDot(name));
}

const pb::EnumDescriptor* ProtoPool::FindEnum(std::string_view name) const {
  return pool_->FindEnumTypeByName(StripDot(name));
}

bool ProtoPool::Encode(lua_State* L, const pb::Descriptor* type, int index, std::string* out,
                       std::string* error) {
  int top = lua_gettop(L);
  // Turns a relative index into an absolute one before anything is pushed: with three values on
  // the stack, -1 becomes 3.
  if (index < 0) index = top + index + 1;
  // type must come from this pool, whose factory creates and keeps the prototype; New gives an
  // empty message owned here.
  std::unique_ptr<pb::Message> msg(factory_->GetPrototype(type)->New());
  Encoder encoder(L, factory_.get());
  bool ok = encoder.Message(msg.get(), index, 1);
  // Restores the caller's stack whether or not the encoder left keys and values behind.
  lua_settop(L, top);
  if (!ok) {
    *error = std::move(encoder.error);
    return false;
  }
  // The encoder sets only what the table names, so missing proto2 required fields show up here,
  // with their names in the message. That is why the partial serializer is enough below.
  if (!msg->IsInitialized()) {
    *error = "missing required fields in '" + type->full_name() +
             "': " + msg->InitializationErrorString();
    return false;
  }
  out->clear();
  {
    // The scope matters: the coded stream's destructor gives unused buffer space back, which trims
    // out to its real length. Reading out earlier could show extra bytes.
    pb::io::StringOutputStream stream(out);
    pb::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);  // stable map order: same table, same bytes
    msg->SerializePartialToCodedStream(&coded);
  }
  return true;
}

bool ProtoPool::Decode(lua_State* L, const pb::Descriptor* type, std::string_view bytes,
                       const DecodeOptions& options, std::string* error) {
  // CodedInputStream takes its size as an int, so this test must come before the cast below.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    *error = "message data too large";
    return false;
  }
  std::unique_ptr<pb::Message> msg(factory_->GetPrototype(type)->New());
  // The parser stops at kMaxDepth nested messages, which bounds the decoder's recursion too.
  pb::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<int>(bytes.size()));
  input.SetRecursionLimit(kMaxDepth);
  // The merge also returns true when it stops at a stray end-group tag. ConsumedEntireMessage
  // tells that apart from a proper end, so bytes after such a tag are not silently ignored.
  if (!msg->MergePartialFromCodedStream(&input) || !input.ConsumedEntireMessage()) {
    *error = "cannot decode '" + type->full_name() + "': malformed or truncated data";
    return false;
  }
  // Checked apart from parsing, so that missing required fields are named and not reported as
  // malformed data.
  if (!msg->IsInitialized()) {
    *error = "missing required fields in '" + type->full_name() +
             "': " + msg->InitializationErrorString();
    return false;
  }
  int top = lua_gettop(L);
  Decoder decoder(L, factory_.get(), options);
  // On success exactly one table is left above top, and it is the result that ProtoDecode returns
  // to Lua. On failure the half-built tables are cut off.
  if (!decoder.Message(*msg)) {
    lua_settop(L, top);
    *error = std::move(decoder.error);
    return false;
  }
  return true;
}

// ---- Lua glue ----

namespace {

// As an upvalue the userdata also stays alive for as long as the function that uses it.
ProtoPool* UpvaluePool(lua_State* L) {
  return static_cast<ProtoPool*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Lua releases just the userdata block; what the pool holds on the C++ heap needs this destructor
// call.
int PoolGc(lua_State* L) {
  static_cast<ProtoPool*>(lua_touserdata(L, 1))->~ProtoPool();
  return 0;
}

// Builds the nil, message pair; the explicit length keeps messages whole that quote names with
// zero bytes.
int Failure(lua_State* L, const std::string& message) {
  lua_pushnil(L);
  lua_pushlstring(L, message.data(), message.size());
  return 2;
}

}  // namespace

// Leaves the new pool userdata on top of the stack. The object is constructed before the metatable
// is attached, so __gc cannot run on raw memory.
void PushProtoPool(lua_State* L) {
  void* memory = lua_newuserdata(L, sizeof(ProtoPool));
  new (memory) ProtoPool();
  // Pushes the metatable in either case but returns true only when it was just created, so __gc is
  // set once per Lua state.
  if (luaL_newmetatable(L, kPoolMetatable)) {
    lua_pushcfunction(L, PoolGc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
}

// Each entry point checks its arguments (which may raise) before any C++ object is alive, and
// reports every later failure as nil, message; library exceptions never reach Lua.
int ProtoLoad(lua_State* L) {
  size_t len;
  const char* data = luaL_checklstring(L, 1, &len);
  std::string error;
  bool ok;
  // An exception must not pass through Lua's own C frames, so it ends here as an ordinary error
  // text.
  try {
    ok = UpvaluePool(L)->Load(std::string_view(data, len), &error);
  } catch (const std::exception& e) {
    ok = false;
    error = e.what();
  }
  if (!ok) return Failure(L, error);
  lua_pushboolean(L, 1);
  return 1;
}

int ProtoEncode(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  // Encoder::Message calls lua_next on this index without a test of its own, so a non-table has to
  // be stopped here.
  luaL_checktype(L, 2, LUA_TTABLE);
  ProtoPool* pool = UpvaluePool(L);
  std::string out, error;
  bool ok;
  try {
    const pb::Descriptor* type = pool->FindMessage(name);
    ok = type != nullptr;
    if (!ok)
      error = std::string("unknown message type '") + name + "'";
    else
      ok = pool->Encode(L, type, 2, &out, &error);
  } catch (const std::exception& e) {
    ok = false;
    error = e.what();
  }
  if (!ok) return Failure(L, error);
  // Pushed with its length, since serialized messages often contain zero bytes.
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

// The extra parameter means that Lua cannot call this directly; a lua_CFunction has to supply the
// options.
int ProtoDecode(lua_State* L, const DecodeOptions& options) {
  const char* name = luaL_checkstring(L, 1);
  size_t len;
  const char* data = luaL_checklstring(L, 2, &len);
  ProtoPool* pool = UpvaluePool(L);
  std::string error;
  bool ok;
  try {
    const pb::Descriptor* type = pool->FindMessage(name);
    ok = type != nullptr;
    if (!ok)
      error = std::string("unknown message type '") + name + "'";
    else
      ok = pool->Decode(L, type, std::string_view(data, len), options, &error);
  } catch (const std::exception& e) {
    ok = false;
    error = e.what();
  }
  if (!ok) return Failure(L, error);
  // Decode left the finished table on top, so there is nothing more to push.
  return 1;
}

// Tries messages first, then enums, and returns the full name without a leading dot together with
// the kind. An unknown name gives a single nil, with no message.
int ProtoType(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  ProtoPool* pool = UpvaluePool(L);
  if (const pb::Descriptor* m = pool->FindMessage(name)) {
    lua_pushstring(L, m->full_name().c_str());
    lua_pushliteral(L, "message");
    return 2;
  }
  if (const pb::EnumDescriptor* e = pool->FindEnum(name)) {
    lua_pushstring(L, e->full_name().c_str());
    lua_pushliteral(L, "enum");
    return 2;
  }
  lua_pushnil(L);
  return 1;
}

// After this, names are unknown until ProtoLoad supplies their descriptors again.
int ProtoClear(lua_State* L) {
  UpvaluePool(L)->Clear();
  return 0;
}

}  // namespace lua::modules

// The "pb" module's script face: loading descriptor sets, encode / decode, introspection,
// options, hooks, hex helpers and the "pb.conv" submodule. Each opened module owns one Schema
// (upvalue 1 of every function), so two Lua states never share types.
//
// Every function checks its arguments first, does its work in a scope of its own, and raises
// only after that scope has closed, so no C++ destructor is skipped by a Lua error.
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <sstream>

#include <google/protobuf/descriptor.pb.h>

#include "platform/lua/modules/modules.h"
#include "platform/lua/modules/pb_codec.h"
#include "platform/lua/modules/pb_schema.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

namespace pbs = lua::modules::pbs;
namespace gpb = google::protobuf;

constexpr const char* kModuleMetatable = "apphost.pb";

struct Module {
  pbs::Schema schema;
  std::string scratch;  // encode buffer, reused so steady encoding does not allocate
};

Module& Self(lua_State* L) {
  return *static_cast<Module*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int ModuleGc(lua_State* L) {
  static_cast<Module*>(lua_touserdata(L, 1))->~Module();
  return 0;
}

int Failure(lua_State* L, const std::string& message) {
  lua_pushnil(L);
  lua_pushlstring(L, message.data(), message.size());
  return 2;
}

void CheckIdle(lua_State* L, Module& m) {
  if (m.schema.busy > 0) luaL_error(L, "pb: types cannot change while a message is being coded");
}

std::string_view CheckName(lua_State* L, int arg) {
  size_t n;
  const char* s = luaL_checklstring(L, arg, &n);
  return {s, n};
}

// (ok, position[, message]) with the error text pushed from inside the caller's scope.
int LoadResult(lua_State* L, bool ok, size_t position, const std::string& error) {
  lua_pushboolean(L, ok);
  lua_pushnumber(L, static_cast<lua_Number>(position));
  if (ok) return 2;
  lua_pushlstring(L, error.data(), error.size());
  return 3;
}

int LoadBytes(lua_State* L, Module& m, std::string_view bytes) {
  int results;
  {
    size_t position = 0;
    std::string error;
    bool ok;
    try {
      ok = m.schema.Load(bytes, &position, &error);
    } catch (const std::exception& e) {
      ok = false;
      error = e.what();
    }
    results = LoadResult(L, ok, position, error);
  }
  return results;
}

int Load(lua_State* L) {
  Module& m = Self(L);
  std::string_view bytes = CheckName(L, 1);
  CheckIdle(L, m);
  return LoadBytes(L, m, bytes);
}

int LoadFile(lua_State* L) {
  Module& m = Self(L);
  const char* path = luaL_checkstring(L, 1);
  CheckIdle(L, m);
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return LoadResult(L, false, 0, std::string("cannot open '") + path + "'");
    std::ostringstream data;
    data << in.rdbuf();
    if (in.bad()) return LoadResult(L, false, 0, std::string("cannot read '") + path + "'");
    std::string bytes = data.str();
    lua_pushlstring(L, bytes.data(), bytes.size());
  }
  size_t n;
  const char* bytes = lua_tolstring(L, -1, &n);
  return LoadBytes(L, m, std::string_view(bytes, n));
}

int Clear(lua_State* L) {
  Module& m = Self(L);
  CheckIdle(L, m);
  if (lua_isnoneornil(L, 1)) {
    for (int ref : m.schema.TakeAllHooks()) luaL_unref(L, LUA_REGISTRYINDEX, ref);
    m.schema.Clear();
  } else {
    m.schema.Clear(CheckName(L, 1));
  }
  return 0;
}

pbs::TypeInfo* Find(lua_State* L, Module& m, int arg) {
  std::string_view name = CheckName(L, arg);
  try {
    return m.schema.FindMessage(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

int UnknownType(lua_State* L, int arg) {
  lua_pushnil(L);
  lua_pushfstring(L, "unknown message type '%s'", lua_tostring(L, arg));
  return 2;
}

// Runs a codec call; on a raising failure leaves the message on the stack and returns -1.
template <typename Fn>
int Coded(lua_State* L, Module& m, Fn&& fn) {
  bool raise = false;
  int results;
  {
    pbs::CodecError error;
    bool ok;
    ++m.schema.busy;
    try {
      ok = fn(&error);
    } catch (const std::exception& e) {
      ok = false;
      error.message = e.what();
    }
    --m.schema.busy;
    if (ok) {
      results = 1;
    } else if (error.raise) {
      lua_pushlstring(L, error.message.data(), error.message.size());
      raise = true;
      results = 0;
    } else {
      results = Failure(L, error.message);
    }
  }
  if (raise) return lua_error(L);
  return results;
}

int Encode(lua_State* L) {
  Module& m = Self(L);
  pbs::TypeInfo* type = Find(L, m, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  if (type == nullptr) return UnknownType(L, 1);
  // An encode hook may encode other messages while the outer encode owns the scratch buffer.
  bool nested = m.schema.busy > 0;
  return Coded(L, m, [&](pbs::CodecError* error) {
    std::string own;
    std::string* out = nested ? &own : &m.scratch;
    if (!pbs::Encode(L, m.schema.options, type, 2, out, error)) return false;
    lua_pushlstring(L, out->data(), out->size());
    return true;
  });
}

int Decode(lua_State* L) {
  Module& m = Self(L);
  pbs::TypeInfo* type = Find(L, m, 1);
  size_t n;
  const char* bytes = luaL_checklstring(L, 2, &n);
  int into = 0;
  if (!lua_isnoneornil(L, 3)) {
    luaL_checktype(L, 3, LUA_TTABLE);
    into = 3;
  }
  if (type == nullptr) return UnknownType(L, 1);
  return Coded(L, m, [&](pbs::CodecError* error) {
    return pbs::Decode(L, m.schema.options, type, std::string_view(bytes, n), into, error);
  });
}

// ---- introspection ----

void PushDotted(lua_State* L, const std::string& fullName) {
  lua_pushliteral(L, ".");
  lua_pushlstring(L, fullName.data(), fullName.size());
  lua_concat(L, 2);
}

void PushString(lua_State* L, const std::string& s) {
  lua_pushlstring(L, s.data(), s.size());
}

int PushMessageType(lua_State* L, const gpb::Descriptor* d) {
  PushDotted(L, d->full_name());
  PushString(L, d->name());
  if (d->options().map_entry())
    lua_pushliteral(L, "map");
  else
    lua_pushliteral(L, "message");
  return 3;
}

int PushEnumType(lua_State* L, const gpb::EnumDescriptor* e) {
  PushDotted(L, e->full_name());
  PushString(L, e->name());
  lua_pushliteral(L, "enum");
  return 3;
}

constexpr int kFieldValues = 7;

int PushField(lua_State* L, Module& m, const gpb::FieldDescriptor* fd) {
  PushString(L, fd->name());
  lua_pushnumber(L, fd->number());
  if (fd->message_type() != nullptr)
    PushDotted(L, fd->message_type()->full_name());
  else if (fd->enum_type() != nullptr)
    PushDotted(L, fd->enum_type()->full_name());
  else
    lua_pushstring(L, fd->type_name());
  if (fd->has_default_value())
    pbs::PushDefault(L, m.schema.options, fd);
  else
    lua_pushnil(L);
  lua_pushstring(L, fd->is_required() ? "required" : fd->is_repeated() ? "repeated" : "optional");
  lua_pushboolean(L, fd->is_packed());
  if (const gpb::OneofDescriptor* o = fd->real_containing_oneof())
    PushString(L, o->name());
  else
    lua_pushnil(L);
  return kFieldValues;
}

// An iterator over rows of `width` values stored flat in upvalue 1; upvalue 2 is the row.
int RowIterator(lua_State* L) {
  int width = static_cast<int>(lua_tointeger(L, lua_upvalueindex(3)));
  int row = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  int rows = static_cast<int>(lua_tointeger(L, lua_upvalueindex(4)));
  if (row >= rows) return 0;
  lua_pushinteger(L, row + 1);
  lua_replace(L, lua_upvalueindex(2));
  for (int i = 1; i <= width; ++i) lua_rawgeti(L, lua_upvalueindex(1), row * width + i);
  return width;
}

// Takes rows pushed by `fill` (each `width` values, called through `add`) into an iterator.
template <typename Fill>
int Rows(lua_State* L, int width, Fill&& fill) {
  lua_newtable(L);
  int table = lua_gettop(L);
  int rows = 0;
  auto add = [&](int pushed) {
    for (int i = pushed; i >= 1; --i) lua_rawseti(L, table, rows * width + i);
    ++rows;
  };
  fill(add);
  lua_pushinteger(L, 0);
  lua_pushinteger(L, width);
  lua_pushinteger(L, rows);
  lua_pushcclosure(L, RowIterator, 4);
  return 1;
}

int Types(lua_State* L) {
  Module& m = Self(L);
  return Rows(L, 3, [&](auto add) {
    m.schema.ForEachType([&](const gpb::Descriptor* d) { add(PushMessageType(L, d)); },
                         [&](const gpb::EnumDescriptor* e) { add(PushEnumType(L, e)); });
  });
}

int TypeOf(lua_State* L) {
  Module& m = Self(L);
  if (pbs::TypeInfo* t = Find(L, m, 1)) return PushMessageType(L, t->desc);
  if (const gpb::EnumDescriptor* e = m.schema.FindEnum(CheckName(L, 1))) return PushEnumType(L, e);
  lua_pushnil(L);
  return 1;
}

int Fields(lua_State* L) {
  Module& m = Self(L);
  pbs::TypeInfo* t = Find(L, m, 1);
  if (t == nullptr) return UnknownType(L, 1);
  return Rows(L, kFieldValues, [&](auto add) {
    for (int i = 0; i < t->desc->field_count(); ++i) add(PushField(L, m, t->desc->field(i)));
  });
}

int Field(lua_State* L) {
  Module& m = Self(L);
  pbs::TypeInfo* t = Find(L, m, 1);
  const gpb::FieldDescriptor* fd = nullptr;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    if (t != nullptr) fd = t->desc->FindFieldByNumber(static_cast<int>(lua_tointeger(L, 2)));
  } else {
    std::string_view name = CheckName(L, 2);
    if (t != nullptr) fd = t->desc->FindFieldByName(std::string(name));
  }
  if (t == nullptr) return UnknownType(L, 1);
  if (fd == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  return PushField(L, m, fd);
}

int Enum(lua_State* L) {
  Module& m = Self(L);
  const gpb::EnumDescriptor* e = m.schema.FindEnum(CheckName(L, 1));
  int kind = lua_type(L, 2);
  if (kind != LUA_TNUMBER && kind != LUA_TSTRING)
    return luaL_argerror(L, 2, "enum value name or number expected");
  if (e == nullptr) {
    lua_pushnil(L);
    lua_pushfstring(L, "unknown enum type '%s'", lua_tostring(L, 1));
    return 2;
  }
  if (kind == LUA_TNUMBER) {
    lua_Number d = lua_tonumber(L, 2);
    const gpb::EnumValueDescriptor* v = std::floor(d) == d && d >= INT32_MIN && d <= INT32_MAX
                                            ? e->FindValueByNumber(static_cast<int>(d))
                                            : nullptr;
    if (v == nullptr)
      lua_pushnil(L);
    else
      PushString(L, v->name());
    return 1;
  }
  const gpb::EnumValueDescriptor* v = e->FindValueByName(lua_tostring(L, 2));
  if (v == nullptr)
    lua_pushnil(L);
  else
    lua_pushnumber(L, v->number());
  return 1;
}

int Defaults(lua_State* L) {
  Module& m = Self(L);
  pbs::TypeInfo* t = Find(L, m, 1);
  if (t == nullptr) return UnknownType(L, 1);
  lua_newtable(L);
  for (const pbs::FieldInfo& f : t->fields) {
    if (f.repeated || f.sub != nullptr || f.oneof >= 0) continue;
    PushString(L, f.name);
    pbs::PushDefault(L, m.schema.options, f.fd);
    lua_rawset(L, -3);
  }
  return 1;
}

int Option(lua_State* L) {
  Module& m = Self(L);
  std::string_view name = CheckName(L, 1);
  pbs::Options& o = m.schema.options;
  if (name == "enum_as_name") {
    o.enumAsValue = false;
  } else if (name == "enum_as_value") {
    o.enumAsValue = true;
  } else if (name == "int64_as_number") {
    o.int64AsString = false;
  } else if (name == "int64_as_string") {
    o.int64AsString = true;
  } else if (name == "use_default_values") {
    o.defaults = pbs::DefaultsMode::Use;
  } else if (name == "no_default_values") {
    o.defaults = pbs::DefaultsMode::None;
  } else if (name == "auto_default_values") {
    o.defaults = pbs::DefaultsMode::Auto;
  } else if (name == "encode_default_values") {
    o.encodeDefaults = true;
  } else if (name == "no_encode_default_values") {
    o.encodeDefaults = false;
  } else {
    return luaL_error(L, "pb.option: unknown option '%s'", lua_tostring(L, 1));
  }
  return 0;
}

int SetHook(lua_State* L, bool encode) {
  Module& m = Self(L);
  pbs::TypeInfo* t = Find(L, m, 1);
  bool query = lua_gettop(L) < 2;
  if (!query && !lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  if (t == nullptr) return luaL_error(L, "unknown message type '%s'", lua_tostring(L, 1));
  if (query) {
    int ref = m.schema.Hook(t->name, encode);
    if (ref == LUA_NOREF)
      lua_pushnil(L);
    else
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    return 1;
  }
  int ref = LUA_NOREF;
  if (!lua_isnil(L, 2)) {
    lua_pushvalue(L, 2);
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  int previous = m.schema.SetHook(t->name, encode, ref);
  if (previous == LUA_NOREF) {
    lua_pushnil(L);
  } else {
    lua_rawgeti(L, LUA_REGISTRYINDEX, previous);
    luaL_unref(L, LUA_REGISTRYINDEX, previous);
  }
  return 1;
}

int Hook(lua_State* L) {
  return SetHook(L, false);
}

int EncodeHook(lua_State* L) {
  return SetHook(L, true);
}

// ---- hex ----

int ToHex(lua_State* L) {
  size_t n;
  const auto* s = reinterpret_cast<const unsigned char*>(luaL_checklstring(L, 1, &n));
  static constexpr char kDigits[] = "0123456789abcdef";
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < n; ++i) {
    luaL_addchar(&b, kDigits[s[i] >> 4]);
    luaL_addchar(&b, kDigits[s[i] & 15]);
  }
  luaL_pushresult(&b);
  return 1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whitespace between digit pairs is allowed, so dumps can be pasted as they are printed.
int FromHex(lua_State* L) {
  size_t n;
  const char* s = luaL_checklstring(L, 1, &n);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  int high = -1;
  for (size_t i = 0; i < n; ++i) {
    if (std::strchr(" \t\r\n", s[i]) != nullptr && s[i] != '\0') {
      if (high >= 0) break;
      continue;
    }
    int d = HexDigit(s[i]);
    if (d < 0) {
      luaL_pushresult(&b);
      lua_pop(L, 1);
      lua_pushnil(L);
      lua_pushfstring(L, "invalid hex digit at position %d", static_cast<int>(i + 1));
      return 2;
    }
    if (high < 0) {
      high = d;
    } else {
      luaL_addchar(&b, static_cast<char>(high << 4 | d));
      high = -1;
    }
  }
  luaL_pushresult(&b);
  if (high >= 0) {
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_pushliteral(L, "odd number of hex digits");
    return 2;
  }
  return 1;
}

// ---- pb.conv ----

const pbs::Options& ConvOptions(lua_State* L) {
  static const pbs::Options kDefaults;
  void* state = lua_touserdata(L, lua_upvalueindex(1));
  return state != nullptr ? static_cast<Module*>(state)->schema.options : kDefaults;
}

int64_t CheckInt(lua_State* L, int64_t lo, int64_t hi) {
  int64_t v = 0;
  if (!pbs::ToInt64(L, 1, &v) || v < lo || v > hi) luaL_argerror(L, 1, "integer in range expected");
  return v;
}

uint64_t CheckUInt(lua_State* L) {
  uint64_t v = 0;
  if (!pbs::ToUInt64(L, 1, &v)) luaL_argerror(L, 1, "non-negative integer expected");
  return v;
}

int ConvEncodeInt32(lua_State* L) {
  lua_pushnumber(L, static_cast<uint32_t>(static_cast<int32_t>(CheckInt(L, INT32_MIN, INT32_MAX))));
  return 1;
}

int ConvDecodeUInt32(lua_State* L) {
  int64_t v = 0;
  uint64_t u = 0;
  if (pbs::ToInt64(L, 1, &v))
    u = static_cast<uint64_t>(v);
  else
    u = CheckUInt(L);
  lua_pushnumber(L, static_cast<uint32_t>(u));
  return 1;
}

int ConvEncodeSInt32(lua_State* L) {
  auto v = static_cast<int32_t>(CheckInt(L, INT32_MIN, INT32_MAX));
  lua_pushnumber(L, (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31));
  return 1;
}

int ConvDecodeSInt32(lua_State* L) {
  auto u = static_cast<uint32_t>(CheckInt(L, 0, UINT32_MAX));
  lua_pushnumber(L, static_cast<int32_t>((u >> 1) ^ (~(u & 1) + 1)));
  return 1;
}

int ConvEncodeSInt64(lua_State* L) {
  int64_t v = CheckInt(L, INT64_MIN, INT64_MAX);
  pbs::PushUInt64(L, ConvOptions(L),
                  (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
  return 1;
}

int ConvDecodeSInt64(lua_State* L) {
  uint64_t u = CheckUInt(L);
  pbs::PushInt64(L, ConvOptions(L), static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1)));
  return 1;
}

int ConvEncodeFloat(lua_State* L) {
  auto x = static_cast<float>(luaL_checknumber(L, 1));
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  lua_pushnumber(L, bits);
  return 1;
}

int ConvDecodeFloat(lua_State* L) {
  auto bits = static_cast<uint32_t>(CheckInt(L, 0, UINT32_MAX));
  float x;
  std::memcpy(&x, &bits, 4);
  lua_pushnumber(L, x);
  return 1;
}

int ConvEncodeDouble(lua_State* L) {
  double d = luaL_checknumber(L, 1);
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  pbs::PushUInt64(L, ConvOptions(L), bits);
  return 1;
}

int ConvDecodeDouble(lua_State* L) {
  uint64_t bits = CheckUInt(L);
  double d;
  std::memcpy(&d, &bits, 8);
  lua_pushnumber(L, d);
  return 1;
}

const luaL_Reg kConvFunctions[] = {
    {"encode_int32", ConvEncodeInt32},
    {"decode_uint32", ConvDecodeUInt32},
    {"encode_sint32", ConvEncodeSInt32},
    {"decode_sint32", ConvDecodeSInt32},
    {"encode_sint64", ConvEncodeSInt64},
    {"decode_sint64", ConvDecodeSInt64},
    {"encode_float", ConvEncodeFloat},
    {"decode_float", ConvDecodeFloat},
    {"encode_double", ConvEncodeDouble},
    {"decode_double", ConvDecodeDouble},
    {nullptr, nullptr},
};

// Upvalue 1 is the pb module's state when opened through require, nil when opened alone.
int OpenConv(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  luaL_openlib(L, "pb.conv", kConvFunctions, 1);
  return 1;
}

const luaL_Reg kPbFunctions[] = {
    {"load", Load},       {"loadfile", LoadFile},      {"clear", Clear},
    {"encode", Encode},   {"decode", Decode},          {"types", Types},
    {"type", TypeOf},     {"fields", Fields},          {"field", Field},
    {"enum", Enum},       {"defaults", Defaults},      {"option", Option},
    {"hook", Hook},       {"encode_hook", EncodeHook}, {"tohex", ToHex},
    {"fromhex", FromHex}, {nullptr, nullptr},
};

}  // namespace

extern "C" int luaopen_pb_conv(lua_State* L) {
  lua_pushnil(L);
  lua_pushcclosure(L, OpenConv, 1);
  lua_call(L, 0, 1);
  return 1;
}

extern "C" int luaopen_pb(lua_State* L) {
  void* memory = lua_newuserdata(L, sizeof(Module));
  new (memory) Module();
  if (luaL_newmetatable(L, kModuleMetatable)) {
    lua_pushcfunction(L, ModuleGc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  int state = lua_gettop(L);
  // require "pb.conv" works wherever "pb" was opened, and shares its int64 option.
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "preload");
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, state);
      lua_pushcclosure(L, OpenConv, 1);
      lua_setfield(L, -2, "pb.conv");
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  luaL_openlib(L, "pb", kPbFunctions, 1);
  return 1;
}

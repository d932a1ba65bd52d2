// The "protobuf.c" module, and the "protobuf" Lua module over it: the face scripts written for
// the C library expect. Same engine as "pb" with a database of its own, which knows
// descriptor.proto's types from the start, and decoding as those scripts read messages: enums
// as names, absent fields through a metatable of defaults (a sub-message reads as a default
// table of its type), absent repeated fields as empty tables.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.pb.h>

#include "platform/lua/modules/modules.h"
#include "platform/lua/modules/pb_codec.h"
#include "platform/lua/modules/pb_face.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

namespace lm = lua::modules;

// register(bytes) / register_file(path): true, or nil and the message (naming the byte).
int RegisterResult(lua_State* L, int results) {
  int base = lua_gettop(L) - results + 1;
  if (lua_toboolean(L, base)) {
    lua_pushboolean(L, true);
    return 1;
  }
  lua_pushnil(L);
  lua_pushvalue(L, base + 1);  // the message
  return 2;
}

int Register(lua_State* L) {
  size_t n;
  const char* bytes = luaL_checklstring(L, 1, &n);
  return RegisterResult(L, lm::PbLoadBytes(L, std::string_view(bytes, n)));
}

int RegisterFile(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_settop(L, 1);
  return RegisterResult(L, lm::PbLoadFile(L));
}

int Decode(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  return lm::PbDecode(L);
}

// default(type[, table]): the table (a new one when not given) reading as the type's defaults.
int Default(lua_State* L) {
  luaL_checkstring(L, 1);
  if (lua_isnoneornil(L, 2)) {
    lua_settop(L, 1);
    lua_newtable(L);
  } else {
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_settop(L, 2);
  }
  lm::PbDefaultTable(L, 1);
  lua_setmetatable(L, 2);
  return 1;
}

// enum_id(enum type, name): the number, or nil.
int EnumId(lua_State* L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  return lm::PbEnum(L);
}

// extract(table): a decoded message with every field its type declares read out (defaults
// included), recursively, into plain tables without metatables. A sub-message absent from the
// wire is filled in as its default only while its type is not already being filled above it
// and the depth stays small, so types that contain one another end.
constexpr int kExtractDepth = 32;

void ExtractTable(lua_State* L, int table, int depth, std::vector<std::string>& path);

// The value at `index`, when it is a table with a message type.
void ExtractValue(lua_State* L, int index, int depth, std::vector<std::string>& path) {
  if (lua_istable(L, index)) ExtractTable(L, index, depth + 1, path);
}

void ExtractTable(lua_State* L, int table, int depth, std::vector<std::string>& path) {
  if (depth > lm::pbs::kMaxDepth || !lua_checkstack(L, 8) || !lua_getmetatable(L, table)) return;
  lua_getfield(L, -1, "__pbtype");
  if (!lua_isstring(L, -1)) {
    lua_pop(L, 2);
    return;
  }
  std::string type = lua_tostring(L, -1);
  lua_pop(L, 2);
  lm::pbs::TypeInfo* t = lm::PbSchema(L).FindMessage(type);
  if (t == nullptr) return;
  path.push_back(type);
  for (const lm::pbs::FieldInfo& f : t->fields) {
    lua_pushlstring(L, f.name.data(), f.name.size());
    lua_rawget(L, table);
    bool present = !lua_isnil(L, -1);
    if (!present && f.message && !f.repeated) {
      // Only defaults that end: a type not being filled already, at a small depth.
      bool cycle = f.subDesc == nullptr ||
                   std::find(path.begin(), path.end(), f.subDesc->full_name()) != path.end();
      if (cycle || depth >= kExtractDepth) {
        lua_pop(L, 1);
        continue;
      }
    }
    lua_pop(L, 1);
    lua_pushlstring(L, f.name.data(), f.name.size());
    lua_gettable(L, table);  // through the metatable
    int v = lua_gettop(L);
    if (f.isMap) {
      lm::pbs::TypeInfo* entry = t->Sub(f);
      if (lua_istable(L, v) && entry != nullptr && entry->fields.size() == 2 &&
          entry->fields[1].message) {
        lua_pushnil(L);
        while (lua_next(L, v) != 0) {
          ExtractValue(L, lua_gettop(L), depth, path);
          lua_pop(L, 1);
        }
      }
    } else if (f.repeated) {
      if (lua_istable(L, v) && f.message) {
        size_t n = lua_objlen(L, v);
        for (size_t i = 1; i <= n; ++i) {
          lua_rawgeti(L, v, static_cast<int>(i));
          ExtractValue(L, lua_gettop(L), depth, path);
          lua_pop(L, 1);
        }
      }
    } else if (f.message) {
      ExtractValue(L, v, depth, path);
    }
    if (lua_isnil(L, v)) {
      lua_pop(L, 1);
      continue;
    }
    lua_pushlstring(L, f.name.data(), f.name.size());
    lua_insert(L, -2);
    lua_rawset(L, table);
  }
  path.pop_back();
  lua_pushnil(L);
  lua_setmetatable(L, table);
}

int Extract(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  {
    std::vector<std::string> path;
    ExtractTable(L, 1, 0, path);
  }
  lua_settop(L, 1);
  return 1;
}

const luaL_Reg kProtobufFunctions[] = {
    {"register", Register},   {"register_file", RegisterFile},
    {"encode", lm::PbEncode}, {"decode", Decode},
    {"default", Default},     {"enum_id", EnumId},
    {"extract", Extract},     {nullptr, nullptr},
};

// The "protobuf" module: protobuf.c's functions, and pack / unpack of "Type field field ...".
const char kProtobufLua[] = R"lua(
local c = require "protobuf.c"
local M = {}
for k, v in pairs(c) do M[k] = v end

local function parse(format)
  local type, rest = format:match("^%s*(%S+)(.*)$")
  if not type then error("pack format: a type name expected", 3) end
  local fields = {}
  for name in rest:gmatch("%S+") do fields[#fields + 1] = name end
  return type, fields
end

-- pack("Type a b", va, vb): the message of Type with fields a and b set.
function M.pack(format, ...)
  local type, fields = parse(format)
  local t = {}
  for i, name in ipairs(fields) do t[name] = select(i, ...) end
  return c.encode(type, t)
end

-- unpack("Type a b", bytes): the values of fields a and b (defaults where absent).
function M.unpack(format, bytes)
  local type, fields = parse(format)
  local t, err = c.decode(type, bytes)
  if not t then error(err, 2) end
  local values = {}
  for i, name in ipairs(fields) do values[i] = t[name] end
  return unpack(values, 1, #fields)
end

return M
)lua";

int OpenProtobuf(lua_State* L) {
  if (luaL_loadbuffer(L, kProtobufLua, sizeof kProtobufLua - 1, "=protobuf") != 0)
    return lua_error(L);
  lua_call(L, 0, 1);
  return 1;
}

}  // namespace

extern "C" int luaopen_protobuf_c(lua_State* L) {
  lm::pbs::Schema& schema = lm::PushPbModule(L);
  schema.options.defaults = lm::pbs::DefaultsMode::None;
  schema.options.defaultMetatable = true;
  schema.options.defaultArrays = true;
  {
    // descriptor.proto's types, so a script can read a descriptor set as a message.
    google::protobuf::FileDescriptorSet set;
    google::protobuf::FileDescriptorSet::descriptor()->file()->CopyTo(set.add_file());
    std::string bytes = set.SerializeAsString();
    size_t position = 0;
    std::string error;
    schema.Load(bytes, &position, &error);
  }
  luaL_openlib(L, "protobuf.c", kProtobufFunctions, 1);
  lm::PbPreload(L, "protobuf", OpenProtobuf, 0);
  return 1;
}

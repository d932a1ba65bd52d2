/*
 * Builds and reads the Lua tables that carry vectors, quaternions, colours and rects. A per-kind
 * shape table is fetched from the Lua registry, and its metatable and key strings are reused for
 * each value built. The field order in ValueFieldNames, the shape slots and the float arrays
 * passed in must agree, because values are matched to names purely by position.
 */
#include "platform/lua/value_types.h"

namespace lua {
namespace detail {
// Only the addresses matter: each element's address is a unique registry key for one kind, and the
// chars are not read here.
char kValueMetaKeys[static_cast<int>(ValueKind::Count)];
}

const char* ValueKindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Vector2:
      return "Vector2";
    case ValueKind::Vector3:
      return "Vector3";
    case ValueKind::Vector4:
      return "Vector4";
    case ValueKind::Quaternion:
      return "Quaternion";
    case ValueKind::Color:
      return "Color";
    case ValueKind::Rect:
      return "Rect";
    case ValueKind::Count:
      break;
  }
  return "value";
}

void PushValueShape(lua_State* L, ValueKind kind) {
  lua_pushlightuserdata(L, &detail::kValueMetaKeys[static_cast<int>(kind)]);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

void PushValueMetatable(lua_State* L, ValueKind kind) {
  PushValueShape(L, kind);
  if (!lua_istable(L, -1)) return;  // nil stays
  lua_rawgeti(L, -1, 1);
  lua_remove(L, -2);
}

// `shape` must be an absolute index, since the pushes below would shift a relative one. For a
// Vector3, i = 0, 1, 2 takes the keys from slots 2, 3 and 4.
void PushValueFromShape(lua_State* L, int shape, const float* values, int count) {
  lua_createtable(L, 0, count);
  for (int i = 0; i < count; ++i) {
    lua_rawgeti(L, shape, i + 2);
    lua_pushnumber(L, values[i]);
    lua_rawset(L, -3);
  }
  lua_rawgeti(L, shape, 1);
  lua_setmetatable(L, -2);
  lua_replace(L, shape);
}

namespace detail {
const char* const* ValueFieldNames(ValueKind kind, int* count) {
  static const char* const xy[] = {"x", "y"};
  static const char* const xyz[] = {"x", "y", "z"};
  static const char* const xyzw[] = {"x", "y", "z", "w"};
  static const char* const rgba[] = {"r", "g", "b", "a"};
  static const char* const rect[] = {"x", "y", "width", "height"};
  switch (kind) {
    case ValueKind::Vector2:
      *count = 2;
      return xy;
    case ValueKind::Vector3:
      *count = 3;
      return xyz;
    case ValueKind::Vector4:
    case ValueKind::Quaternion:
      *count = 4;
      return xyzw;
    case ValueKind::Color:
      *count = 4;
      return rgba;
    case ValueKind::Rect:
      *count = 4;
      return rect;
    case ValueKind::Count:
      break;
  }
  *count = 0;
  return nullptr;
}
}  // namespace detail

// A missing or non-numeric field reads as 0, and the stack is left as it was.
float ValueField(lua_State* L, int idx, const char* name) {
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  lua_getfield(L, idx, name);
  float v = static_cast<float>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return v;
}

void SetValueField(lua_State* L, const char* name, float value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, name);
}

}  // namespace lua

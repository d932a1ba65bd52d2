#include "platform/lua/value_types.h"

namespace lua {
namespace detail {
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

void PushValueMetatable(lua_State* L, ValueKind kind) {
  lua_pushlightuserdata(L, &detail::kValueMetaKeys[static_cast<int>(kind)]);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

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

// Value types (Vector2/3/4, Quaternion, Color, Rect) cross the boundary as Lua tables carrying the
// shared metatables that the base scripts define (Vector3, Color, ...).
//
// A C++ type takes part by naming its kind:
//   template <> struct lua::ValueTypeOf<MyVec3> { static constexpr lua::ValueKind kind =
//       lua::ValueKind::Vector3; };
// and having the kind's float members (x,y,z / x,y,z,w / r,g,b,a / x,y,width,height).
#pragma once

#include <type_traits>

#include <lua.hpp>

#include "platform/engine/base/color.h"
#include "platform/engine/base/math.h"

namespace lua {

enum class ValueKind { Vector2, Vector3, Vector4, Quaternion, Color, Rect, Count };

template <class T>
struct ValueTypeOf {};  // no `kind`: not a value type

template <class T>
concept ValueType = requires {
  ValueTypeOf<T>::kind;
};

template <>
struct ValueTypeOf<engine::Vector2> {
  static constexpr ValueKind kind = ValueKind::Vector2;
};
template <>
struct ValueTypeOf<engine::Vector3> {
  static constexpr ValueKind kind = ValueKind::Vector3;
};
template <>
struct ValueTypeOf<engine::Vector4> {
  static constexpr ValueKind kind = ValueKind::Vector4;
};
template <>
struct ValueTypeOf<engine::Quaternion> {
  static constexpr ValueKind kind = ValueKind::Quaternion;
};
template <>
struct ValueTypeOf<engine::Rect> {
  static constexpr ValueKind kind = ValueKind::Rect;
};
template <>
struct ValueTypeOf<engine::Color> {
  static constexpr ValueKind kind = ValueKind::Color;
};

// The metatable pushed for a kind (set by State::Start from the base scripts); pushes nil when
// the base scripts have not run.
void PushValueMetatable(lua_State* L, ValueKind kind);
// The kind's shape: a table holding the metatable at [1] and the interned field names at [2..],
// so a push neither hashes the names again nor looks up the metatable by name. Pushes nil when
// the base scripts have not run.
void PushValueShape(lua_State* L, ValueKind kind);
// Builds a value table from the shape at `shape` and the field values in order, replacing the
// shape on the stack with the new table.
void PushValueFromShape(lua_State* L, int shape, const float* values, int count);
// Reads field `name` of the table at idx as a number; 0 when absent.
float ValueField(lua_State* L, int idx, const char* name);
void SetValueField(lua_State* L, const char* name, float value);  // table on top

const char* ValueKindName(ValueKind kind);
namespace detail {
// The kind's field names in order; *count of them.
const char* const* ValueFieldNames(ValueKind kind, int* count);
}  // namespace detail

template <class M>
inline void Assign(M& member, float value) {
  member = static_cast<M>(value);
}

template <ValueType T>
struct ValueStack {
  static constexpr ValueKind kind = ValueTypeOf<T>::kind;

  static void Push(lua_State* L, const T& v) {
    PushValueShape(L, kind);
    if (lua_istable(L, -1)) [[likely]] {
      if constexpr (kind == ValueKind::Color) {
        const float f[] = {static_cast<float>(v.r), static_cast<float>(v.g),
                           static_cast<float>(v.b), static_cast<float>(v.a)};
        PushValueFromShape(L, lua_gettop(L), f, 4);
      } else if constexpr (kind == ValueKind::Rect) {
        const float f[] = {static_cast<float>(v.x), static_cast<float>(v.y),
                           static_cast<float>(v.width), static_cast<float>(v.height)};
        PushValueFromShape(L, lua_gettop(L), f, 4);
      } else if constexpr (kind == ValueKind::Vector2) {
        const float f[] = {static_cast<float>(v.x), static_cast<float>(v.y)};
        PushValueFromShape(L, lua_gettop(L), f, 2);
      } else if constexpr (kind == ValueKind::Vector3) {
        const float f[] = {static_cast<float>(v.x), static_cast<float>(v.y),
                           static_cast<float>(v.z)};
        PushValueFromShape(L, lua_gettop(L), f, 3);
      } else {
        const float f[] = {static_cast<float>(v.x), static_cast<float>(v.y),
                           static_cast<float>(v.z), static_cast<float>(v.w)};
        PushValueFromShape(L, lua_gettop(L), f, 4);
      }
      return;
    }
    lua_pop(L, 1);
    // No base scripts: a plain table with the fields.
    lua_createtable(L, 0, 4);
    if constexpr (kind == ValueKind::Color) {
      SetValueField(L, "r", static_cast<float>(v.r));
      SetValueField(L, "g", static_cast<float>(v.g));
      SetValueField(L, "b", static_cast<float>(v.b));
      SetValueField(L, "a", static_cast<float>(v.a));
    } else if constexpr (kind == ValueKind::Rect) {
      SetValueField(L, "x", static_cast<float>(v.x));
      SetValueField(L, "y", static_cast<float>(v.y));
      SetValueField(L, "width", static_cast<float>(v.width));
      SetValueField(L, "height", static_cast<float>(v.height));
    } else {
      SetValueField(L, "x", static_cast<float>(v.x));
      SetValueField(L, "y", static_cast<float>(v.y));
      if constexpr (kind != ValueKind::Vector2) SetValueField(L, "z", static_cast<float>(v.z));
      if constexpr (kind == ValueKind::Vector4 || kind == ValueKind::Quaternion)
        SetValueField(L, "w", static_cast<float>(v.w));
    }
  }

  // The fields in the kind's order (x, y, z / r, g, b, a / x, y, width, height).
  static void StoreFields(const T& v, double* out) {
    if constexpr (kind == ValueKind::Color) {
      out[0] = static_cast<float>(v.r), out[1] = static_cast<float>(v.g);
      out[2] = static_cast<float>(v.b), out[3] = static_cast<float>(v.a);
    } else if constexpr (kind == ValueKind::Rect) {
      out[0] = static_cast<float>(v.x), out[1] = static_cast<float>(v.y);
      out[2] = static_cast<float>(v.width), out[3] = static_cast<float>(v.height);
    } else if constexpr (kind == ValueKind::Vector2) {
      out[0] = static_cast<float>(v.x), out[1] = static_cast<float>(v.y);
    } else if constexpr (kind == ValueKind::Vector3) {
      out[0] = static_cast<float>(v.x), out[1] = static_cast<float>(v.y);
      out[2] = static_cast<float>(v.z);
    } else {
      out[0] = static_cast<float>(v.x), out[1] = static_cast<float>(v.y);
      out[2] = static_cast<float>(v.z), out[3] = static_cast<float>(v.w);
    }
  }

  // The value from its fields in the kind's order, converted as Read converts them.
  static T FromFields(const double* f) {
    T out{};
    if constexpr (kind == ValueKind::Color) {
      Assign(out.r, static_cast<float>(f[0]));
      Assign(out.g, static_cast<float>(f[1]));
      Assign(out.b, static_cast<float>(f[2]));
      Assign(out.a, static_cast<float>(f[3]));
    } else if constexpr (kind == ValueKind::Rect) {
      Assign(out.x, static_cast<float>(f[0]));
      Assign(out.y, static_cast<float>(f[1]));
      Assign(out.width, static_cast<float>(f[2]));
      Assign(out.height, static_cast<float>(f[3]));
    } else {
      Assign(out.x, static_cast<float>(f[0]));
      Assign(out.y, static_cast<float>(f[1]));
      if constexpr (kind != ValueKind::Vector2) Assign(out.z, static_cast<float>(f[2]));
      if constexpr (kind == ValueKind::Vector4 || kind == ValueKind::Quaternion)
        Assign(out.w, static_cast<float>(f[3]));
    }
    return out;
  }

  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }

  // Reads the fields of the table at idx; false when idx holds no table.
  static bool Read(lua_State* L, int idx, T& out) {
    if (lua_type(L, idx) != LUA_TTABLE) return false;
    if constexpr (kind == ValueKind::Color) {
      Assign(out.r, ValueField(L, idx, "r"));
      Assign(out.g, ValueField(L, idx, "g"));
      Assign(out.b, ValueField(L, idx, "b"));
      Assign(out.a, ValueField(L, idx, "a"));
    } else if constexpr (kind == ValueKind::Rect) {
      Assign(out.x, ValueField(L, idx, "x"));
      Assign(out.y, ValueField(L, idx, "y"));
      Assign(out.width, ValueField(L, idx, "width"));
      Assign(out.height, ValueField(L, idx, "height"));
    } else {
      Assign(out.x, ValueField(L, idx, "x"));
      Assign(out.y, ValueField(L, idx, "y"));
      if constexpr (kind != ValueKind::Vector2) Assign(out.z, ValueField(L, idx, "z"));
      if constexpr (kind == ValueKind::Vector4 || kind == ValueKind::Quaternion)
        Assign(out.w, ValueField(L, idx, "w"));
    }
    return true;
  }
};

}  // namespace lua

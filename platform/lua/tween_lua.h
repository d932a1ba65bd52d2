// The tween enums as bound parameters: numbers from the Ease, LoopType, PathType and PathMode
// tables, refused with an error naming the table when out of range. Include before binding a
// function that takes one of them.
#pragma once

#include <lua.hpp>

#include "platform/lua/stack.h"
#include "platform/tween/ease.h"
#include "platform/tween/path.h"
#include "platform/tween/tween.h"

namespace lua {

namespace detail {
template <class E, int Count>
struct TweenEnumStack {
  static void Push(lua_State* L, E v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static E Get(lua_State* L, int idx, const char* expected) {
    if (lua_type(L, idx) != LUA_TNUMBER) throw ArgError(idx, expected);
    lua_Number n = lua_tonumber(L, idx);
    if (n < 0 || n >= Count || n != static_cast<int>(n)) throw ArgError(idx, expected);
    return static_cast<E>(static_cast<int>(n));
  }
};
}  // namespace detail

template <>
struct Stack<tween::Ease> : detail::TweenEnumStack<tween::Ease, tween::kEaseCount> {
  static tween::Ease Get(lua_State* L, int idx) {
    return TweenEnumStack::Get(L, idx, "Ease value (a field of Ease)");
  }
};
template <>
struct Stack<tween::LoopType> : detail::TweenEnumStack<tween::LoopType, 3> {
  static tween::LoopType Get(lua_State* L, int idx) {
    return TweenEnumStack::Get(L, idx, "LoopType value (Restart, Yoyo or Incremental)");
  }
};
template <>
struct Stack<tween::PathType> : detail::TweenEnumStack<tween::PathType, 2> {
  static tween::PathType Get(lua_State* L, int idx) {
    return TweenEnumStack::Get(L, idx, "PathType value (Linear or CatmullRom)");
  }
};
template <>
struct Stack<tween::PathMode> : detail::TweenEnumStack<tween::PathMode, 4> {
  static tween::PathMode Get(lua_State* L, int idx) {
    return TweenEnumStack::Get(L, idx,
                               "PathMode value (Ignore, Full3D, TopDown2D or Sidescroller2D)");
  }
};

}  // namespace lua

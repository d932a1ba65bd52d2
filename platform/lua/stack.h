// Conversions between C++ values and the Lua stack: lua::Stack<T>::Push / Get / Is.
//
// Get throws lua::ArgError (never raises a Lua error), so a conversion failure unwinds C++ frames
// normally and the trampoline raises the Lua error once nothing with a destructor is live. Is
// checks the Lua type only; overload dispatch uses it. The conversions of references (Ref,
// Function, Table, Value) are in reference.h, beside the types.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <lua.hpp>

#include "platform/engine/core/object.h"
#include "platform/lua/class_info.h"
#include "platform/lua/value_types.h"

namespace lua {

// Bytes that cross as a Lua string, embedded NULs intact.
struct ByteBuffer {
  std::string bytes;
  ByteBuffer() = default;
  explicit ByteBuffer(std::string b) : bytes(std::move(b)) {}
  ByteBuffer(const void* data, size_t size)
      : bytes(static_cast<const char*>(data), static_cast<const char*>(data) + size) {}
  size_t size() const { return bytes.size(); }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes.data()); }
  friend bool operator==(const ByteBuffer&, const ByteBuffer&) = default;
};

// Declared but not defined, so using a type that has no conversion is a compile error rather than
// a failure at run time.
template <class T>
struct Stack;

namespace detail {

// Keeps the by-value class conversion further down from taking a std::shared_ptr, itself a class
// type, whose element is no bound class.
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
concept EngineObject = std::is_base_of_v<engine::Object, T>;

// Class types that travel as registered objects (everything without a dedicated conversion).
template <class T>
concept BoundClass = std::is_class_v<T> && !ValueType<T>;

// For a polymorphic type the cast to void yields the address of the whole object, so pointers to
// different bases of one object give the same identity. Other types keep the address they were
// given.
template <class T>
inline const void* IdentityOf(T* p) {
  if constexpr (std::is_polymorphic_v<T>)
    return dynamic_cast<const void*>(p);
  else
    return p;
}
// The polymorphic branch reads the type from the object itself, so p must point to a live object;
// typeid on a dereferenced null pointer throws std::bad_typeid. The callers below test for null
// first.
template <class T>
inline const std::type_info* DynamicTypeOf(T* p) {
  if constexpr (std::is_polymorphic_v<T>)
    return &typeid(*p);
  else
    return &typeid(T);
}

inline bool IsNumber(lua_State* L, int idx) {
  return lua_type(L, idx) == LUA_TNUMBER;
}

}  // namespace detail

// ---- scalars ---------------------------------------------------------------------------------

template <>
struct Stack<bool> {
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int idx) {
    // Lua's truthiness is not applied: nil, 0 and strings are refused rather than read as true or
    // false.
    if (lua_type(L, idx) != LUA_TBOOLEAN) throw ArgError(idx, "boolean");
    return lua_toboolean(L, idx) != 0;
  }
};

template <class T>
requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) struct Stack<T> {
  // Lua numbers are doubles, so a 64-bit integer beyond 2^53 may be rounded: 9007199254740993
  // reaches Lua as 9007199254740992.
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  // Stricter than Get, which also accepts a numeric string: "12" converts when this type is asked
  // for directly, but does not match a number during overload dispatch.
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static T Get(lua_State* L, int idx) {
    // One API call on the common path: lua_tonumber gives 0 for anything that is no number.
    lua_Number n = lua_tonumber(L, idx);
    // A nonzero result can only come from a number or a numeric string, so no type check is
    // needed. NaN also compares unequal to 0 and takes this path to Convert.
    if (n != 0) [[likely]]
      return Convert(n, idx);
    if (lua_isnumber(L, idx)) return Convert(n, idx);  // zero, or a numeric string
    throw ArgError(idx, "number");
  }

 private:
  static T Convert(lua_Number n, int idx) {
    if constexpr (std::is_integral_v<T>) {
      // Truncates toward zero like the Lua 5.1 API; a value the integer cannot hold (NaN
      // included) is refused rather than wrapped. The upper limit is exclusive: 2^bits is exact
      // as a double, the largest integer is not.
      constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
      // Halving before adding 1 keeps the integer arithmetic from overflowing, and the doubling
      // happens in floating point. For int32_t: 2147483647 / 2 + 1 = 1073741824, doubled to
      // 2147483648.
      constexpr double hiExclusive =
          2.0 * static_cast<double>(std::numeric_limits<T>::max() / 2 + 1);
      // The range is tested before truncation, so fractions just outside the limits still fit: for
      // uint8_t, -0.5 becomes 0 and 255.9 becomes 255, while -1 and 256 are refused. The test is
      // written as a negation because comparisons with NaN are false, which sends NaN to the
      // throw.
      if (!(n > lo - 1.0 && n < hiExclusive)) [[unlikely]]
        throw ArgError(idx, n, lo, static_cast<double>(std::numeric_limits<T>::max()));
      if constexpr (sizeof(T) < sizeof(int64_t))
        return static_cast<T>(static_cast<int64_t>(n));
      else
        return static_cast<T>(n);
    } else {
      return static_cast<T>(n);
    }
  }
};

template <class T>
requires std::is_enum_v<T>
struct Stack<T> {
  static void Push(lua_State* L, T v) {
    lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::underlying_type_t<T>>(v)));
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static T Get(lua_State* L, int idx) {
    // Only the range of the underlying type is checked, so a number that matches no enumerator
    // still comes through; code that switches on the result has to expect that.
    return static_cast<T>(Stack<std::underlying_type_t<T>>::Get(L, idx));
  }
};

// There is no Get or Is, so this type can be pushed as a result but not read as an argument.
template <>
struct Stack<std::nullptr_t> {
  static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};

template <>
struct Stack<std::monostate> {
  static void Push(lua_State* L, std::monostate) { lua_pushnil(L); }
};

// The calling Lua thread itself; consumes no argument.
template <>
struct Stack<lua_State*> {
  static constexpr int kConsumes = 0;
  static lua_State* Get(lua_State* L, int) { return L; }
  static bool Is(lua_State*, int) { return true; }
};

// ---- strings and bytes -------------------------------------------------------------------------

template <>
struct Stack<std::string_view> {
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  // Valid while the value stays on the stack (for the duration of a bound call).
  static std::string_view Get(lua_State* L, int idx) {
    size_t len = 0;
    // A number is accepted too, and lua_tolstring then changes the stack slot itself into a
    // string. That would confuse lua_next if the slot held a table key, which is why the map
    // conversion checks a key with Is before reading it.
    const char* s = lua_type(L, idx) == LUA_TSTRING || lua_type(L, idx) == LUA_TNUMBER
                        ? lua_tolstring(L, idx, &len)
                        : nullptr;
    if (!s) throw ArgError(idx, "string");
    return {s, len};
  }
};

template <>
struct Stack<std::string> {
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::string Get(lua_State* L, int idx) {
    // The copy is made while the value is still on the stack, so the result outlives it.
    return std::string(Stack<std::string_view>::Get(L, idx));
  }
};

template <>
struct Stack<const char*> {
  static void Push(lua_State* L, const char* v) {
    if (v)
      lua_pushstring(L, v);
    else
      lua_pushnil(L);
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  // The pointer lives no longer than the view it comes from. The length is lost, so a reader that
  // stops at NUL sees only the part before an embedded one. nil throws here although Push writes
  // nil for a null pointer; std::optional accepts nil.
  static const char* Get(lua_State* L, int idx) {
    return Stack<std::string_view>::Get(L, idx).data();
  }
};
template <size_t N>
struct Stack<char[N]> {
  static void Push(lua_State* L, const char* v) { lua_pushstring(L, v); }
};

template <>
struct Stack<ByteBuffer> {
  static void Push(lua_State* L, const ByteBuffer& v) {
    lua_pushlstring(L, v.bytes.data(), v.bytes.size());
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static ByteBuffer Get(lua_State* L, int idx) {
    return ByteBuffer(std::string(Stack<std::string_view>::Get(L, idx)));
  }
};

// Being a full specialization, this wins over the general vector form below, so bytes cross as one
// string instead of a table of numbers.
template <>
struct Stack<std::vector<uint8_t>> {
  static void Push(lua_State* L, const std::vector<uint8_t>& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }
  static std::vector<uint8_t> Get(lua_State* L, int idx) {
    std::string_view s = Stack<std::string_view>::Get(L, idx);
    return std::vector<uint8_t>(s.begin(), s.end());
  }
};

// ---- containers --------------------------------------------------------------------------------

template <class T>
struct Stack<std::optional<T>> {
  static constexpr bool kOptional = true;
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v)
      Stack<T>::Push(L, *v);
    else
      lua_pushnil(L);
  }
  static bool Is(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || Stack<T>::Is(L, idx); }
  // A missing argument and an explicit nil both read as empty. A value of the wrong type still
  // throws from the inner Get and is not treated as empty.
  static std::optional<T> Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    return Stack<T>::Get(L, idx);
  }
};

// Arrays cross as 1-based Lua tables.
template <class T>
struct Stack<std::vector<T>> {
  static void Push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t i = 0; i < v.size(); ++i) {
      Stack<T>::Push(L, v[i]);
      // The table is at -2 only if the element's Push left exactly one value, which every element
      // conversion must do. An element pushed as nil, such as a null pointer, leaves a hole in the
      // array.
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static std::vector<T> Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) throw ArgError(idx, "table");
    // The loop pushes values, which would shift what a negative index refers to, so it is made
    // absolute first: with 5 values on the stack, -1 becomes 5.
    if (idx < 0) idx = lua_gettop(L) + idx + 1;
    std::vector<T> out;
    size_t n = lua_objlen(L, idx);
    out.reserve(n);
    for (size_t i = 1; i <= n; ++i) {
      // The raw read runs no metamethod, so no script code can raise a Lua error across the live
      // vector.
      lua_rawgeti(L, idx, static_cast<int>(i));
      int top = lua_gettop(L);
      try {
        out.push_back(Stack<T>::Get(L, top));
      } catch (const ArgError&) {
        // The element is popped before rethrowing to leave the stack as it was found. The new
        // error carries the table's index, since the caught one names a temporary slot that means
        // nothing to the script.
        lua_pop(L, 1);
        throw ArgError(idx, "table of matching elements");
      }
      lua_pop(L, 1);
    }
    return out;
  }
};

namespace detail {
// Shared by the ordered and unordered maps. Unlike the array conversion, which fails on the first
// bad element, reading skips the pairs that do not convert.
template <class M>
struct MapStack {
  using K = typename M::key_type;
  using V = typename M::mapped_type;
  static void Push(lua_State* L, const M& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      Stack<K>::Push(L, k);
      Stack<V>::Push(L, v);
      lua_rawset(L, -3);
    }
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static M Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) throw ArgError(idx, "table");
    if (idx < 0) idx = lua_gettop(L) + idx + 1;
    M out;
    // A nil key starts the traversal. Each lua_next replaces the key with the next key and its
    // value, and at the end it leaves nothing behind.
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      int top = lua_gettop(L);
      // For a map from string to int, the table {a = 1, [2] = 5, b = "x"} yields only a = 1: the
      // key 2 is no string and "x" is no number.
      if (Stack<K>::Is(L, top - 1) && Stack<V>::Is(L, top)) {
        try {
          // Is looks at the Lua type only, so a number out of range still throws here and its pair
          // is dropped. Two Lua keys may become one C++ key, as 1.2 and 1.7 do for int; emplace
          // keeps whichever was visited first.
          out.emplace(Stack<K>::Get(L, top - 1), Stack<V>::Get(L, top));
        } catch (const ArgError&) {
        }
      }
      // Only the value is popped, because lua_next needs the key to find the following pair.
      lua_pop(L, 1);
    }
    return out;
  }
};
}  // namespace detail

template <class K, class V>
struct Stack<std::map<K, V>> : detail::MapStack<std::map<K, V>> {};
template <class K, class V>
struct Stack<std::unordered_map<K, V>> : detail::MapStack<std::unordered_map<K, V>> {};

// ---- value types -------------------------------------------------------------------------------

template <ValueType T>
struct Stack<T> {
  static void Push(lua_State* L, const T& v) { ValueStack<T>::Push(L, v); }
  static bool Is(lua_State* L, int idx) { return ValueStack<T>::Is(L, idx); }
  static T Get(lua_State* L, int idx) {
    T out{};
    // Read reports a mismatch by returning false; it becomes the same ArgError the other
    // conversions throw, naming the expected value kind.
    if (!ValueStack<T>::Read(L, idx, out)) throw ArgError(idx, ValueKindName(ValueTypeOf<T>::kind));
    return out;
  }
};

// ---- registered classes ------------------------------------------------------------------------

template <class T>
requires detail::BoundClass<T>
struct Stack<T*> {
  static void Push(lua_State* L, T* p) {
    using U = std::remove_cv_t<T>;
    // Must come before the identity and type lookups below, which need a real object.
    if (!p) {
      lua_pushnil(L);
      return;
    }
    if constexpr (detail::EngineObject<U>) {
      PushEngineObject(L, const_cast<U*>(p), FindClass(L, TypeKeyOf<U>()));
    } else {
      // const is dropped here, so Lua does not distinguish a const object from a mutable one.
      U* q = const_cast<U*>(p);
      PushRawObject(L, q, detail::IdentityOf(q), detail::DynamicTypeOf(q),
                    FindClass(L, TypeKeyOf<U>()));
    }
  }
  static bool Is(lua_State* L, int idx) {
    // nil matches every pointer type, so overloads that differ only in the class of a pointer
    // cannot be told apart by a nil argument.
    if (lua_isnoneornil(L, idx)) return true;
    Holder* h = ToHolder(L, idx);
    return h && h->cls->IsA(TypeKeyOf<std::remove_cv_t<T>>());
  }
  // nil and destroyed engine objects give nullptr.
  static T* Get(lua_State* L, int idx) {
    using U = std::remove_cv_t<T>;
    bool destroyed = false;
    void* p = ToObjectPointer(L, idx, TypeKeyOf<U>(), nullptr, true, &destroyed, nullptr);
    // An engine object's address travels as an engine::Object pointer, so the void pointer goes
    // back to that type before the downcast. Casting straight to U would give a wrong address
    // wherever the base is not at offset 0.
    if constexpr (detail::EngineObject<U>)
      return static_cast<U*>(static_cast<engine::Object*>(p));
    else
      return static_cast<U*>(p);
  }
};

template <class T>
requires detail::BoundClass<T>
struct Stack<std::shared_ptr<T>> {
  static void Push(lua_State* L, const std::shared_ptr<T>& p) {
    using U = std::remove_cv_t<T>;
    if (!p) {
      lua_pushnil(L);
      return;
    }
    U* q = const_cast<U*>(p.get());
    if constexpr (detail::EngineObject<U>) {
      // Only the plain pointer is handed over; the shared_ptr's ownership does not pass to Lua for
      // engine objects.
      PushEngineObject(L, q, FindClass(L, TypeKeyOf<U>()));
    } else {
      PushSharedObject(L, std::const_pointer_cast<U>(p), q, detail::IdentityOf(q),
                       detail::DynamicTypeOf(q), FindClass(L, TypeKeyOf<U>()));
    }
  }
  static bool Is(lua_State* L, int idx) { return Stack<T*>::Is(L, idx); }
  static std::shared_ptr<T> Get(lua_State* L, int idx) {
    using U = std::remove_cv_t<T>;
    Holder* h = nullptr;
    bool destroyed = false;
    void* p = ToObjectPointer(L, idx, TypeKeyOf<U>(), nullptr, true, &destroyed, &h);
    // Returning here also ensures that h is used below only when an object was found.
    if (!p) return nullptr;
    if constexpr (detail::EngineObject<U>) {
      // Engine objects are owned by the engine; the pointer does not extend their life.
      return std::shared_ptr<T>(std::shared_ptr<void>(),
                                static_cast<U*>(static_cast<engine::Object*>(p)));
    } else {
      // The aliasing constructor shares the owner's reference count while pointing at p, so the
      // object lives as long as the result does.
      if (h->kind == HolderKind::Shared) return std::shared_ptr<T>(h->owner, static_cast<U*>(p));
      // Lua holds no shared owner for this object, so the result is non-null but owns nothing and
      // must not be kept beyond the object's own life.
      return std::shared_ptr<T>(std::shared_ptr<void>(), static_cast<U*>(p));
    }
  }
};

// A registered class by value: pushed as a shared copy, read as a copy.
template <class T>
requires(detail::BoundClass<T> && !detail::IsSharedPtr<T>::value &&
         !detail::EngineObject<T>) struct Stack<T> {
  static constexpr bool kObjectByValue = true;
  static void Push(lua_State* L, const T& v) {
    Stack<std::shared_ptr<T>>::Push(L, std::make_shared<T>(v));
  }
  // Temporaries are moved into the shared object, which also lets a type that can be moved but not
  // copied be pushed.
  static void Push(lua_State* L, T&& v) {
    Stack<std::shared_ptr<T>>::Push(L, std::make_shared<T>(std::move(v)));
  }
  // Unlike the pointer forms, nil does not match, since there would be no object to copy.
  static bool Is(lua_State* L, int idx) {
    Holder* h = ToHolder(L, idx);
    return h && h->cls->IsA(TypeKeyOf<T>());
  }
  static T Get(lua_State* L, int idx) {
    // The pointer conversions pass true here and let nil through; a copy needs an object, so this
    // one passes false and dereferences the result at once.
    void* p = ToObjectPointer(L, idx, TypeKeyOf<T>(), nullptr, false, nullptr, nullptr);
    return *static_cast<T*>(p);
  }
};

// ---- results -----------------------------------------------------------------------------------

template <class T>
inline int PushResult(lua_State* L, T&& v) {
  // The returned count is what a Lua C function reports as its number of results: one here, even
  // when the value pushed is nil.
  Stack<std::remove_cvref_t<T>>::Push(L, std::forward<T>(v));
  return 1;
}
template <class... T>
inline int PushResult(lua_State* L, std::tuple<T...>&& v) {
  // The fold over the comma operator pushes from left to right, so the first tuple element is the
  // first Lua result; a tuple of two returns 2 and an empty one 0. Elements are passed as lvalues,
  // so a bound class held by value is copied.
  std::apply([L](auto&&... x) { (Stack<std::remove_cvref_t<decltype(x)>>::Push(L, x), ...); },
             std::move(v));
  return static_cast<int>(sizeof...(T));
}
// Without this overload a const tuple would go to the single-value form above and not be spread
// into separate results.
template <class... T>
inline int PushResult(lua_State* L, const std::tuple<T...>& v) {
  std::apply([L](const auto&... x) { (Stack<std::remove_cvref_t<decltype(x)>>::Push(L, x), ...); },
             v);
  return static_cast<int>(sizeof...(T));
}

template <class T>
inline void Push(lua_State* L, T&& v) {
  // A string literal makes T a reference to an array, so the reference is removed before the test.
  // The text is pushed up to its first NUL.
  if constexpr (std::is_array_v<std::remove_reference_t<T>>)
    lua_pushstring(L, v);
  else
    Stack<std::remove_cvref_t<T>>::Push(L, std::forward<T>(v));
}

}  // namespace lua

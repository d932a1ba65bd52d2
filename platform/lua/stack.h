// Conversions between C++ values and the Lua stack: lua::Stack<T>::Push / Get / Is.
//
// Get throws lua::ArgError (never raises a Lua error), so a conversion failure unwinds C++ frames
// normally and the trampoline raises the Lua error once nothing with a destructor is live. Is
// checks the Lua type only; overload dispatch uses it.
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
#include "platform/lua/reference.h"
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

// Any Lua value held by the host: nil, boolean, number, string, table, function, or another
// value (userdata, thread) by reference.
using Value = std::variant<std::monostate, bool, double, std::string, Table, Function, Ref>;

template <class T>
struct Stack;

namespace detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
concept EngineObject = std::is_base_of_v<engine::Object, T>;

// Class types that travel as registered objects (everything without a dedicated conversion).
template <class T>
concept BoundClass = std::is_class_v<T> && !ValueType<T>;

template <class T>
inline const void* IdentityOf(T* p) {
  if constexpr (std::is_polymorphic_v<T>)
    return dynamic_cast<const void*>(p);
  else
    return p;
}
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
    if (lua_type(L, idx) != LUA_TBOOLEAN) throw ArgError(idx, "boolean");
    return lua_toboolean(L, idx) != 0;
  }
};

template <class T>
requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) struct Stack<T> {
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TNUMBER; }
  static T Get(lua_State* L, int idx) {
    // One API call on the common path: lua_tonumber gives 0 for anything that is no number.
    lua_Number n = lua_tonumber(L, idx);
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
      constexpr double hiExclusive =
          2.0 * static_cast<double>(std::numeric_limits<T>::max() / 2 + 1);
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
    return static_cast<T>(Stack<std::underlying_type_t<T>>::Get(L, idx));
  }
};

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

// ---- references --------------------------------------------------------------------------------

template <>
struct Stack<Ref> {
  static void Push(lua_State* L, const Ref& v) { v.Push(L); }
  static bool Is(lua_State*, int) { return true; }
  static Ref Get(lua_State* L, int idx) { return Ref::FromStack(L, idx); }
};

// A value pushed straight from its registry slot, for a caller that keeps the reference owning
// the slot alive and has checked its state: the push reads nothing else.
struct RegistrySlot {
  int slot = LUA_NOREF;
};
template <>
struct Stack<RegistrySlot> {
  static void Push(lua_State* L, RegistrySlot v) { lua_rawgeti(L, LUA_REGISTRYINDEX, v.slot); }
};

template <>
struct Stack<Function> {
  static void Push(lua_State* L, const Function& v) { static_cast<const Ref&>(v).Push(L); }
  static bool Is(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    return t == LUA_TFUNCTION || t == LUA_TNIL || t == LUA_TNONE;
  }
  // nil (or a missing argument) gives an unset reference.
  static Function Get(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    if (t == LUA_TFUNCTION) return Function::FromStack(L, idx);
    if (t == LUA_TNIL || t == LUA_TNONE) return Function();
    throw ArgError(idx, "function");
  }
};

template <>
struct Stack<Table> {
  static void Push(lua_State* L, const Table& v) { v.Push(L); }
  static bool Is(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    return t == LUA_TTABLE || t == LUA_TNIL || t == LUA_TNONE;
  }
  static Table Get(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    if (t == LUA_TTABLE) return Table::FromStack(L, idx);
    if (t == LUA_TNIL || t == LUA_TNONE) return Table();
    throw ArgError(idx, "table");
  }
};

template <>
struct Stack<Value> {
  static void Push(lua_State* L, const Value& v) {
    std::visit([L](const auto& x) { Stack<std::decay_t<decltype(x)>>::Push(L, x); }, v);
  }
  static bool Is(lua_State*, int) { return true; }
  static Value Get(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
      case LUA_TNIL:
      case LUA_TNONE:
        return std::monostate{};
      case LUA_TBOOLEAN:
        return lua_toboolean(L, idx) != 0;
      case LUA_TNUMBER:
        return static_cast<double>(lua_tonumber(L, idx));
      case LUA_TSTRING:
        return Stack<std::string>::Get(L, idx);
      case LUA_TTABLE:
        return Table::FromStack(L, idx);
      case LUA_TFUNCTION:
        return Function::FromStack(L, idx);
      default:
        return Ref::FromStack(L, idx);
    }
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
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
  }
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static std::vector<T> Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) throw ArgError(idx, "table");
    if (idx < 0) idx = lua_gettop(L) + idx + 1;
    std::vector<T> out;
    size_t n = lua_objlen(L, idx);
    out.reserve(n);
    for (size_t i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, static_cast<int>(i));
      int top = lua_gettop(L);
      try {
        out.push_back(Stack<T>::Get(L, top));
      } catch (const ArgError&) {
        lua_pop(L, 1);
        throw ArgError(idx, "table of matching elements");
      }
      lua_pop(L, 1);
    }
    return out;
  }
};

namespace detail {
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
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      int top = lua_gettop(L);
      if (Stack<K>::Is(L, top - 1) && Stack<V>::Is(L, top)) {
        try {
          out.emplace(Stack<K>::Get(L, top - 1), Stack<V>::Get(L, top));
        } catch (const ArgError&) {
        }
      }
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
    if (!p) {
      lua_pushnil(L);
      return;
    }
    if constexpr (detail::EngineObject<U>) {
      PushEngineObject(L, const_cast<U*>(p), FindClass(L, TypeKeyOf<U>()));
    } else {
      U* q = const_cast<U*>(p);
      PushRawObject(L, q, detail::IdentityOf(q), detail::DynamicTypeOf(q),
                    FindClass(L, TypeKeyOf<U>()));
    }
  }
  static bool Is(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return true;
    Holder* h = ToHolder(L, idx);
    return h && h->cls->IsA(TypeKeyOf<std::remove_cv_t<T>>());
  }
  // nil and destroyed engine objects give nullptr.
  static T* Get(lua_State* L, int idx) {
    using U = std::remove_cv_t<T>;
    bool destroyed = false;
    void* p = ToObjectPointer(L, idx, TypeKeyOf<U>(), nullptr, true, &destroyed, nullptr);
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
    if (!p) return nullptr;
    if constexpr (detail::EngineObject<U>) {
      // Engine objects are owned by the engine; the pointer does not extend their life.
      return std::shared_ptr<T>(std::shared_ptr<void>(),
                                static_cast<U*>(static_cast<engine::Object*>(p)));
    } else {
      if (h->kind == HolderKind::Shared) return std::shared_ptr<T>(h->owner, static_cast<U*>(p));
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
  static void Push(lua_State* L, T&& v) {
    Stack<std::shared_ptr<T>>::Push(L, std::make_shared<T>(std::move(v)));
  }
  static bool Is(lua_State* L, int idx) {
    Holder* h = ToHolder(L, idx);
    return h && h->cls->IsA(TypeKeyOf<T>());
  }
  static T Get(lua_State* L, int idx) {
    void* p = ToObjectPointer(L, idx, TypeKeyOf<T>(), nullptr, false, nullptr, nullptr);
    return *static_cast<T*>(p);
  }
};

// ---- results -----------------------------------------------------------------------------------

template <class T>
inline int PushResult(lua_State* L, T&& v) {
  Stack<std::remove_cvref_t<T>>::Push(L, std::forward<T>(v));
  return 1;
}
template <class... T>
inline int PushResult(lua_State* L, std::tuple<T...>&& v) {
  std::apply([L](auto&&... x) { (Stack<std::remove_cvref_t<decltype(x)>>::Push(L, x), ...); },
             std::move(v));
  return static_cast<int>(sizeof...(T));
}
template <class... T>
inline int PushResult(lua_State* L, const std::tuple<T...>& v) {
  std::apply([L](const auto&... x) { (Stack<std::remove_cvref_t<decltype(x)>>::Push(L, x), ...); },
             v);
  return static_cast<int>(sizeof...(T));
}

template <class T>
inline void Push(lua_State* L, T&& v) {
  if constexpr (std::is_array_v<std::remove_reference_t<T>>)
    lua_pushstring(L, v);
  else
    Stack<std::remove_cvref_t<T>>::Push(L, std::forward<T>(v));
}

// ---- reference templates
// -------------------------------------------------------------------------

template <class T>
void Function::Push(T&& value) {
  if (!callL_) return;
  lua_checkstack(callL_, 2);
  lua::Push(callL_, std::forward<T>(value));
}

template <class T>
T Function::CheckValue(int n) const {
  if (!callL_ || n < 1 || n > ResultCount()) throw Error("missing result #" + std::to_string(n));
  try {
    return Stack<std::remove_cvref_t<T>>::Get(callL_, resultBase_ + n - 1);
  } catch (const ArgError& e) {
    throw Error("result #" + std::to_string(n) + ": " + e.expected + " expected, got " +
                lua_typename(callL_, lua_type(callL_, resultBase_ + n - 1)));
  }
}

// The one-line call is the hot path of every host-to-Lua callback: it runs on the state's call
// thread, whose first slot holds the traceback handler, so it pushes only the function and the
// arguments. Nothing of the reference is read once the Lua call has begun: the callback may drop
// the reference it is called through (the function stays on the Lua stack until it returns).
template <class... A>
bool Function::Call(A&&... args) {
  detail::RefCore* core = core_;
  if (!core || !core->link->alive.load(std::memory_order_acquire)) return false;
  detail::StateLink* link = core->link.get();
  if (!link->OnMainThread()) [[unlikely]]
    return OffThreadCall();
  constexpr int n = static_cast<int>(sizeof...(A));
  lua_State* T = link->callThread;
  if (link->callDepth == 0) [[likely]] {
    if constexpr (n > 16) lua_checkstack(T, n + 1);
    lua_rawgeti(T, LUA_REGISTRYINDEX, core->ref);
    detail::LuaCallScope profiled(T, -1, core);
    (lua::Push(T, std::forward<A>(args)), ...);
    ++link->callDepth;
    ++link->activeCalls;
    int status = lua_pcall(T, n, 0, 1);
    --link->activeCalls;
    --link->callDepth;
    if (status == 0) [[likely]]
      return true;
    ReportCallError(T, 1);
    return false;
  }
  // Nested inside a call on the thread: the first slot is out of reach, push a handler.
  lua_checkstack(T, n + 2);
  lua_rawgeti(T, LUA_REGISTRYINDEX, link->tracebackRef);
  lua_rawgeti(T, LUA_REGISTRYINDEX, core->ref);
  detail::LuaCallScope profiled(T, -1, core);
  (lua::Push(T, std::forward<A>(args)), ...);
  ++link->callDepth;
  ++link->activeCalls;
  int status = lua_pcall(T, n, 0, -n - 2);
  --link->activeCalls;
  --link->callDepth;
  if (status == 0) [[likely]] {
    lua_pop(T, 1);
    return true;
  }
  ReportCallError(T, 2);
  return false;
}

template <class Read, class... A>
bool Function::CallKeepingOne(Read&& read, A&&... args) {
  // The one-line call's path with one result kept: no stack bookkeeping beyond it.
  detail::RefCore* core = core_;
  if (!core || !core->link->alive.load(std::memory_order_acquire)) return false;
  detail::StateLink* link = core->link.get();
  if (!link->OnMainThread()) [[unlikely]]
    return OffThreadCall();
  constexpr int n = static_cast<int>(sizeof...(A));
  lua_State* T = link->callThread;
  const bool nested = link->callDepth != 0;
  // At the bottom of the call thread the stack has room for the handler, the function and 16
  // arguments, as the one-line call relies on.
  if (nested || n > 16) lua_checkstack(T, n + 3);
  // Nested inside a call on the thread, the handler in the first slot is out of reach.
  if (nested) lua_rawgeti(T, LUA_REGISTRYINDEX, link->tracebackRef);
  const int handler = nested ? lua_gettop(T) : 1;
  lua_rawgeti(T, LUA_REGISTRYINDEX, core->ref);
  detail::LuaCallScope profiled(T, -1, core);
  (lua::Push(T, std::forward<A>(args)), ...);
  ++link->callDepth;
  ++link->activeCalls;
  const int status = lua_pcall(T, n, 1, handler);
  --link->activeCalls;
  --link->callDepth;
  if (status != 0) [[unlikely]] {
    ReportCallError(T, nested ? 2 : 1);
    return false;
  }
  read(T, lua_gettop(T));
  lua_pop(T, nested ? 2 : 1);
  return true;
}

namespace detail {
// What a one-result call does with the result it keeps: converted into `out`, which keeps its
// value when the result is not an R.
template <class R, class Out>
auto StoreResult(Out& out) {
  return [&out](lua_State* T, int idx) {
    try {
      out = Stack<std::remove_cvref_t<R>>::Get(T, idx);
    } catch (const ArgError&) {
    }
  };
}
}  // namespace detail

template <class R, class... A>
std::optional<R> Function::Invoke(A&&... args) {
  std::optional<R> result;
  CallKeepingOne(detail::StoreResult<R>(result), std::forward<A>(args)...);
  return result;
}

template <class R, class... A>
R Function::InvokeOr(R failed, A&&... args) {
  R result = failed;
  CallKeepingOne(detail::StoreResult<R>(result), std::forward<A>(args)...);
  return result;
}

namespace detail {
// t[k] and t[k] = v as protected calls: a raising __index or __newindex is logged with its
// traceback instead of unwinding through the host's frames.
int GetTableField(lua_State* L);
int SetTableField(lua_State* L);
// Calls the C function below its nargs arguments on the state's main thread, protected; false
// (logged, nothing left) on an error, else nresults values.
bool ProtectedTableCall(State* state, int nargs, int nresults);
}  // namespace detail

template <class T, class K>
std::optional<T> Table::Get(const K& key) const {
  lua_State* L = this->L();
  if (!L) return std::nullopt;
  lua_checkstack(L, 4);
  lua_pushcfunction(L, &detail::GetTableField);
  Ref::Push(L);
  lua::Push(L, key);
  if (!detail::ProtectedTableCall(GetState(), 2, 1)) return std::nullopt;
  std::optional<T> out;
  if (!lua_isnil(L, -1)) {
    try {
      out = Stack<T>::Get(L, lua_gettop(L));
    } catch (const ArgError&) {
    }
  }
  lua_pop(L, 1);
  return out;
}

template <class K, class V>
void Table::Set(const K& key, V&& value) {
  lua_State* L = this->L();
  if (!L) return;
  lua_checkstack(L, 5);
  lua_pushcfunction(L, &detail::SetTableField);
  Ref::Push(L);
  lua::Push(L, key);
  lua::Push(L, std::forward<V>(value));
  detail::ProtectedTableCall(GetState(), 3, 0);
}

// lua_next is a raw traversal (no metamethods) and fn leaves the key in place, so the iteration
// itself cannot raise.
template <class Fn>
void Table::ForEach(Fn&& fn) const {
  lua_State* L = this->L();
  if (!L) return;
  Ref::Push(L);
  int t = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, t)) {
    int top = lua_gettop(L);
    fn(L, top - 1, top);
    lua_settop(L, top - 1);
  }
  lua_pop(L, 1);
}

template <class K, class V>
std::vector<std::pair<K, V>> Table::ToDictTable() const {
  std::vector<std::pair<K, V>> out;
  ForEach([&out](lua_State* L, int k, int v) {
    if (!Stack<K>::Is(L, k) || !Stack<V>::Is(L, v)) return;
    try {
      out.emplace_back(Stack<K>::Get(L, k), Stack<V>::Get(L, v));
    } catch (const ArgError&) {
    }
  });
  return out;
}

}  // namespace lua

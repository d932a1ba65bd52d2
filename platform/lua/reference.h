// Counted references to Lua values held by the host: lua::Ref (any value), lua::Function and
// lua::Table.
//
// A reference owns one registry slot shared by all of its copies; the slot is released when the
// last copy drops. Copies may be dropped on any thread: a release off the main thread is queued
// and performed by State::ProcessPendingReleases() on the main thread. Every reference keeps a
// weak link to its state, so IsAlive() turns false once the state is closed and a call through a
// dead reference is skipped instead of touching freed memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <lua.hpp>

#include "platform/engine/base/profiler.h"
#include "platform/lua/stack.h"

namespace lua {

class State;

namespace detail {

// Shared between a State and every reference made from it; outlives the state so late drops
// can see that it is gone.
struct StateLink {
  lua_State* L = nullptr;  // the main Lua thread
  State* owner = nullptr;
  std::thread::id mainThread;
  std::atomic<bool> alive{true};
  std::atomic<bool> suspended{false};  // dead to calls, but L is open: slots are still freed
  std::atomic<bool> hasPending{false};
  std::mutex pendingMutex;
  std::vector<int> pending;  // registry slots dropped off the main thread
  int64_t liveRefs = 0;      // registry slots held by references (main thread only)
  int tracebackRef = LUA_NOREF;
  // A Lua thread reserved for one-line calls from the host, with the traceback handler kept in
  // its first slot so a call pushes nothing but the function and its arguments. callDepth counts
  // calls running on it; a nested call pushes its own handler.
  lua_State* callThread = nullptr;
  int callDepth = 0;
  // Host-to-Lua calls in progress, of every kind. A close requested while it is above zero marks
  // the state dead at once and leaves the real close until no Lua frame is active.
  int activeCalls = 0;

  bool OnMainThread() const { return CurrentThreadId() == mainThread; }
  // Cached per thread: the check sits on every call into Lua.
  static std::thread::id CurrentThreadId() {
    thread_local const std::thread::id id = std::this_thread::get_id();
    return id;
  }
};

struct RefCore {
  std::atomic<int> count{1};
  int ref = LUA_NOREF;
  std::shared_ptr<StateLink> link;
  // The profiler's name for calls through this reference, made for the object (instance id)
  // whose callback called last; 0 until profiled.
  uint32_t profileName = 0;
  int profileContext = 0;
};

// The profiler's scope of one call into Lua, named by the function's source:line and the object
// whose callback makes it. Samples the script began inside the call (Profiler.BeginSample) and
// did not end are ended with it, so an error never leaves the trace unbalanced. While profiling
// is off: one relaxed load and a branch.
class LuaCallScope {
 public:
  // The function is at idx of L; core (may be null) caches its name.
  LuaCallScope(lua_State* L, int idx, RefCore* core) : active_(engine::Profiler::Enabled()) {
    if (active_) Begin(L, idx, core);
  }
  ~LuaCallScope() {
    if (active_) Finish();
  }
  LuaCallScope(const LuaCallScope&) = delete;
  LuaCallScope& operator=(const LuaCallScope&) = delete;

 private:
  void Begin(lua_State* L, int idx, RefCore* core);
  void Finish();
  bool active_;
  int savedBase_ = 0;
};

void ReleaseCore(RefCore* core);

}  // namespace detail

class Ref {
 public:
  Ref() = default;
  Ref(const Ref& other) : core_(other.core_) {
    if (core_) core_->count.fetch_add(1, std::memory_order_relaxed);
  }
  Ref(Ref&& other) noexcept : core_(other.core_) { other.core_ = nullptr; }
  Ref& operator=(const Ref& other) {
    if (this != &other) {
      Ref copy(other);
      std::swap(core_, copy.core_);
    }
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Reset();
      core_ = other.core_;
      other.core_ = nullptr;
    }
    return *this;
  }
  ~Ref() { Reset(); }

  // Makes a reference to the value at idx (any thread of the state's Lua universe). Nil makes an
  // unset reference.
  static Ref FromStack(lua_State* L, int idx);

  bool IsSet() const { return core_ != nullptr; }
  explicit operator bool() const { return IsSet(); }
  // Set and its state still open.
  bool IsAlive() const { return core_ && core_->link->alive.load(std::memory_order_acquire); }
  // Set, and the calling thread is its state's main thread.
  bool OnStateThread() const { return core_ && core_->link->OnMainThread(); }
  // Drops this holder's share now; other copies keep the value.
  void Dispose() { Reset(); }
  // The main Lua thread of the state, or nullptr when dead.
  lua_State* L() const { return IsAlive() ? core_->link->L : nullptr; }
  State* GetState() const { return IsAlive() ? core_->link->owner : nullptr; }
  int RegistrySlot() const { return core_ ? core_->ref : LUA_NOREF; }
  // Names the state the value belongs to; no other state gets the same name while this
  // reference lives (null when unset).
  const void* StateIdentity() const { return core_ ? core_->link.get() : nullptr; }
  // Number of holders sharing the slot (tests).
  int UseCount() const { return core_ ? core_->count.load(std::memory_order_relaxed) : 0; }

  // Pushes the value onto L (nil when unset or dead). L must belong to the same state. Inline:
  // every argument a callback passes by reference comes through here.
  void Push(lua_State* L) const {
    if (IsAlive())
      lua_rawgeti(L, LUA_REGISTRYINDEX, core_->ref);
    else
      lua_pushnil(L);
  }
  // The Lua type of the value (LUA_TNIL when unset or dead).
  int Type() const;
  // Where a push of the value reads first: this reference's record and the value's own object
  // (null for values held inline). For fetching ahead only: both go stale with the reference.
  std::pair<const void*, const void*> CallReads() const;

  // True when both refer to the same Lua value (raw equality), or both are unset.
  friend bool operator==(const Ref& a, const Ref& b);

 protected:
  void Reset() {
    if (core_) {
      detail::ReleaseCore(core_);
      core_ = nullptr;
    }
  }
  detail::RefCore* core_ = nullptr;
};

// A reference to a Lua function with protected calls.
//
// Four-step form: BeginPCall(); Push(a); Push(b); if (PCall()) { read results with CheckNumber(1)
// ... } EndPCall(); One-line form: Call(args...) or Invoke<R>(args...). Errors inside Lua are
// logged with their traceback at error level and reported as a failed call. On a closed state
// every call is skipped and fails quietly.
class Function : public Ref {
 public:
  Function() = default;
  explicit Function(Ref ref);  // unset when ref is not a function
  static Function FromStack(lua_State* L, int idx);

  bool BeginPCall();
  template <class T>
  void Push(T&& value);
  void PushArgs() {}
  template <class T, class... Rest>
  void PushArgs(T&& first, Rest&&... rest) {
    Push(std::forward<T>(first));
    PushArgs(std::forward<Rest>(rest)...);
  }
  bool PCall();
  void EndPCall();

  // Results of the last PCall, 1-based, readable until EndPCall. Check* throw lua::Error when a
  // result is missing or of another type.
  int ResultCount() const;
  double CheckNumber(int n) const;
  std::string CheckString(int n) const;
  bool CheckBoolean(int n) const;
  template <class T>
  T CheckValue(int n) const;

  template <class... A>
  bool Call(A&&... args);
  // The first result converted to R; nullopt when the call failed or R does not fit.
  template <class R, class... A>
  std::optional<R> Invoke(A&&... args);
  // The same, with `failed` standing for a failed call or a result that does not fit: no
  // optional around a small R, which then comes back in a register.
  template <class R, class... A>
  R InvokeOr(R failed, A&&... args);

 private:
  // The one-line call keeping one result, which read(L, index) takes before it is popped. False
  // when the call failed (logged).
  template <class Read, class... A>
  bool CallKeepingOne(Read&& read, A&&... args);
  bool OffThreadCall() const;
  // Logs the message on top of L and pops it with the handler below it (pop values in all).
  static void ReportCallError(lua_State* L, int pop);
  int callBase_ = -1;  // stack top before BeginPCall
  int resultBase_ = 0;
  lua_State* callL_ = nullptr;
};

// A reference to a Lua table: fields, member functions, iteration.
class Table : public Ref {
 public:
  Table() = default;
  explicit Table(Ref ref);  // unset when ref is not a table
  static Table FromStack(lua_State* L, int idx);
  // A new empty table in the state.
  static Table Create(State& state);

  template <class T, class K>
  std::optional<T> Get(const K& key) const;
  template <class T, class K>
  T GetOr(const K& key, T fallback) const {
    return Get<T>(key).value_or(std::move(fallback));
  }
  template <class K, class V>
  void Set(const K& key, V&& value);
  // A field that is a function; unset when absent or of another type.
  Function GetLuaFunction(std::string_view name) const;
  // Number of array entries (the length operator without metamethods).
  size_t Length() const;
  // The entries converted to K and V (entries that do not convert are skipped), in traversal order.
  template <class K, class V>
  std::vector<std::pair<K, V>> ToDictTable() const;
  // Calls fn(L, keyIndex, valueIndex) for each entry; fn must leave the stack as it found it.
  template <class Fn>
  void ForEach(Fn&& fn) const;
};

// Any Lua value held by the host: nil, boolean, number, string, table, function, or another
// value (userdata, thread) by reference.
using Value = std::variant<std::monostate, bool, double, std::string, Table, Function, Ref>;

// ---- conversions of references ----------------------------------------------------------------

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

// ---- reference templates ----------------------------------------------------------------------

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

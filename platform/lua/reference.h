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
#include <vector>

#include <lua.hpp>

#include "platform/engine/base/profiler.h"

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

}  // namespace lua

#include "platform/lua/stack.h"

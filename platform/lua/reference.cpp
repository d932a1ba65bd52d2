/*
 * Keeps Lua values alive from C++ by holding them in registry slots, and calls functions and reads
 * tables through those slots. Handles share a counted core that knows its slot and the link to its
 * Lua state; the last release frees the slot, or queues it when it happens off the main thread. A
 * call runs as BeginPCall, pushed arguments, PCall, reading the results, then EndPCall, which
 * restores the stack. Without a usable state, operations give empty or zero results instead of
 * touching Lua.
 */
#include "platform/lua/reference.h"

#include "platform/engine/base/log.h"
#include "platform/lua/state.h"

namespace lua {
namespace detail {

// Only the caller that takes the count from 1 to 0 goes on; acq_rel makes the other owners'
// earlier writes visible to it before the delete.
void ReleaseCore(RefCore* core) {
  if (core->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  StateLink* link = core->link.get();
  // A suspended state still counts as open, so its slots are given back too; after closing, only
  // the core is freed.
  const auto open = [link] {
    return link->alive.load(std::memory_order_acquire) ||
           link->suspended.load(std::memory_order_acquire);
  };
  if (link->OnMainThread()) {
    if (open()) {
      luaL_unref(link->L, LUA_REGISTRYINDEX, core->ref);
      --link->liveRefs;
    }
  } else {
    // The Lua stack and registry must not be touched from another thread, so the slot number is
    // queued. The state is tested under the same lock that covers the push.
    std::lock_guard<std::mutex> lock(link->pendingMutex);
    if (open()) {
      link->pending.push_back(core->ref);
      link->hasPending.store(true, std::memory_order_release);
    }
  }
  // Last, and outside the lock's scope: the core holds the link, and with it the mutex used above.
  delete core;
}

}  // namespace detail

Ref Ref::FromStack(lua_State* L, int idx) {
  Ref r;
  if (lua_isnoneornil(L, idx)) return r;
  State* state = State::From(L);
  if (!state) return r;
  // luaL_ref pops what it stores, so a copy is pushed and the caller's stack stays as it was.
  lua_pushvalue(L, idx);
  auto* core = new detail::RefCore();
  core->ref = luaL_ref(L, LUA_REGISTRYINDEX);
  core->link = state->link();
  ++core->link->liveRefs;
  r.core_ = core;
  return r;
}

int Ref::Type() const {
  lua_State* L = this->L();
  if (!L) return LUA_TNIL;
  lua_rawgeti(L, LUA_REGISTRYINDEX, core_->ref);
  int t = lua_type(L, -1);
  lua_pop(L, 1);
  return t;
}

// Pairs the core's address with that of the Lua object now in its slot; the second is null without
// a state.
std::pair<const void*, const void*> Ref::CallReads() const {
  lua_State* L = this->L();
  if (!L) return {core_, nullptr};
  lua_rawgeti(L, LUA_REGISTRYINDEX, core_->ref);
  const void* object = lua_topointer(L, -1);
  lua_pop(L, 1);
  return {core_, object};
}

// Two empty refs are equal, an empty and a filled one are not. Two slots holding the same table
// compare equal through lua_rawequal, which runs no __eq metamethod.
bool operator==(const Ref& a, const Ref& b) {
  if (a.core_ == b.core_) return true;
  if (!a.core_ || !b.core_) return false;
  if (a.core_->link != b.core_->link) return false;
  lua_State* L = a.L();
  // The values can no longer be read, so only the slot numbers are left to compare.
  if (!L) return a.core_->ref == b.core_->ref;
  lua_rawgeti(L, LUA_REGISTRYINDEX, a.core_->ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, b.core_->ref);
  bool eq = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return eq;
}

// ---- Function ----------------------------------------------------------------------------------

Function::Function(Ref ref) : Ref(std::move(ref)) {
  // A ref to another type becomes empty. With the state gone the type cannot be read, so the ref
  // is kept as it is.
  if (IsAlive() && Type() != LUA_TFUNCTION) Reset();
}

Function Function::FromStack(lua_State* L, int idx) {
  // Tested on the stack, before a registry slot is taken for a value that would be dropped.
  if (lua_type(L, idx) != LUA_TFUNCTION) return Function();
  Function f;
  static_cast<Ref&>(f) = Ref::FromStack(L, idx);
  return f;
}

bool Function::OffThreadCall() const {
  engine::Log::Error("lua: a function was called off the main thread; call skipped");
  // The result is returned as BeginPCall's own, so the caller sees a call that never began.
  return false;
}

void Function::ReportCallError(lua_State* L, int pop) {
  LogLuaError(lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)");
  lua_pop(L, pop);
}

// Lays out the stack as traceback handler at callBase_ + 1, function at callBase_ + 2, then the
// arguments the caller pushes. On false nothing was pushed; on true EndPCall must follow.
bool Function::BeginPCall() {
  if (!IsAlive()) return false;
  detail::StateLink* link = core_->link.get();
  if (!link->OnMainThread()) [[unlikely]]
    return OffThreadCall();
  lua_State* L = link->L;
  callL_ = L;
  callBase_ = lua_gettop(L);
  lua_checkstack(L, 8);
  lua_rawgeti(L, LUA_REGISTRYINDEX, link->tracebackRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, core_->ref);
  resultBase_ = 0;
  ++link->activeCalls;
  return true;
}

bool Function::PCall() {
  if (!callL_) return false;
  lua_State* L = callL_;
  int errfunc = callBase_ + 1;
  // With callBase_ 3, the handler is at 4, the function at 5 and two arguments at 6 and 7: 7 - 4 -
  // 1 = 2.
  int nargs = lua_gettop(L) - errfunc - 1;
  // Opened before lua_pcall, which removes the function whose source line may be needed for the
  // name.
  detail::LuaCallScope profiled(L, errfunc + 1, core_);
  if (lua_pcall(L, nargs, LUA_MULTRET, errfunc) != 0) [[unlikely]] {
    LogLuaError(lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)");
    // Drops the error object but leaves the handler for EndPCall to remove.
    lua_settop(L, errfunc);
    resultBase_ = 0;
    return false;
  }
  // Results replace the function and its arguments, so the first one lands in the function's
  // place.
  resultBase_ = errfunc + 1;
  return true;
}

void Function::EndPCall() {
  if (!callL_) return;
  --core_->link->activeCalls;
  // The call itself may have asked for the state to close: it is dead now, its stack unused.
  if (IsAlive()) lua_settop(callL_, callBase_);
  // Makes a second EndPCall do nothing and a PCall without a new BeginPCall fail.
  callL_ = nullptr;
  callBase_ = -1;
  resultBase_ = 0;
}

int Function::ResultCount() const {
  if (!callL_ || resultBase_ == 0) return 0;
  // Counts up to the top of the stack, so anything else left there would be taken for a result.
  return lua_gettop(callL_) - resultBase_ + 1;
}

double Function::CheckNumber(int n) const {
  return CheckValue<double>(n);
}
std::string Function::CheckString(int n) const {
  return CheckValue<std::string>(n);
}
bool Function::CheckBoolean(int n) const {
  return CheckValue<bool>(n);
}

// ---- Table -------------------------------------------------------------------------------------

Table::Table(Ref ref) : Ref(std::move(ref)) {
  if (IsAlive() && Type() != LUA_TTABLE) Reset();
}

Table Table::FromStack(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) return Table();
  Table t;
  static_cast<Ref&>(t) = Ref::FromStack(L, idx);
  return t;
}

Table Table::Create(State& state) {
  lua_State* L = state.L();
  if (!L) return Table();
  lua_newtable(L);
  // The table stays on the stack until the registry holds it, so the collector cannot take it in
  // between.
  Table t = FromStack(L, -1);
  lua_pop(L, 1);
  return t;
}

namespace detail {

// Runs inside a protected call, since lua_gettable may invoke an __index metamethod that raises.
int GetTableField(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

int SetTableField(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}

bool ProtectedTableCall(State* state, int nargs, int nresults) {
  return state && state->ProtectedCall(nargs, nresults);
}

}  // namespace detail

// A failed lookup and a field that is not a function both give an empty Function.
Function Table::GetLuaFunction(std::string_view name) const {
  lua_State* L = this->L();
  if (!L) return Function();
  lua_checkstack(L, 4);
  lua_pushcfunction(L, &detail::GetTableField);
  Ref::Push(L);
  lua_pushlstring(L, name.data(), name.size());
  if (!detail::ProtectedTableCall(GetState(), 2, 1)) return Function();
  Function f = Function::FromStack(L, -1);
  lua_pop(L, 1);
  return f;
}

size_t Table::Length() const {
  lua_State* L = this->L();
  if (!L) return 0;
  Ref::Push(L);
  // The raw length: __len is not consulted, and a table with holes may report any of its borders.
  size_t n = lua_objlen(L, -1);
  lua_pop(L, 1);
  return n;
}

}  // namespace lua

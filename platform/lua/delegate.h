// Multicast delegates shared between the host and Lua.
//
// A lua::Delegate<R(A...)> is a handle to one invocation list (copies share it, as listener
// lists do in scripts). Entries are host callables or Lua-backed entries: a lua::Function plus
// an optional self lua::Table, called as fn(self, args...). From Lua the list is a userdata with
// `list = list + fn`, `list = list - fn`, `list:Add(fn[, self])`, `list:Remove(fn[, self])`,
// `list:Count()`, `list:Clear()` and `list(args...)`. Removal takes out the first matching entry
// only. Entries removed during an invocation are skipped and compacted afterwards; entries added
// during one take part from the next. A Lua error in an entry is logged with its traceback and
// the invocation goes on with the next entry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "platform/lua/class.h"
#include "platform/lua/reference.h"
#include "platform/lua/stack.h"

namespace lua {

struct DelegateEntry {
  Function function;  // Lua-backed entries
  Table self;         // set for the self form
  bool hasSelf = false;
  std::shared_ptr<void> host;  // host entries: a std::function of the list's signature
  uint64_t token = 0;          // host entries: what Add returned
  bool dead = false;

  bool IsLua() const { return !host; }
};

// The signature-independent part of an invocation list.
class DelegateList {
 public:
  virtual ~DelegateList() = default;

  void AddLua(Function fn, Table self = Table(), bool hasSelf = false);
  // Removes the first live Lua-backed entry whose function equals fn (and, when matchSelf, whose
  // self equals self). Returns the removed entry so a caller can release its references.
  std::optional<DelegateEntry> RemoveLua(const Function& fn, const Table* self = nullptr);
  bool RemoveHost(uint64_t token);
  // Removes the entry at index (of Entries()).
  std::optional<DelegateEntry> RemoveAt(size_t index);
  void Clear();
  size_t Count() const;  // live entries
  // Live and dead entries in order; dead ones only while an invocation runs.
  const std::vector<DelegateEntry>& Entries() const { return entries_; }
  bool Dispatching() const { return dispatching_ > 0; }

  // Called for `list(args...)` from Lua: arguments at index 2 and up; pushes results.
  virtual int LuaInvoke(lua_State* L) = 0;

 protected:
  uint64_t AddHostEntry(std::shared_ptr<void> handler);
  void BeginDispatch() { ++dispatching_; }
  void EndDispatch();
  std::vector<DelegateEntry> entries_;

 private:
  void MarkRemoved(size_t index);
  int dispatching_ = 0;
  bool dirty_ = false;
  uint64_t nextToken_ = 1;
};

namespace detail {
// Pushes the userdata for a list (one per list while it is alive in Lua).
void PushDelegateList(lua_State* L, const std::shared_ptr<DelegateList>& list);
// The list in the userdata at idx, or nullptr.
std::shared_ptr<DelegateList> ToDelegateList(lua_State* L, int idx);
bool IsDelegateList(lua_State* L, int idx);
}  // namespace detail

template <class Sig>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
 public:
  using Handler = std::function<R(A...)>;

  class List : public DelegateList {
   public:
    uint64_t Add(Handler h) { return AddHostEntry(std::make_shared<Handler>(std::move(h))); }

    // Calls every entry in order; the result is the last entry's (R{} when none gave one).
    R Invoke(A... args) {
      BeginDispatch();
      size_t n = entries_.size();
      [[maybe_unused]] std::conditional_t<std::is_void_v<R>, int, R> result{};
      for (size_t i = 0; i < n; ++i) {
        if (entries_[i].dead) continue;
        if (entries_[i].host) {
          std::shared_ptr<void> keep = entries_[i].host;  // the entry may be removed meanwhile
          Handler& h = *static_cast<Handler*>(keep.get());
          if constexpr (std::is_void_v<R>)
            h(args...);
          else
            result = h(args...);
        } else {
          Function fn = entries_[i].function;
          Table self = entries_[i].self;
          bool hasSelf = entries_[i].hasSelf;
          if (!fn.BeginPCall()) continue;
          if (hasSelf) fn.Push(self);
          fn.PushArgs(args...);
          if (fn.PCall()) {
            if constexpr (!std::is_void_v<R>) {
              try {
                if (fn.ResultCount() >= 1) result = fn.template CheckValue<R>(1);
              } catch (const Error&) {
              }
            }
          }
          fn.EndPCall();
        }
      }
      EndDispatch();
      if constexpr (!std::is_void_v<R>) return result;
    }

    int LuaInvoke(lua_State* L) override {
      return InvokeFromLua(L, std::index_sequence_for<A...>{});
    }

   private:
    template <size_t... I>
    int InvokeFromLua([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
      [[maybe_unused]] constexpr auto pos = detail::ArgPositions<2, A...>();
      std::tuple<typename detail::ArgOf<A>::Stored...> args{detail::ArgOf<A>::Get(L, pos[I])...};
      (void)args;
      if constexpr (std::is_void_v<R>) {
        Invoke(detail::ArgOf<A>::Pass(std::get<I>(args))...);
        return 0;
      } else {
        return PushResult(L, Invoke(detail::ArgOf<A>::Pass(std::get<I>(args))...));
      }
    }
  };

  Delegate() : list_(std::make_shared<List>()) {}
  explicit Delegate(std::shared_ptr<List> list)
      : list_(list ? std::move(list) : std::make_shared<List>()) {}

  uint64_t Add(Handler h) { return list_->Add(std::move(h)); }
  bool Remove(uint64_t token) { return list_->RemoveHost(token); }
  void Add(Function fn) { list_->AddLua(std::move(fn)); }
  void Add(Function fn, Table self) { list_->AddLua(std::move(fn), std::move(self), true); }
  bool Remove(const Function& fn) { return list_->RemoveLua(fn).has_value(); }
  bool Remove(const Function& fn, const Table& self) {
    return list_->RemoveLua(fn, &self).has_value();
  }
  void Clear() { list_->Clear(); }

  R operator()(A... args) const { return list_->Invoke(std::forward<A>(args)...); }
  R Invoke(A... args) const { return list_->Invoke(std::forward<A>(args)...); }

  size_t Count() const { return list_->Count(); }
  bool IsEmpty() const { return Count() == 0; }
  const std::vector<DelegateEntry>& Entries() const { return list_->Entries(); }
  const std::shared_ptr<List>& list() const { return list_; }

  // Same invocation list.
  friend bool operator==(const Delegate& a, const Delegate& b) { return a.list_ == b.list_; }

 private:
  std::shared_ptr<List> list_;
};

// Pushed as the list's userdata. Read from a list userdata (shared), a function (a new list with
// that one entry) or nil (a new empty list).
template <class R, class... A>
struct Stack<Delegate<R(A...)>> {
  static constexpr const char* kLuaType = "function";  // or a delegate list
  using D = Delegate<R(A...)>;
  static void Push(lua_State* L, const D& d) { detail::PushDelegateList(L, d.list()); }
  static bool Is(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    return t == LUA_TFUNCTION || t == LUA_TNIL || t == LUA_TNONE || detail::IsDelegateList(L, idx);
  }
  static D Get(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    if (t == LUA_TNIL || t == LUA_TNONE) return D();
    if (t == LUA_TFUNCTION) {
      D d;
      d.Add(Function::FromStack(L, idx));
      return d;
    }
    auto list = std::dynamic_pointer_cast<typename D::List>(detail::ToDelegateList(L, idx));
    if (!list) throw ArgError(idx, "delegate");
    return D(std::move(list));
  }
};

}  // namespace lua

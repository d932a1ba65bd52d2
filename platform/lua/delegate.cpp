#include "platform/lua/delegate.h"

#include <new>

#include "platform/lua/class_registry.h"

namespace lua {

void DelegateList::AddLua(Function fn, Table self, bool hasSelf) {
  if (!fn.IsSet()) return;
  DelegateEntry e;
  e.function = std::move(fn);
  e.self = std::move(self);
  e.hasSelf = hasSelf;
  entries_.push_back(std::move(e));
}

uint64_t DelegateList::AddHostEntry(std::shared_ptr<void> handler) {
  DelegateEntry e;
  e.host = std::move(handler);
  e.token = nextToken_++;
  entries_.push_back(std::move(e));
  return entries_.back().token;
}

void DelegateList::MarkRemoved(size_t index) {
  if (dispatching_ > 0) {
    entries_[index].dead = true;
    dirty_ = true;
  } else {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

std::optional<DelegateEntry> DelegateList::RemoveLua(const Function& fn, const Table* self) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    DelegateEntry& e = entries_[i];
    if (e.dead || !e.IsLua() || !(e.function == fn)) continue;
    if (self && !(e.self == *self)) continue;
    DelegateEntry removed = e;
    MarkRemoved(i);
    if (dispatching_ > 0) {
      // Drop the references now; the marked slot keeps only its place.
      entries_[i].function = Function();
      entries_[i].self = Table();
    }
    return removed;
  }
  return std::nullopt;
}

bool DelegateList::RemoveHost(uint64_t token) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].dead && entries_[i].host && entries_[i].token == token) {
      MarkRemoved(i);
      return true;
    }
  }
  return false;
}

std::optional<DelegateEntry> DelegateList::RemoveAt(size_t index) {
  if (index >= entries_.size() || entries_[index].dead) return std::nullopt;
  DelegateEntry removed = entries_[index];
  MarkRemoved(index);
  return removed;
}

void DelegateList::Clear() {
  if (dispatching_ > 0) {
    for (DelegateEntry& e : entries_) e.dead = true;
    dirty_ = true;
  } else {
    entries_.clear();
  }
}

size_t DelegateList::Count() const {
  size_t n = 0;
  for (const DelegateEntry& e : entries_)
    if (!e.dead) ++n;
  return n;
}

void DelegateList::EndDispatch() {
  if (--dispatching_ > 0 || !dirty_) return;
  std::erase_if(entries_, [](const DelegateEntry& e) { return e.dead; });
  dirty_ = false;
}

namespace detail {
namespace {

char kDelegateMetaKey;
char kDelegateCacheKey;

struct DelegateBox {
  static constexpr uint64_t kMagic = 0x6170686f7374646cULL;
  uint64_t magic = kMagic;
  std::shared_ptr<DelegateList> list;
};

DelegateBox* ToBox(lua_State* L, int idx) {
  void* p = lua_touserdata(L, idx);
  if (!p || lua_objlen(L, idx) != sizeof(DelegateBox)) return nullptr;
  auto* b = static_cast<DelegateBox*>(p);
  return b->magic == DelegateBox::kMagic ? b : nullptr;
}

DelegateList* CheckList(lua_State* L, int idx) {
  DelegateBox* b = ToBox(L, idx);
  if (!b || !b->list)
    luaL_error(L, "bad argument #%d (delegate expected, got %s)", idx, luaL_typename(L, idx));
  return b->list.get();
}

// Checks the optional self argument at idx (nil or a table) before any reference is made, so the
// raised error never unwinds past a live C++ object.
bool CheckSelfArg(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return false;
  if (!lua_istable(L, idx))
    luaL_error(L, "bad argument #%d (table expected, got %s)", idx, luaL_typename(L, idx));
  return true;
}

int DelegateAdd(lua_State* L) {
  DelegateList* list = CheckList(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  bool hasSelf = CheckSelfArg(L, 3);
  list->AddLua(Function::FromStack(L, 2), hasSelf ? Table::FromStack(L, 3) : Table(), hasSelf);
  return 0;
}

int DelegateRemove(lua_State* L) {
  DelegateList* list = CheckList(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  bool hasSelf = CheckSelfArg(L, 3);
  bool removed;
  {
    Function fn = Function::FromStack(L, 2);
    Table self = hasSelf ? Table::FromStack(L, 3) : Table();
    removed = (hasSelf ? list->RemoveLua(fn, &self) : list->RemoveLua(fn)).has_value();
  }
  lua_pushboolean(L, removed);
  return 1;
}

// list + fn and list - fn change the list and give it back, so `list = list + fn` keeps working.
int DelegateAddOp(lua_State* L) {
  int listIdx = ToBox(L, 1) ? 1 : 2;
  int fnIdx = listIdx == 1 ? 2 : 1;
  DelegateList* list = CheckList(L, listIdx);
  luaL_checktype(L, fnIdx, LUA_TFUNCTION);
  list->AddLua(Function::FromStack(L, fnIdx));
  lua_pushvalue(L, listIdx);
  return 1;
}

int DelegateSubOp(lua_State* L) {
  DelegateList* list = CheckList(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  {
    Function fn = Function::FromStack(L, 2);
    list->RemoveLua(fn);
  }
  lua_pushvalue(L, 1);
  return 1;
}

int DelegateCount(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(CheckList(L, 1)->Count()));
  return 1;
}

int DelegateClear(lua_State* L) {
  CheckList(L, 1)->Clear();
  return 0;
}

Binding& InvokeBinding() {
  static Binding b = [] {
    Binding x;
    x.name = "Invoke";
    return x;
  }();
  return b;
}

int DelegateCall(lua_State* L) {
  DelegateList* list = CheckList(L, 1);
  return Protect(L, &InvokeBinding(), [L, list] { return list->LuaInvoke(L); });
}

int DelegateEq(lua_State* L) {
  DelegateBox* a = ToBox(L, 1);
  DelegateBox* b = ToBox(L, 2);
  lua_pushboolean(L, a && b && a->list == b->list);
  return 1;
}

int DelegateToString(lua_State* L) {
  DelegateList* list = CheckList(L, 1);
  lua_pushfstring(L, "Delegate: %d entries", static_cast<int>(list->Count()));
  return 1;
}

int DelegateGc(lua_State* L) {
  if (DelegateBox* b = ToBox(L, 1)) b->~DelegateBox();
  return 0;
}

void PushMeta(lua_State* L) {
  lua_pushlightuserdata(L, &kDelegateMetaKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 8);
  lua_createtable(L, 0, 4);
  lua_pushcfunction(L, &DelegateAdd);
  lua_setfield(L, -2, "Add");
  lua_pushcfunction(L, &DelegateRemove);
  lua_setfield(L, -2, "Remove");
  lua_pushcfunction(L, &DelegateCount);
  lua_setfield(L, -2, "Count");
  lua_pushcfunction(L, &DelegateClear);
  lua_setfield(L, -2, "Clear");
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, &DelegateAddOp);
  lua_setfield(L, -2, "__add");
  lua_pushcfunction(L, &DelegateSubOp);
  lua_setfield(L, -2, "__sub");
  lua_pushcfunction(L, &DelegateCall);
  lua_setfield(L, -2, "__call");
  lua_pushcfunction(L, &DelegateEq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, &DelegateToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, &DelegateGc);
  lua_setfield(L, -2, "__gc");
  lua_pushlightuserdata(L, &kDelegateMetaKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void PushCache(lua_State* L) {
  lua_pushlightuserdata(L, &kDelegateCacheKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushstring(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, &kDelegateCacheKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

void PushDelegateList(lua_State* L, const std::shared_ptr<DelegateList>& list) {
  if (!list) {
    lua_pushnil(L);
    return;
  }
  // One userdata per list, so `==` and table keys behave.
  PushCache(L);
  lua_pushlightuserdata(L, list.get());
  lua_rawget(L, -2);
  if (DelegateBox* b = ToBox(L, -1); b && b->list == list) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  void* mem = lua_newuserdata(L, sizeof(DelegateBox));
  auto* box = new (mem) DelegateBox();
  box->list = list;
  PushMeta(L);
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, list.get());
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

std::shared_ptr<DelegateList> ToDelegateList(lua_State* L, int idx) {
  DelegateBox* b = ToBox(L, idx);
  return b ? b->list : nullptr;
}

bool IsDelegateList(lua_State* L, int idx) {
  return ToBox(L, idx) != nullptr;
}

}  // namespace detail
}  // namespace lua

// class_info.h: finding a registered class, and objects onto and off the stack as userdata
// holders.
#include "platform/lua/class_info.h"

#include <new>
#include <string>
#include <typeindex>

#include "platform/engine/base/log.h"
#include "platform/lua/class_registry.h"
#include "platform/lua/state.h"

namespace lua {

ClassInfo* FindClass(lua_State* L, const void* typeKey) {
  detail::ClassRegistry* reg = detail::RegistryOf(L);
  if (!reg) return nullptr;
  auto it = reg->byKey.find(typeKey);
  return it == reg->byKey.end() ? nullptr : it->second;
}

ClassInfo* FindClass(lua_State* L, const std::type_info& type) {
  detail::ClassRegistry* reg = detail::RegistryOf(L);
  if (!reg) return nullptr;
  auto it = reg->byType.find(std::type_index(type));
  return it == reg->byType.end() ? nullptr : it->second;
}

// Uses the table itself as the key into classTables, where RegisterClass stored the ClassInfo as
// light userdata. An ordinary table gives nil there, which lua_touserdata turns into a null
// result.
ClassInfo* ToClassInfo(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) return nullptr;
  detail::ClassRegistry* reg = detail::RegistryOf(L);
  if (!reg) return nullptr;
  // The index must be absolute before PushRef adds to the stack: with three values, -1 becomes 3 -
  // 1 + 1 = 3 and still names the same table afterwards.
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  detail::PushRef(L, reg->classTables);
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  ClassInfo* cls = static_cast<ClassInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return cls;
}

const char* TypeNameAt(lua_State* L, int idx) {
  if (Holder* h = ToHolder(L, idx)) return h->cls->name.c_str();
  if (lua_type(L, idx) == LUA_TNONE) return "no value";
  return luaL_typename(L, idx);
}

namespace {

// Leaves the new userdata on top of the stack and returns its block. A Handle block ends after the
// head, so callers must not touch ptr, identity or owner on it. The metatable goes on last, when
// cls and kind are already set.
Holder* NewHolder(lua_State* L, ClassInfo* cls, HolderKind kind) {
  Holder* h;
  if (kind == HolderKind::Handle) {
    // Only the head: nothing past it is read for an engine object (see HolderHead).
    h = static_cast<Holder*>(new (lua_newuserdata(L, kHandleHolderSize)) HolderHead());
  } else {
    h = new (lua_newuserdata(L, sizeof(Holder))) Holder();
  }
  h->cls = cls;
  h->kind = kind;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
  lua_setmetatable(L, -2);
  return h;
}

void LogUnregistered(const std::type_info& type) {
  engine::Log::Error(std::string("lua: type is not registered: ") + type.name());
}

// Leaves exactly one value on the stack, nil on failure. A cached holder keeps the class and
// pointer of its first push; ptr, dynamicType and staticCls matter only when a new one is made.
void PushPlain(lua_State* L, std::shared_ptr<void>* owner, void* ptr, const void* identity,
               const std::type_info* dynamicType, ClassInfo* staticCls, HolderKind kind) {
  detail::ClassRegistry* reg = detail::RegistryOf(L);
  if (!reg) {
    lua_pushnil(L);
    return;
  }
  detail::PushRef(L, reg->objectCache);
  lua_pushlightuserdata(L, const_cast<void*>(identity));
  lua_rawget(L, -2);
  if (Holder* h = ToHolder(L, -1); h && !h->dead && h->identity == identity) {
    // Pushed as a raw pointer before: now that a share is offered, Lua keeps it.
    if (owner && *owner && h->kind == HolderKind::Raw) {
      h->kind = HolderKind::Shared;
      h->owner = std::move(*owner);
    }
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  ClassInfo* cls = staticCls;
  void* p = ptr;
  if (dynamicType) {
    auto it = reg->byType.find(std::type_index(*dynamicType));
    // cls and p have to change together, because ToObjectPointer starts its upcasts from cls's own
    // type. An unregistered dynamic type leaves both at the static class and its pointer.
    if (it != reg->byType.end() && it->second != staticCls) {
      // The most-derived object starts at its identity address.
      cls = it->second;
      p = const_cast<void*>(identity);
    }
  }
  if (!cls) {
    lua_pop(L, 1);
    LogUnregistered(dynamicType ? *dynamicType : typeid(void));
    lua_pushnil(L);
    return;
  }
  Holder* h = NewHolder(L, cls, kind);
  h->ptr = p;
  h->identity = identity;
  if (owner) h->owner = std::move(*owner);
  lua_pushlightuserdata(L, const_cast<void*>(identity));
  lua_pushvalue(L, -2);
  // The stack here is cache, holder, key, holder, so -4 is the cache; the holder left below
  // becomes the result once the cache is removed.
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

}  // namespace

void PushEngineObject(lua_State* L, engine::Object* obj, ClassInfo* staticCls) {
  detail::ClassRegistry* reg = obj ? detail::RegistryOf(L) : nullptr;
  if (!reg || obj->IsDestroyed()) {
    lua_pushnil(L);
    return;
  }
  engine::ObjectHandle handle = obj->handle();
  detail::PushRef(L, reg->handleCache);
  lua_rawgeti(L, -1, static_cast<int>(handle.slot));
  // The cache is indexed by slot alone, so comparing the whole handle keeps a holder for an
  // earlier object in the same slot from standing in for this one. The rawseti below then
  // overwrites that stale entry.
  if (Holder* h = ToHolder(L, -1); h && h->handle == handle) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  ClassInfo* cls = detail::ResolveDynamicClass(*reg, obj, staticCls);
  if (!cls) {
    lua_pop(L, 1);
    LogUnregistered(typeid(*obj));
    lua_pushnil(L);
    return;
  }
  Holder* h = NewHolder(L, cls, HolderKind::Handle);
  h->handle = handle;
  lua_pushvalue(L, -1);
  lua_rawseti(L, -3, static_cast<int>(handle.slot));
  lua_remove(L, -2);
}

void PushSharedObject(lua_State* L, std::shared_ptr<void> owner, void* ptr, const void* identity,
                      const std::type_info* dynamicType, ClassInfo* staticCls) {
  PushPlain(L, &owner, ptr, identity, dynamicType, staticCls, HolderKind::Shared);
}

void PushRawObject(lua_State* L, void* ptr, const void* identity, const std::type_info* dynamicType,
                   ClassInfo* staticCls) {
  PushPlain(L, nullptr, ptr, identity, dynamicType, staticCls, HolderKind::Raw);
}

void ThrowDestroyed(const ClassInfo* cls) {
  throw Error((cls ? cls->name : std::string("object")) + " has been destroyed");
}

void ThrowUnregistered(const std::type_info& type) {
  throw Error(std::string("type is not registered: ") + type.name());
}

void* ToObjectPointer(lua_State* L, int idx, const void* key, const char* expected, bool allowNil,
                      bool* destroyed, Holder** holderOut) {
  if (allowNil && lua_isnoneornil(L, idx)) return nullptr;
  Holder* h = ToHolder(L, idx);
  if (!h || !h->cls->IsA(key)) {
    if (!expected) {
      ClassInfo* c = FindClass(L, key);
      expected = c ? c->name.c_str() : "object";
    }
    throw ArgError(idx, expected);
  }
  // Set before the object is resolved, so the caller has the holder even when the result is null
  // because the object is gone.
  if (holderOut) *holderOut = h;
  if (h->kind == HolderKind::Handle) {
    engine::Object* o = engine::Object::Resolve(h->handle);
    if (!o && destroyed) *destroyed = true;
    return o;
  }
  if (h->dead) return nullptr;
  void* p = h->ptr;
  // Each step applies c's upcast and moves to its base. For C deriving from B deriving from A and
  // the key of A, the upcasts of C and B run and the loop stops at A; IsA above made sure the key
  // is in the chain.
  for (const ClassInfo* c = h->cls; c && c->typeKey != key; c = c->base) p = c->upcast(p);
  return p;
}

void LogUnregisteredExtend(const std::type_info& type) {
  engine::Log::Error(std::string("lua: cannot extend a type that is not registered: ") +
                     type.name());
}

}  // namespace lua

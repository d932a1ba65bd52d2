// RegisterEngineTypes, the component-type registry and owned objects.
//
// Both registries live in the Lua registry of their state, so they end with it: component types
// are full userdata keyed by the class's type key; owned objects are kept by "keeper" userdata
// (a shared pointer with a __gc) in a table whose keys, the objects' Lua values, are weak. When
// the script drops its last value for an asset, the entry goes and the keeper's __gc releases the
// share.
#include "platform/lua/engine_lua.h"

#include <new>
#include <string>

#include "platform/lua/class.h"
#include "platform/lua/class_registry.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua {
namespace {

// The addresses of these three variables, not their contents, are the light userdata keys into the
// Lua registry, so they must stay separate objects. Each state stores its own tables under the
// same three addresses.
char kComponentTypesKey;
char kOwnersKey;
char kKeeperMetaKey;

using Share = std::shared_ptr<engine::Object>;

// Pushes the registry table stored under key, creating it (with the given __mode) on first use.
void PushRegistryTable(lua_State* L, char* key, const char* mode) {
  // Both ways out leave exactly one new value on the stack, the table, which the caller has to
  // pop.
  lua_pushlightuserdata(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  if (mode) {
    lua_createtable(L, 0, 1);
    lua_pushstring(L, mode);
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
  }
  lua_pushlightuserdata(L, key);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Returns a pointer into the registry's userdata, or null when the table or the entry is absent.
// It stays valid after the pop because the table still refers to the userdata; registering the
// same key again replaces it.
const ComponentType* FindComponentType(lua_State* L, const void* typeKey) {
  lua_pushlightuserdata(L, &kComponentTypesKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return nullptr;
  }
  lua_pushlightuserdata(L, const_cast<void*>(typeKey));
  lua_rawget(L, -2);
  auto* type = static_cast<const ComponentType*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return type;
}

// Runs only the destructor, which gives up the share; the memory belongs to Lua and is freed by
// it, so a delete here would be wrong.
int KeeperGc(lua_State* L) {
  static_cast<Share*>(lua_touserdata(L, 1))->~Share();
  return 0;
}

void PushKeeperMetatable(lua_State* L) {
  lua_pushlightuserdata(L, &kKeeperMetaKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &KeeperGc);
  lua_setfield(L, -2, "__gc");
  lua_pushlightuserdata(L, &kKeeperMetaKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace

void RegisterEngineTypes(State& state) {
  // The GameObject class serves as the mark that registration has run, so a second call on the
  // same state does nothing.
  if (!state.L() || detail::FindClassIn(state, TypeKeyOf<engine::GameObject>())) return;
  // Goes first because later steps name Object, Component and Behaviour as base classes. In the
  // same way RegisterLocation extends Input and has to follow RegisterSceneSystems.
  engine_face::RegisterObjects(state);
  engine_face::RegisterTransforms(state);
  engine_face::RegisterTime(state);
  engine_face::RegisterDebug(state);
  engine_face::RegisterProfiler(state);
  engine_face::RegisterApplication(state);
  engine_face::RegisterPlayerPrefs(state);
  engine_face::RegisterScreen(state);
  engine_face::RegisterTextures(state);
  engine_face::RegisterResources(state);
  engine_face::RegisterWebRequests(state);
  engine_face::RegisterWWW(state);
  engine_face::RegisterCameras(state);
  engine_face::RegisterTweens(state);
  engine_face::RegisterUIGraphics(state);
  engine_face::RegisterUIText(state);
  engine_face::RegisterUILayout(state);
  engine_face::RegisterUIInputField(state);
  engine_face::RegisterUIButton(state);
  engine_face::RegisterPhysics(state);
  engine_face::RegisterUIEvents(state);
  engine_face::RegisterSceneSystems(state);
  engine_face::RegisterSprites(state);
  engine_face::RegisterMaterials(state);
  engine_face::RegisterRandom(state);
  engine_face::RegisterAssetBundles(state);
  engine_face::RegisterScenes(state);
  engine_face::RegisterLocation(state);
  engine_face::RegisterUIScrollRect(state);
  engine_face::RegisterVirtualCamera(state);
}

void RegisterComponentType(State& state, const void* typeKey, ComponentType type) {
  lua_State* L = state.L();
  // A type without an `is` test is dropped silently, because IsComponentOf calls it unchecked.
  if (!L || !type.is) return;
  PushRegistryTable(L, &kComponentTypesKey, nullptr);
  lua_pushlightuserdata(L, const_cast<void*>(typeKey));
  // Built in place in Lua's memory with no metatable, so no destructor runs when it is collected;
  // ComponentType must not come to own anything.
  new (lua_newuserdata(L, sizeof(ComponentType))) ComponentType(type);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

std::vector<const ClassInfo*> AddableComponentClasses(State& state) {
  std::vector<const ClassInfo*> out;
  lua_State* L = state.L();
  if (!L) return out;
  PushRegistryTable(L, &kComponentTypesKey, nullptr);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    const auto* type = static_cast<const ComponentType*>(lua_touserdata(L, -1));
    const void* key = lua_touserdata(L, -2);
    // Skips types that scripts can look up but not add, and keys with no class in this state. The
    // result follows Lua's table order, which callers can't rely on.
    if (type && type->add)
      if (auto it = state.classes().byKey.find(key); it != state.classes().byKey.end())
        out.push_back(it->second);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return out;
}

ComponentTypeArg ToComponentType(lua_State* L, int idx) {
  ClassInfo* cls = nullptr;
  switch (lua_type(L, idx)) {
    case LUA_TTABLE:
      cls = ToClassInfo(L, idx);
      break;
    case LUA_TSTRING:
      if (State* s = State::From(L)) {
        auto& byName = s->classes().byName;
        if (auto it = byName.find(lua_tostring(L, idx)); it != byName.end()) cls = it->second;
      }
      break;
    default:
      break;
  }
  if (!cls) throw ArgError(idx, "component type");
  ComponentTypeArg arg{cls, FindComponentType(L, cls->typeKey)};
  // A class with no component type still passes if it derives from Component; arg.type is then
  // null, which IsComponentOf and AddComponent both handle.
  if (!arg.type && !cls->IsA(TypeKeyOf<engine::Component>())) throw ArgError(idx, "component type");
  return arg;
}

bool IsComponentOf(lua_State* L, const ComponentTypeArg& type, const engine::Component& c) {
  if (type.type) return type.type->is(c);
  // typeid on the reference gives the component's runtime class, whose bases are then searched for
  // the class asked for. A runtime class unknown to Lua matches nothing.
  ClassInfo* dynamic = FindClass(L, typeid(c));
  return dynamic && dynamic->IsA(type.cls);
}

std::shared_ptr<engine::Object> ToOwnedObject(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
  // Made absolute before anything is pushed: with two values on the stack, -1 becomes 2 + (-1) + 1
  // = 2 and keeps naming the same value.
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  PushRegistryTable(L, &kOwnersKey, "k");
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  std::shared_ptr<engine::Object> out;
  if (lua_type(L, -1) == LUA_TUSERDATA) {
    const Share& share = *static_cast<Share*>(lua_touserdata(L, -1));
    if (share && !share->IsDestroyed()) out = share;
  }
  lua_pop(L, 2);
  return out;
}

void PushOwnedObject(lua_State* L, std::shared_ptr<engine::Object> object) {
  if (!object || object->IsDestroyed()) {
    lua_pushnil(L);
    return;
  }
  PushEngineObject(L, object.get(), FindClass(L, TypeKeyOf<engine::Object>()));
  if (lua_isnil(L, -1)) return;
  PushRegistryTable(L, &kOwnersKey, "k");
  lua_pushvalue(L, -2);
  lua_rawget(L, -2);
  // A value that already has a keeper keeps it, so pushing an object again adds no second share;
  // the one passed in ends with the call.
  bool held = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (!held) {
    lua_pushvalue(L, -2);
    // The share is constructed before the metatable is attached, so __gc can't run on raw memory.
    // The stack is then table, value, keeper, which is why the table is at -3.
    new (lua_newuserdata(L, sizeof(Share))) Share(std::move(object));
    PushKeeperMetatable(L);
    lua_setmetatable(L, -2);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

}  // namespace lua

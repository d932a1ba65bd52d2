// The engine's script face: registration of the engine types (scene objects, components,
// transforms, time, log, application, preferences, screen, textures, built-in resources, cameras,
// tweens) into a lua::State, and the two extension points other script-visible types use:
//
//   - Component types. `go:AddComponent(T)` and `go:GetComponent(T)` take a registered class
//     table (or its script name). A host component makes itself addable and findable once, after
//     its class registration:
//         lua::Class<TimerManager, engine::Behaviour>(L, "AppFramework", "TimerManager")...;
//         lua::RegisterComponentType<TimerManager>(L);
//     A type without a default constructor passes its own factory:
//         lua::RegisterComponentType<Probe>(L, [](engine::GameObject& go) -> engine::Component* {
//           return go.AddComponent<Probe>(journal);
//         });
//     Registered component classes that skip this are still found by GetComponent (matched by
//     their registered class), but cannot be added from scripts.
//
//   - Owned objects. Assets (TextAsset, Texture2D) are engine objects that nobody in the scene
//     owns; a binding returning one as `lua::OwnedObject` (or calling PushOwnedObject) lets the
//     Lua value keep it alive until the script drops it.
#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include <lua.hpp>

#include "platform/engine/core/component.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/object.h"
#include "platform/lua/class_info.h"
#include "platform/lua/stack.h"
#include "platform/lua/state.h"

namespace lua {

// Registers every engine type under `Engine.Name` and the global `Name`. Call before the classes
// that derive from engine types; a second call does nothing.
void RegisterEngineTypes(State& state);

// ---- component types ---------------------------------------------------------------------------

struct ComponentType {
  bool (*is)(const engine::Component&) = nullptr;            // the component is a T
  engine::Component* (*add)(engine::GameObject&) = nullptr;  // nullptr: scripts cannot add a T
};

template <class T>
ComponentType ComponentTypeOf() {
  static_assert(std::is_base_of_v<engine::Component, T>, "component types derive from Component");
  ComponentType type;
  type.is = [](const engine::Component& c) {
    if constexpr (std::is_base_of_v<T, engine::Component>)
      return true;
    else
      return dynamic_cast<const T*>(&c) != nullptr;
  };
  // Every object has its Transform already; abstract and argument-taking types need a factory.
  if constexpr (!std::is_same_v<T, engine::Transform> && !std::is_abstract_v<T> &&
                std::is_default_constructible_v<T>) {
    type.add = [](engine::GameObject& go) -> engine::Component* { return go.AddComponent<T>(); };
  }
  return type;
}

// Records the component type of the class registered for typeKey (in any order relative to the
// class's own registration). A later call for the same key replaces the earlier one.
void RegisterComponentType(State& state, const void* typeKey, ComponentType type);

template <class T>
void RegisterComponentType(State& state) {
  RegisterComponentType(state, TypeKeyOf<T>(), ComponentTypeOf<T>());
}
template <class T>
void RegisterComponentType(State& state, engine::Component* (*add)(engine::GameObject&)) {
  ComponentType type = ComponentTypeOf<T>();
  type.add = add;
  RegisterComponentType(state, TypeKeyOf<T>(), type);
}

// The classes of every component type scripts can add (`go:AddComponent(T)`), in no order.
std::vector<const ClassInfo*> AddableComponentClasses(State& state);

// A bound parameter naming a component type: a registered class table or its script name.
struct ComponentTypeArg {
  ClassInfo* cls = nullptr;
  const ComponentType* type = nullptr;  // nullptr: matched through the registered classes
};

// The component type passed at idx; throws ArgError("component type") for anything else.
ComponentTypeArg ToComponentType(lua_State* L, int idx);
// Whether c is of the type (a registered subclass counts).
bool IsComponentOf(lua_State* L, const ComponentTypeArg& type, const engine::Component& c);

template <>
struct Stack<ComponentTypeArg> {
  static constexpr const char* kLuaType = "table|string";  // the type table or its name
  static bool Is(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    return t == LUA_TTABLE || t == LUA_TSTRING;
  }
  static ComponentTypeArg Get(lua_State* L, int idx) { return ToComponentType(L, idx); }
};

// A component pushed as the most derived registered class, at least as `cls`.
struct ComponentRef {
  engine::Component* component = nullptr;
  ClassInfo* cls = nullptr;
};

template <>
struct Stack<ComponentRef> {
  using LuaObjectType = engine::Component;
  static void Push(lua_State* L, const ComponentRef& r) { PushEngineObject(L, r.component, r.cls); }
};

// ---- owned objects -----------------------------------------------------------------------------

struct OwnedObject {
  std::shared_ptr<engine::Object> object;
};

// Pushes the object (nil for null) and ties a share of it to the Lua value: the object lives at
// least as long as any Lua value for it.
void PushOwnedObject(lua_State* L, std::shared_ptr<engine::Object> object);

// The share tied to the Lua value at idx (null for nil, a destroyed object, or an object that
// no Lua value owns, such as a scene object).
std::shared_ptr<engine::Object> ToOwnedObject(lua_State* L, int idx);

template <>
struct Stack<OwnedObject> {
  using LuaObjectType = engine::Object;
  static void Push(lua_State* L, const OwnedObject& o) { PushOwnedObject(L, o.object); }
  static bool Is(lua_State* L, int idx) {
    return lua_isnoneornil(L, idx) || lua_type(L, idx) == LUA_TUSERDATA;
  }
  static OwnedObject Get(lua_State* L, int idx) { return {ToOwnedObject(L, idx)}; }
};

// An owned asset of type T passed from Lua: nil gives null; another kind of value is an error.
template <class T>
struct OwnedArg {
  std::shared_ptr<T> object;
};

template <class T>
struct Stack<OwnedArg<T>> {
  using LuaObjectType = T;
  static bool Is(lua_State* L, int idx) { return Stack<T*>::Is(L, idx); }
  static OwnedArg<T> Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return {};
    if (!Stack<T*>::Is(L, idx)) throw ArgError(idx, "asset");
    return {std::dynamic_pointer_cast<T>(ToOwnedObject(L, idx))};
  }
};

}  // namespace lua

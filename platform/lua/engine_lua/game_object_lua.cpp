// Object, GameObject, Component and Behaviour as scripts see them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/assets/scene_data.h"
#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {
namespace {

using engine::Behaviour;
using engine::Component;
using engine::GameObject;
using engine::Object;
using engine::Transform;

// ---- component look-ups ------------------------------------------------------------------------

Component* FindOn(lua_State* L, const GameObject& go, const ComponentTypeArg& type) {
  // Components are tried in the object's own order, so the first live match wins when several fit.
  // Destroyed ones can still be in the list and are passed over. Whether the object is active
  // plays no part here.
  for (const auto& c : go.components()) {
    if (!c->IsDestroyed() && IsComponentOf(L, type, *c)) return c.get();
  }
  return nullptr;
}

// Depth first, the object itself first; inactive objects only when asked. With `all` null it
// stops at the first match.
Component* Walk(lua_State* L, const GameObject& go, const ComponentTypeArg& type,
                bool includeInactive, std::vector<ComponentRef>* all) {
  // Leaving here skips the whole subtree, not just this object. It applies to the starting object
  // too: a search that begins on an inactive object finds nothing unless inactive ones were asked
  // for.
  if (!includeInactive && !go.activeInHierarchy()) return nullptr;
  for (const auto& c : go.components()) {
    if (c->IsDestroyed() || !IsComponentOf(L, type, *c)) continue;
    if (!all) return c.get();
    // The reference carries the class the script asked for, not the component's runtime class; the
    // other look-ups pair them the same way.
    all->push_back({c.get(), type.cls});
  }
  // Used without a null check, so this relies on every object in the hierarchy having a transform.
  Transform* t = go.transform();
  for (int i = 0; i < t->childCount(); ++i) {
    // While collecting, Walk returns null throughout, so this test never ends the loop and all
    // children are visited. In the single search the first non-null result passes straight up
    // through each level.
    if (Component* found = Walk(L, *t->GetChild(i)->gameObject(), type, includeInactive, all))
      return found;
  }
  return nullptr;
}

// A null object gives a reference with a null component but with its class still set, so a miss
// and a missing object look the same to the caller.
ComponentRef GetComponent(lua_State* L, const GameObject* go, const ComponentTypeArg& type) {
  return {go ? FindOn(L, *go, type) : nullptr, type.cls};
}

std::vector<ComponentRef> GetComponents(lua_State* L, const GameObject* go,
                                        const ComponentTypeArg& type) {
  std::vector<ComponentRef> out;
  if (!go) return out;
  // Looks only at this object and, unlike Walk, doesn't test whether it is active; the result is
  // empty when nothing matches or the object is null.
  for (const auto& c : go->components()) {
    if (!c->IsDestroyed() && IsComponentOf(L, type, *c)) out.push_back({c.get(), type.cls});
  }
  return out;
}

ComponentRef GetComponentInChildren(lua_State* L, const GameObject* go,
                                    const ComponentTypeArg& type, std::optional<bool> inactive) {
  // Leaving out the flag means false, so inactive objects are skipped. The null list puts Walk in
  // its stop-at-first mode.
  return {go ? Walk(L, *go, type, inactive.value_or(false), nullptr) : nullptr, type.cls};
}

std::vector<ComponentRef> GetComponentsInChildren(lua_State* L, const GameObject* go,
                                                  const ComponentTypeArg& type,
                                                  std::optional<bool> inactive) {
  std::vector<ComponentRef> out;
  if (go) Walk(L, *go, type, inactive.value_or(false), &out);
  return out;
}

ComponentRef GetComponentInParent(lua_State* L, const GameObject* go,
                                  const ComponentTypeArg& type) {
  // The object itself is tried before its ancestors. For a component two levels up, FindOn runs
  // three times: on the object, its parent and its grandparent. Inactive ancestors count as well,
  // since neither this loop nor FindOn tests activity.
  for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent()) {
    if (Component* c = FindOn(L, *t->gameObject(), type)) return {c, type.cls};
  }
  return {nullptr, type.cls};
}

// Being valid for a look-up isn't enough to be added: ToComponentType accepts a Component subclass
// with no component type, and a registered type may lack a factory. Each case gets its own error,
// so the script's author can tell which one applies. AddableComponentClasses lists classes by the
// same `add` field.
ComponentRef AddComponent(GameObject* go, const ComponentTypeArg& type) {
  if (!type.type)
    throw Error("AddComponent: " + type.cls->name +
                " cannot be added from scripts: it is not registered as a component type");
  if (!type.type->add)
    throw Error("AddComponent: " + type.cls->name +
                " cannot be added from scripts: its component type has no factory");
  return {type.type->add(*go), type.cls};
}

// The look-ups, shared by GameObject and Component (which asks its scene object).
const GameObject* ObjectOf(GameObject* go) {
  return go;
}
// Can be null for a component without an object; the look-ups that receive it accept null and
// report no match.
const GameObject* ObjectOf(Component* c) {
  return c->gameObject();
}

// T is GameObject or Component, and overload resolution on ObjectOf picks the right path to the
// object. A look-up added here therefore reaches both script classes at once.
template <class T>
void AddLookups(ClassBuilder<T>& b) {
  b.Method("GetComponent",
           [](T* self, lua_State* L, ComponentTypeArg type) {
             return GetComponent(L, ObjectOf(self), type);
           })
      .Method("GetComponents",
              [](T* self, lua_State* L, ComponentTypeArg type) {
                return GetComponents(L, ObjectOf(self), type);
              })
      .Method("GetComponentInChildren",
              [](T* self, lua_State* L, ComponentTypeArg type, std::optional<bool> inactive) {
                return GetComponentInChildren(L, ObjectOf(self), type, inactive);
              })
      .Method("GetComponentsInChildren",
              [](T* self, lua_State* L, ComponentTypeArg type, std::optional<bool> inactive) {
                return GetComponentsInChildren(L, ObjectOf(self), type, inactive);
              })
      .Method("GetComponentInParent", [](T* self, lua_State* L, ComponentTypeArg type) {
        return GetComponentInParent(L, ObjectOf(self), type);
      });
}

// ---- Object ------------------------------------------------------------------------------------

Object* Copy(Object* original, Transform* parent, bool worldStays) {
  // Must come before the casts: a null pointer fails all of them and would reach the last line,
  // which calls TypeName on it.
  if (!original) throw Error("Instantiate: the object to instantiate is null");
  // Each kind has its own engine overload, so the runtime type decides. Copying a component
  // returns the new component rather than its object. Anything else, a Material for example, ends
  // in the error below.
  if (auto* prefab = dynamic_cast<engine::Prefab*>(original))
    return engine::Instantiate(*prefab, parent, worldStays);
  if (auto* go = dynamic_cast<GameObject*>(original))
    return engine::Instantiate(go, parent, worldStays);
  if (auto* c = dynamic_cast<Component*>(original))
    return engine::Instantiate<Component>(c, parent, worldStays);
  throw Error("Instantiate: cannot copy a " + std::string(original->TypeName()));
}

void RegisterObject(State& state) {
  Class<Object>(state, "Engine", "Object")
      .Doc("The root of every engine object: name, instance id, Instantiate and Destroy")
      .Property("name", &Object::name, &Object::set_name)
      .Method("GetInstanceID", &Object::GetInstanceID)
      .StaticFunction(
          "Destroy",
          [](Object* o, std::optional<float> delay) { Object::Destroy(o, delay.value_or(0.0f)); })
      .StaticFunction("DontDestroyOnLoad",
                      [](GameObject* go) { engine::SceneManager::DontDestroyOnLoad(go); })
      .StaticFunction("DestroyImmediate",
                      [](Object* o, std::optional<bool> /*allowDestroyingAssets*/) {
                        // The second argument is accepted so that calls passing it still bind, but
                        // it has no effect.
                        Object::DestroyImmediate(o);
                      })
      .StaticFunction(
          "Instantiate",
          [](Object* original, std::optional<Transform*> parent, std::optional<bool> worldStays) {
            // With the optional arguments left out, the copy gets no parent and worldStays is
            // false.
            return Copy(original, parent.value_or(nullptr), worldStays.value_or(false));
          })
      .StaticFunction("Instantiate",
                      [](Object* original, engine::Vector3 position, engine::Quaternion rotation,
                         std::optional<Transform*> parent) -> Object* {
                        // A prefab takes the placement directly in the engine call. Other objects
                        // are copied first and moved afterwards, so whatever placement Copy gave
                        // them is overwritten.
                        if (auto* prefab = dynamic_cast<engine::Prefab*>(original))
                          return engine::Instantiate(*prefab, position, rotation,
                                                     parent.value_or(nullptr));
                        Object* copy = Copy(original, parent.value_or(nullptr), false);
                        Transform* t = nullptr;
                        // The placement belongs to a transform, so it has to be reached from
                        // whichever kind was copied. The script still receives the copy itself,
                        // not the transform.
                        if (auto* go = dynamic_cast<GameObject*>(copy))
                          t = go->transform();
                        else if (auto* c = dynamic_cast<Component*>(copy))
                          t = c->transform();
                        if (t) t->SetPositionAndRotation(position, rotation);
                        return copy;
                      });
}

// ---- GameObject --------------------------------------------------------------------------------

void RegisterGameObject(State& state) {
  Class<GameObject, Object> go(state, "Engine", "GameObject");
  go.Constructor([](std::optional<std::string> name) {
      // Checked before Create so that a script running without an engine gets a Lua error.
      if (!engine::Engine::Current()) throw Error("GameObject.New: no engine is running");
      // Only a missing name gets the default; an empty string given by the script is kept as it
      // is.
      return GameObject::Create(name ? std::move(*name) : std::string("New Game Object"));
    })
      .StaticFunction("Find", [](std::string_view name) { return GameObject::Find(name); })
      .Property("transform", &GameObject::transform)
      .Property("gameObject", [](GameObject* self) { return self; })
      .Property("activeSelf", &GameObject::activeSelf)
      .Property("activeInHierarchy", &GameObject::activeInHierarchy)
      .Property("tag", &GameObject::tag, &GameObject::set_tag)
      .Property("layer", &GameObject::layer, &GameObject::set_layer)
      .Method("SetActive", &GameObject::SetActive)
      .Method("CompareTag", &GameObject::CompareTag)
      .Method("AddComponent",
              [](GameObject* self, ComponentTypeArg type) { return AddComponent(self, type); });
  AddLookups(go);
}

// ---- components --------------------------------------------------------------------------------

void RegisterComponents(State& state) {
  Class<Component, Object> component(state, "Engine", "Component");
  // A component's object can be null, and the tag members allow for it: reading gives an empty
  // string, writing is ignored and CompareTag is false.
  component.Property("gameObject", &Component::gameObject)
      .Property("transform", &Component::transform)
      .Property(
          "tag",
          [](Component* c) { return c->gameObject() ? c->gameObject()->tag() : std::string(); },
          [](Component* c, std::string tag) {
            if (c->gameObject()) c->gameObject()->set_tag(std::move(tag));
          })
      .Method("CompareTag", [](Component* c, std::string_view tag) {
        return c->gameObject() && c->gameObject()->CompareTag(tag);
      });
  AddLookups(component);

  Class<Behaviour, Component>(state, "Engine", "Behaviour")
      .Doc("A component that can be enabled and disabled")
      .Property("enabled", &Behaviour::enabled, &Behaviour::set_enabled)
      .Property("isActiveAndEnabled", &Behaviour::isActiveAndEnabled)
      .Method("StopAllCoroutines", &Behaviour::StopAllCoroutines);
}

}  // namespace

// Base classes come before the classes that name them: Object, then GameObject and Component, then
// Behaviour. Transform and RectTransform get only their component types here; their classes are
// registered by RegisterTransforms, which runs next.
void RegisterObjects(State& state) {
  RegisterObject(state);
  RegisterGameObject(state);
  RegisterComponents(state);
  RegisterComponentType<Component>(state);
  RegisterComponentType<Behaviour>(state);
  RegisterComponentType<Transform>(state);
  RegisterComponentType<engine::RectTransform>(state);
}

}  // namespace lua::engine_face

// A scene object: a name, an active flag, a Transform and a list of components.
//
// Scene objects belong to the engine and sit in a scene (as roots) or under a parent; callers
// get raw pointers for immediate use and handles to keep. Create() places the object in the
// active scene of the running engine.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/core/component.h"
#include "platform/engine/core/component_list.h"
#include "platform/engine/core/object.h"

namespace engine {

class Engine;
class RectTransform;
class Scene;

class GameObject final : public Object {
  struct PassKey {};

 public:
  // A new, active object at the root of the active scene, or under `parent`. Null (and an error
  // in the log) when no engine is running.
  static GameObject* Create(std::string name = "New Game Object", Transform* parent = nullptr);
  // The same with a RectTransform, for UI.
  static GameObject* CreateUI(std::string name = "New Game Object", Transform* parent = nullptr);

  GameObject(PassKey, std::string name);
  ~GameObject() override;

  std::string_view TypeName() const override { return "GameObject"; }
  const std::string& name() const override { return name_; }
  void set_name(std::string name) override { name_ = std::move(name); }

  Transform* transform() const { return transform_; }
  Scene* scene() const { return scene_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activation reaches every descendant: Awake / OnEnable or OnDisable run where the state
  // changes; deactivation stops the routines of the behaviours that go inactive.
  void SetActive(bool active);

  const std::string& tag() const { return *tag_; }
  void set_tag(std::string tag) { tag_ = &InternTag(std::move(tag)); }
  bool CompareTag(std::string_view tag) const { return *tag_ == tag; }
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }

  // Adds a component built from args. Adding RectTransform swaps the plain Transform for one,
  // keeping the hierarchy and local values. Null when the object is being destroyed.
  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  // Adds an already built component (script-created types).
  Component* AddComponent(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // This object and its descendants, depth first; inactive objects only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  // By engine type name ("Transform", "Camera").
  Component* GetComponent(std::string_view typeName) const;

  const ComponentList& components() const { return components_; }
  // Changes whenever a component is added, removed or swapped, so callers may cache look-ups.
  uint32_t componentVersion() const { return componentVersion_; }
  // Counts the component changes of every object (main thread), for caches over many objects.
  static uint64_t componentChanges() { return componentChanges_; }

  // The first active object with this name, depth first over the scenes' roots. A name with
  // '/' is a path from a root ("Canvas/Panel/Button").
  static GameObject* Find(std::string_view name);

  bool isDestroying() const { return destroying_; }

 protected:
  void DestroyImmediateImpl() override;

 private:
  friend class Behaviour;
  friend class Component;
  friend class Engine;
  friend class Transform;
  friend class Scene;
  friend GameObject* Instantiate(const GameObject*, Transform*, bool);

  static GameObject* InstantiateImpl(const GameObject* original, Transform* parent,
                                     bool instantiateInWorldSpace);
  // Records original -> copy handles of every object and component copied.
  static GameObject* CloneTree(const GameObject* src, Engine* e, Transform* parentCopy,
                               std::vector<std::pair<ObjectHandle, ObjectHandle>>& copies);
  // One object of the copy, without its children.
  static GameObject* CloneObject(const GameObject* src, Engine* e, Transform* parentCopy,
                                 std::vector<std::pair<ObjectHandle, ObjectHandle>>& copies);
  static GameObject* CreateWith(std::string name, Transform* parent, bool ui);
  RectTransform* EnsureRectTransform();
  bool Attach(std::unique_ptr<Component> component);
  // Recomputes activeInHierarchy over the subtree and runs the life-cycle calls that follow.
  void RefreshHierarchyActive();
  void NotifyComponents();
  void CollectSubtree(std::vector<GameObject*>& out) const;  // pre-order, self first
  template <class T>
  void CollectInChildren(bool includeInactive, std::vector<T*>* all, T** first) const;

  std::string name_;
  Transform* transform_ = nullptr;
  Scene* scene_ = nullptr;
  ComponentList components_;  // [0] is the transform
  // A game has a few tags shared by many objects: each object points at one kept copy.
  static const std::string& InternTag(std::string tag);
  const std::string* tag_ = &InternTag("Untagged");
  int layer_ = 0;
  uint32_t storeIndex_ = 0;  // position in the engine's object store
  uint32_t componentVersion_ = 0;
  static inline uint64_t componentChanges_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroying_ = false;
};

// Deep copy of an object tree: components are copied through their Clone() hooks, or field by
// field when their type declares serialized fields (those with neither are skipped with a
// warning); references in declared fields that point into the original tree are re-pointed to
// the copy. Active flags and local values are kept. The copy's root is
// named "<name>(Clone)". Without a parent it is a scene root at the original's world placement;
// with one it takes the original's local values under that parent (or keeps its world placement
// when instantiateInWorldSpace). Awake / OnEnable run once the whole copy is built.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr,
                        bool instantiateInWorldSpace = false);
// Copies the component's object and returns the matching component of the copy.
template <class T>
T* Instantiate(const T* original, Transform* parent = nullptr,
               bool instantiateInWorldSpace = false);

}  // namespace engine

#include "platform/engine/core/transform.h"

namespace engine {

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
  if constexpr (std::is_same_v<T, RectTransform>) {
    return EnsureRectTransform();
  } else {
    static_assert(!std::is_same_v<T, Transform>, "every object already has a Transform");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    return Attach(std::move(component)) ? raw : nullptr;
  }
}

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_) {
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : components_) {
    if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
  }
  return out;
}

template <class T>
void GameObject::CollectInChildren(bool includeInactive, std::vector<T*>* all, T** first) const {
  // Pre-order with an explicit stack: hierarchies may be deeper than recursion allows.
  std::vector<const GameObject*> pending{this};
  while (!pending.empty()) {
    const GameObject* g = pending.back();
    pending.pop_back();
    if (!includeInactive && !g->activeInHierarchy_) continue;
    for (const auto& c : g->components_) {
      auto* t = dynamic_cast<T*>(c.get());
      if (!t || c->IsDestroyed()) continue;
      if (first) {
        *first = t;
        return;
      }
      all->push_back(t);
    }
    for (int i = g->transform_->childCount() - 1; i >= 0; --i)
      pending.push_back(g->transform_->GetChild(i)->gameObject());
  }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  T* found = nullptr;
  CollectInChildren<T>(includeInactive, nullptr, &found);
  return found;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  CollectInChildren<T>(includeInactive, &out, nullptr);
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (Transform* t = transform_; t; t = t->parent()) {
    if (T* c = t->gameObject()->GetComponent<T>()) return c;
  }
  return nullptr;
}

template <class T>
T* Component::GetComponent() const {
  return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

template <class T>
T* Instantiate(const T* original, Transform* parent, bool instantiateInWorldSpace) {
  static_assert(std::is_base_of_v<Component, T>);
  if (!original || !original->gameObject()) return nullptr;
  const auto& src = original->gameObject()->components();
  size_t index = 0;
  for (size_t i = 0; i < src.size(); ++i) {
    if (src[i].get() == original) index = i;
  }
  GameObject* copy = Instantiate(original->gameObject(), parent, instantiateInWorldSpace);
  if (!copy) return nullptr;
  // Skipped components shift positions, so match by type among the survivors.
  size_t sameBefore = 0;
  const std::type_info& wanted = typeid(*original);
  for (size_t i = 0; i < index; ++i) {
    const auto& candidate = *src[i];
    if (typeid(candidate) == wanted) ++sameBefore;
  }
  for (const auto& c : copy->components()) {
    const auto& candidate = *c;
    if (typeid(candidate) == wanted && sameBefore-- == 0) return static_cast<T*>(c.get());
  }
  return nullptr;
}

}  // namespace engine

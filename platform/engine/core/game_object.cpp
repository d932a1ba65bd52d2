/*
 * Creates, finds, activates, copies and destroys the objects of the scene hierarchy, and runs the
 * Awake and OnDestroy of the behaviours on them. The engine owns the objects, each object owns its
 * components, and slot 0 of the component list holds the transform that links it to its parent and
 * children. Activity changes pass from RefreshHierarchyActive, which settles the flags of a whole
 * subtree, to NotifyComponents, which makes the callbacks. Copying builds an inactive, unlinked
 * tree, places it, redirects its inner references and then activates it through that same path.
 * Callbacks can change the hierarchy at any point, so loops that make them walk lists of handles
 * and resolve each one again.
 */
#include "platform/engine/core/game_object.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/engine/base/log.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/core/scene.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/core/transform.h"

namespace engine {

static void RepointReferences(const std::vector<std::pair<ObjectHandle, ObjectHandle>>& copies);

GameObject::GameObject(PassKey, std::string name) : name_(std::move(name)) {}

// Equal tags give the same stored string. The set only grows, so the returned reference stays good
// until the process tears down its statics.
const std::string& GameObject::InternTag(std::string tag) {
  static std::unordered_set<std::string> tags;  // nodes: the strings never move
  return *tags.insert(std::move(tag)).first;
}

// Popping from the back leaves slot 0, the transform, for last.
GameObject::~GameObject() {
  // Components go before the transform they may still look at.
  while (!components_.empty()) components_.pop_back();
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
  return CreateWith(std::move(name), parent, false);
}

GameObject* GameObject::CreateUI(std::string name, Transform* parent) {
  return CreateWith(std::move(name), parent, true);
}

// The object starts as an active root of the active scene, and only then is it parented, so
// SetParent works on one that is already fully linked. A null or destroyed parent leaves it a
// root. Without an engine there is nowhere to store the object, and the result is null.
GameObject* GameObject::CreateWith(std::string name, Transform* parent, bool ui) {
  Engine* e = Engine::Current();
  if (!e) {
    Log::Error("GameObject '" + name + "' cannot be created without a running engine");
    return nullptr;
  }
  GameObject* go = e->Store(std::make_unique<GameObject>(PassKey{}, std::move(name)));
  std::unique_ptr<Transform> t =
      ui ? std::unique_ptr<Transform>(new RectTransform()) : std::make_unique<Transform>();
  t->gameObject_ = go;
  go->transform_ = t.get();
  go->components_.push_back(std::move(t));
  go->scene_ = e->activeScene();
  go->scene_->roots_.push_back(go->transform_);
  go->activeInHierarchy_ = true;
  if (parent && !parent->IsDestroyed()) go->transform_->SetParent(parent, false);
  return go;
}

// Changes the object's own flag, which need not change its effective state: under an inactive
// parent, activeInHierarchy_ stays false and no callback runs until the parent becomes active.
void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  RefreshHierarchyActive();
}

void GameObject::CollectSubtree(std::vector<GameObject*>& out) const {
  // An explicit stack: a hierarchy may be deeper than the C stack allows recursion.
  std::vector<const GameObject*> pending{this};
  while (!pending.empty()) {
    const GameObject* g = pending.back();
    pending.pop_back();
    out.push_back(const_cast<GameObject*>(g));
    const auto& children = g->transform_->children_.items();
    // Children go on in reverse so that the first one is popped next. For A with children B and C,
    // and D under B, the result is A, B, D, C.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      pending.push_back((*it)->gameObject());
  }
}

// Works in two passes: the flags of the whole subtree are settled before the first callback, so an
// Awake that looks at a child or sibling in it sees the new state.
void GameObject::RefreshHierarchyActive() {
  std::vector<GameObject*> subtree;
  CollectSubtree(subtree);
  std::vector<ObjectHandle> changed;
  for (GameObject* g : subtree) {  // parents come before their children
    Transform* p = g->transform_->parent_;
    // The parent's flag is already up to date here because parents come first. Switching off the
    // top object thus gives false for a child whose own flag is true, and then for that child's
    // children.
    bool want = g->activeSelf_ && (!p || p->gameObject()->activeInHierarchy_);
    if (want == g->activeInHierarchy_) continue;
    g->activeInHierarchy_ = want;
    changed.push_back(g->handle());
  }
  // Callbacks may rearrange or destroy objects; re-resolve each one.
  for (ObjectHandle h : changed) {
    if (auto* g = Object::ResolveAs<GameObject>(h)) g->NotifyComponents();
  }
}

void GameObject::NotifyComponents() {
  Engine* e = Engine::Current();
  // Handles are gathered first because a callback may add components, which can reallocate
  // components_ during a direct loop.
  std::vector<ObjectHandle> behaviours;
  for (const auto& c : components_) {
    if (dynamic_cast<Behaviour*>(c.get())) behaviours.push_back(c->handle());
  }
  for (ObjectHandle h : behaviours) {
    auto* b = Object::ResolveAs<Behaviour>(h);
    // An earlier callback may have destroyed this behaviour.
    if (!b || b->gameObject() != this) continue;
    if (activeInHierarchy_ && !b->awoken_ && !b->destroying_ && e) {
      // Set before the call, so an Awake that switches its object off and on again does not run a
      // second time.
      b->awoken_ = true;
      e->Invoke(b, "Awake", [b] { b->Awake(); });
    }
    b->RefreshEnabledState();
    // The flag is read again here rather than remembered, since Awake or the enabling step may
    // have changed it.
    if (!activeInHierarchy_) b->StopAllCoroutines();
  }
}

// Takes ownership even when it fails: a refused component is destroyed on return and the result is
// null. Transforms are refused because slot 0 must stay the object's only one; EnsureRectTransform
// is the way to exchange it.
Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  if (dynamic_cast<Transform*>(component.get())) {
    Log::Error("AddComponent: '" + name() + "' already has a Transform");
    return nullptr;
  }
  Component* raw = component.get();
  return Attach(std::move(component)) ? raw : nullptr;
}

// The component is given its owner and put in the list before OnAttach and Awake, so both can
// already reach the object and its other components. On an inactive object Awake is left to
// NotifyComponents, which runs it upon activation.
bool GameObject::Attach(std::unique_ptr<Component> component) {
  if (destroying_ || IsDestroyed()) {
    Log::Error("AddComponent " + std::string(component->TypeName()) + " on destroyed object '" +
               name() + "'");
    return false;
  }
  Component* raw = component.get();
  raw->gameObject_ = this;
  components_.push_back(std::move(component));
  ++componentVersion_;
  ++componentChanges_;
  raw->OnAttach();
  auto* b = dynamic_cast<Behaviour*>(raw);
  if (b && activeInHierarchy_) {
    Engine* e = Engine::Current();
    b->awoken_ = true;
    if (e) e->Invoke(b, "Awake", [b] { b->Awake(); });
    b->RefreshEnabledState();
  }
  return true;
}

// Exchanges a plain transform for a RectTransform in slot 0, keeping the rule that the transform
// comes first. Pointers to the old transform must be fetched again afterwards, as it is marked
// destroyed. Returns the existing one if it already fits, and null on an object being destroyed.
RectTransform* GameObject::EnsureRectTransform() {
  if (auto* rt = dynamic_cast<RectTransform*>(transform_)) return rt;
  if (destroying_ || IsDestroyed()) return nullptr;
  auto rt = std::unique_ptr<RectTransform>(new RectTransform());
  RectTransform* raw = rt.get();
  rt->gameObject_ = this;
  rt->TakePlaceOf(*transform_);
  std::unique_ptr<Component> old = std::move(components_[0]);
  components_[0] = std::move(rt);
  ++componentVersion_;
  ++componentChanges_;
  transform_ = raw;
  old->MarkDestroyed();
  old->gameObject_ = nullptr;
  // The engine may hold the old transform until the end of the frame, since a callback further up
  // the stack may still be using it.
  if (Engine* e = Engine::Current()) e->Bury(std::move(old));
  return raw;
}

// Compares the exact type name and returns the first live match in the order of the list.
Component* GameObject::GetComponent(std::string_view typeName) const {
  for (const auto& c : components_) {
    if (c->TypeName() == typeName && !c->IsDestroyed()) return c.get();
  }
  return nullptr;
}

// A plain name is looked up through the active objects of all scenes, parents before children. A
// path such as "A/B/C" is split into "A", which must be a root's name, and "B/C", which is
// resolved below that root. Inactive objects are never returned.
GameObject* GameObject::Find(std::string_view name) {
  Engine* e = Engine::Current();
  if (!e) return nullptr;
  std::string_view first = name, rest;
  if (size_t slash = name.find('/'); slash != std::string_view::npos) {
    first = name.substr(0, slash);
    rest = name.substr(slash + 1);
    if (first.empty()) return Find(rest);  // "/Root/child": from a root, same as without '/'
  }
  for (const auto& scene : e->scenes()) {
    for (Transform* root : scene->roots_) {
      GameObject* g = root->gameObject();
      if (!g->activeInHierarchy_) continue;
      // The second test catches a trailing slash: "A/" leaves rest empty but still counts as a
      // path, so it matches roots alone.
      if (!rest.empty() || name.find('/') != std::string_view::npos) {
        if (g->name() != first) continue;
        Transform* t = rest.empty() ? root : root->Find(rest);
        if (t && t->gameObject()->activeInHierarchy_) return t->gameObject();
        // Several roots may share the name, so a failed path goes on to the next root.
        continue;
      }
      std::vector<GameObject*> subtree;
      g->CollectSubtree(subtree);
      for (GameObject* s : subtree) {
        if (s->activeInHierarchy_ && s->name() == name) return s;
      }
    }
  }
  return nullptr;
}

// Runs in stages: mark the subtree, disable its behaviours, call OnDestroy, unlink the top, then
// mark and release what hangs below it. The objects stay linked and resolvable during the
// callbacks.
void GameObject::DestroyImmediateImpl() {
  if (destroying_) return;
  Engine* e = Engine::Current();
  std::vector<GameObject*> subtree;
  CollectSubtree(subtree);
  std::vector<ObjectHandle> handles;
  for (GameObject* g : subtree) {
    // Marking the whole subtree before any callback makes a nested destroy of one of these objects
    // return at once, and makes Attach refuse new components on them.
    g->destroying_ = true;
    handles.push_back(g->handle());
  }
  // One list reused for every object: a leaf without behaviours allocates nothing.
  std::vector<ObjectHandle> behaviours;
  // The returned list is overwritten by the next call, so each loop must finish one object before
  // asking for another.
  auto behavioursOf = [&behaviours](GameObject* g) -> const std::vector<ObjectHandle>& {
    behaviours.clear();
    for (const auto& c : g->components_) {
      if (dynamic_cast<Behaviour*>(c.get())) behaviours.push_back(c->handle());
    }
    return behaviours;
  };
  // Every OnDisable first, then every OnDestroy, parents before children.
  for (ObjectHandle h : handles) {
    auto* g = Object::ResolveAs<GameObject>(h);
    if (!g) continue;
    for (ObjectHandle bh : behavioursOf(g)) {
      auto* b = Object::ResolveAs<Behaviour>(bh);
      if (!b) continue;
      b->destroying_ = true;
      b->RefreshEnabledState();
      b->StopAllCoroutines();
    }
  }
  for (ObjectHandle h : handles) {
    auto* g = Object::ResolveAs<GameObject>(h);
    if (!g) continue;
    for (ObjectHandle bh : behavioursOf(g)) {
      auto* b = Object::ResolveAs<Behaviour>(bh);
      // A behaviour that was never awoken, because its object was never active, gets no OnDestroy.
      if (b && b->awoken_ && e) e->Invoke(b, "OnDestroy", [b] { b->OnDestroy(); });
    }
  }
  // Unlink, then free what is below now (callbacks may have added children).
  transform_->siblings().Remove(transform_);
  transform_->parent_ = nullptr;
  Transform::NoteChange();
  subtree.clear();
  CollectSubtree(subtree);
  for (GameObject* g : subtree) {
    g->activeInHierarchy_ = false;
    for (const auto& c : g->components_) {
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
        b->StopAllCoroutines();  // routines started by OnDestroy callbacks
        // The engine's lists hold plain pointers to behaviours, so these must be gone before the
        // object is released.
        if (e) e->UnregisterBehaviour(b);
      }
      c->MarkDestroyed();
    }
    g->MarkDestroyed();
  }
  if (e) {
    // Releasing waits for a pass of its own, after the whole subtree has been marked and
    // unregistered.
    for (GameObject* g : subtree) e->Release(g);
  }
}

// --- Instantiate ---

GameObject* Instantiate(const GameObject* original, Transform* parent,
                        bool instantiateInWorldSpace) {
  return GameObject::InstantiateImpl(original, parent, instantiateInWorldSpace);
}

// The order matters: clone, link, set the scene, place, redirect references, activate. Awake runs
// in the last step, so it finds the copy in its final place with its references already pointing
// inside the copy.
GameObject* GameObject::InstantiateImpl(const GameObject* original, Transform* parent,
                                        bool instantiateInWorldSpace) {
  Engine* e = Engine::Current();
  if (!original || original->IsDestroyed() || !e) return nullptr;
  // A parent on its way out counts as no parent, and the copy becomes a root of the active scene.
  if (parent && (parent->IsDestroyed() || parent->gameObject()->isDestroying())) parent = nullptr;
  std::vector<std::pair<ObjectHandle, ObjectHandle>> copies;
  GameObject* root = CloneTree(original, e, nullptr, copies);
  root->set_name(original->name() + "(Clone)");
  Transform* t = root->transform();
  Transform* src = original->transform();
  if (parent) {
    t->parent_ = parent;
    parent->children_.push_back(t);
    Transform::NoteChange();
    root->scene_ = parent->gameObject()->scene();
  } else {
    root->scene_ = e->activeScene();
    root->scene_->roots_.push_back(t);
  }
  std::vector<GameObject*> subtree;
  root->CollectSubtree(subtree);
  // CloneObject leaves scene_ unset, so the whole copy receives it here.
  for (GameObject* g : subtree) g->scene_ = root->scene_;
  // The copied transform carries values relative to the source's parent. With a source at local x
  // 1 under an unrotated, unscaled parent at x 10, the world position is 11; a copy made as a root
  // would land at 1 without this step.
  if ((parent && instantiateInWorldSpace) || (!parent && src->parent())) {
    t->SetPositionAndRotation(src->position(), src->rotation());
  }
  RepointReferences(copies);
  root->RefreshHierarchyActive();
  return root;
}

namespace {

struct HandleHash {
  size_t operator()(ObjectHandle h) const {
    // Slot and generation fill separate halves of the key: slot 3 with generation 2 gives
    // 0x0000000300000002.
    return std::hash<uint64_t>()((static_cast<uint64_t>(h.slot) << 32) | h.generation);
  }
};

// A handle that is not in the map comes back unchanged, so references to objects outside the
// copied tree are shared with the original.
ObjectHandle Mapped(const std::unordered_map<ObjectHandle, ObjectHandle, HandleHash>& map,
                    ObjectHandle h) {
  auto it = map.find(h);
  return it == map.end() ? h : it->second;
}

}  // namespace

// Declared fields of the copied components that point into the original tree now point into
// the copy.
static void RepointReferences(const std::vector<std::pair<ObjectHandle, ObjectHandle>>& copies) {
  std::unordered_map<ObjectHandle, ObjectHandle, HandleHash> map(copies.begin(), copies.end());
  for (const auto& [from, to] : copies) {
    auto* c = Object::ResolveAs<Component>(to);
    // The pairs also include the game objects themselves, which are not components and are skipped
    // here.
    if (!c) continue;
    const ComponentTypeInfo* info = SerializedTypes::Find(c->TypeName());
    if (!info) continue;
    for (const FieldInfo& f : info->fields) {
      if (f.kind == FieldKind::ObjectRef) {
        const auto h = std::get<ObjectHandle>(f.get(*c));
        const ObjectHandle m = Mapped(map, h);
        // The setter is called only when the handle really changed.
        if (!(m == h)) f.set(*c, m);
      } else if (f.kind == FieldKind::ObjectRefList) {
        auto list = std::get<std::vector<ObjectHandle>>(f.get(*c));
        bool changed = false;
        for (auto& h : list) {
          const ObjectHandle m = Mapped(map, h);
          changed = changed || !(m == h);
          h = m;
        }
        if (changed) f.set(*c, list);
      } else if (f.kind == FieldKind::CallList) {
        auto calls = std::get<PersistentCallList>(f.get(*c));
        bool changed = false;
        for (auto& call : calls) {
          for (ObjectHandle* h : {&call.target, &call.argument.objectValue}) {
            const ObjectHandle m = Mapped(map, *h);
            changed = changed || !(m == *h);
            *h = m;
          }
        }
        if (changed) f.set(*c, calls);
      } else if (f.kind == FieldKind::RecordList) {
        const auto records = std::get<std::shared_ptr<const FieldRecords>>(f.get(*c));
        if (!records) continue;
        // The records are shared and const, so the handles are changed in a private copy, which
        // replaces the field's value only if one of them was mapped.
        FieldRecords copy = *records;
        bool changed = false;
        for (auto& r : copy) {
          for (auto& [name, v] : r.values) {
            if (auto* h = std::get_if<ObjectHandle>(&v)) {
              const ObjectHandle m = Mapped(map, *h);
              changed = changed || !(m == *h);
              *h = m;
            }
          }
        }
        if (changed) f.set(*c, std::make_shared<const FieldRecords>(std::move(copy)));
      }
    }
  }
}

GameObject* GameObject::CloneTree(const GameObject* src, Engine* e, Transform* parentCopy,
                                  std::vector<std::pair<ObjectHandle, ObjectHandle>>& copies) {
  // Pre-order with an explicit stack, so copies are made in the order a recursive walk would
  // make them, at any depth.
  GameObject* root = nullptr;
  // Each entry pairs a source object with the transform its copy goes under. Children are pushed
  // after their parent has been copied, so that transform exists by then.
  std::vector<std::pair<const GameObject*, Transform*>> pending{{src, parentCopy}};
  while (!pending.empty()) {
    const auto [from, copyParent] = pending.back();
    pending.pop_back();
    GameObject* go = CloneObject(from, e, copyParent, copies);
    if (!root) root = go;
    const auto& children = from->transform_->children_.items();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      pending.emplace_back((*it)->gameObject(), go->transform_);
  }
  return root;
}

// Copies one object without its children and adds an old-to-new pair for the object, its transform
// and each component copied, which RepointReferences needs later.
GameObject* GameObject::CloneObject(const GameObject* src, Engine* e, Transform* parentCopy,
                                    std::vector<std::pair<ObjectHandle, ObjectHandle>>& copies) {
  GameObject* go = e->Store(std::make_unique<GameObject>(PassKey{}, src->name()));
  go->activeSelf_ = src->activeSelf_;
  go->tag_ = src->tag_;
  go->layer_ = src->layer_;
  go->activeInHierarchy_ = false;  // no life-cycle calls until the whole copy is in place
  std::unique_ptr<Component> t = src->transform_->Clone();
  auto* tr = static_cast<Transform*>(t.get());
  tr->gameObject_ = go;
  go->transform_ = tr;
  go->components_.push_back(std::move(t));
  copies.emplace_back(src->handle(), go->handle());
  copies.emplace_back(src->transform_->handle(), tr->handle());
  if (parentCopy) {
    tr->parent_ = parentCopy;
    parentCopy->children_.push_back(tr);
    Transform::NoteChange();
  }
  // Starts at 1 because slot 0, the transform, was cloned above.
  for (size_t i = 1; i < src->components_.size(); ++i) {
    const Component* c = src->components_[i].get();
    if (c->IsDestroyed()) continue;
    std::unique_ptr<Component> copy = c->Clone();
    // A null Clone means the type cannot copy itself; a registered type is then added afresh and
    // its declared fields are carried over one by one.
    if (!copy) {
      if (const ComponentTypeInfo* info = SerializedTypes::Find(c->TypeName()); info && info->add) {
        // The object is not active yet, so adding runs no life-cycle call.
        if (Component* added = info->add(*go)) {
          for (const FieldInfo& f : info->fields) f.set(*added, f.get(*c));
          if (auto* b = dynamic_cast<Behaviour*>(added)) {
            // The cast relies on info having been found under the source's own type name, so both
            // components are of the same type.
            b->enabled_ = static_cast<const Behaviour*>(c)->enabled();
          }
          copies.emplace_back(c->handle(), added->handle());
          continue;
        }
      }
      // No pair is recorded for a component left out, so a reference to it from within the copy
      // keeps pointing at the original's.
      Log::Warning("Instantiate: " + std::string(c->TypeName()) + " on '" + src->name() +
                   "' cannot be copied and is left out");
      continue;
    }
    Component* raw = copy.get();
    raw->gameObject_ = go;
    go->components_.push_back(std::move(copy));
    // Awake is not called here, unlike in Attach; it follows once InstantiateImpl activates the
    // finished tree.
    raw->OnAttach();
    copies.emplace_back(c->handle(), raw->handle());
  }
  return go;
}

}  // namespace engine

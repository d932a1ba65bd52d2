// Scene objects built from scene data: the objects first (roots inactive until the whole tree
// is there), then every component's fields with references made handles of what was built.
// BuildSceneData and Instantiate; the reader is scene_data.cpp.
#include <unordered_map>
#include <vector>

#include "platform/engine/assets/scene_data.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/persistent_call.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/core/transform.h"

namespace engine {
namespace {

// State for one build, used in two passes: Make creates the objects and fills byId and pending,
// then SetFields writes the fields. A reference may point to an object that comes later in the
// data, so no field can be set until Make has run for every root.
struct Builder {
  std::unordered_map<int64_t, Object*> byId;
  struct Pending {
    engine::Component* component;
    // Points into the caller's SceneData, which must stay alive and unmodified until SetFields has
    // run.
    const SceneComponentData* data;
  };
  std::vector<Pending> pending;

  // Builds one object, then its components, then its children by recursion. When creation fails
  // the whole subtree is left out, and references to ids inside it resolve to empty handles.
  GameObject* Make(const SceneObjectData& d, Transform* parent, bool root) {
    GameObject* go = d.transform.rect ? GameObject::CreateUI(d.name, parent)
                                      : GameObject::Create(d.name, parent);
    if (!go) return nullptr;
    // Roots wait inactive until the whole tree is built, so no behaviour wakes early.
    if (root)
      go->SetActive(false);
    else
      go->SetActive(d.active);
    // A new object already has the defaults; instantiating many copies pays only for the rest.
    if (d.layer != 0) go->set_layer(d.layer);
    if (d.tag != "Untagged") go->set_tag(d.tag);
    engine::Transform* t = go->transform();
    if (d.transform.rect) {
      auto* rt = static_cast<RectTransform*>(t);
      rt->set_anchorMin(d.transform.anchorMin);
      rt->set_anchorMax(d.transform.anchorMax);
      rt->set_pivot(d.transform.pivot);
      rt->set_sizeDelta(d.transform.sizeDelta);
      rt->set_anchoredPosition(d.transform.anchoredPosition);
      if (d.transform.localPosition.z != 0) {
        // The x and y read back here already follow from anchoredPosition, so only z is replaced.
        Vector3 p = rt->localPosition();
        p.z = d.transform.localPosition.z;
        rt->set_localPosition(p);
      }
    } else {
      t->set_localPosition(d.transform.localPosition);
    }
    const Quaternion& q = d.transform.localRotation;
    if (q.x != 0 || q.y != 0 || q.z != 0 || q.w != 1) t->set_localRotation(q);
    const Vector3& sc = d.transform.localScale;
    if (sc.x != 1 || sc.y != 1 || sc.z != 1) t->set_localScale(sc);
    // Id 0 means "no id" and is never recorded. If an id occurs twice, the later entry wins.
    if (d.id) byId[d.id] = go;
    for (const auto& c : d.components) {
      engine::Component* comp = c.type->add(*go);
      if (!comp) continue;
      if (!c.enabled) {
        if (auto* b = dynamic_cast<Behaviour*>(comp)) b->set_enabled(false);
      }
      if (c.id) byId[c.id] = comp;
      pending.push_back({comp, &c});
    }
    for (const auto& child : d.children) Make(child, t, false);
    return go;
  }

  // Turns a file id into a handle, empty for 0 or an unknown id. If the id names a GameObject but
  // the field wants a Transform or RectTransform, the object's transform is given instead.
  ObjectHandle Target(int64_t id, const FieldInfo& f) const {
    if (id == 0) return {};
    auto it = byId.find(id);
    if (it == byId.end()) return {};
    Object* o = it->second;
    if (auto* go = dynamic_cast<GameObject*>(o);
        go && (f.targetType == "Transform" || f.targetType == "RectTransform"))
      return go->transform()->handle();
    return o->handle();
  }

  // Like Target but without the field's type: the handle is for exactly the object that has the
  // id. Persistent calls use it, since their targets can be of any kind.
  ObjectHandle Any(int64_t id) const {
    auto it = id ? byId.find(id) : byId.end();
    return it == byId.end() ? ObjectHandle{} : it->second->handle();
  }

  // A field's value with its references made handles of the built objects.
  FieldValue Resolved(const SceneFieldData& fd) const {
    switch (fd.field->kind) {
      case FieldKind::ObjectRef:
        return Target(fd.refs[0], *fd.field);
      case FieldKind::ObjectRefList: {
        std::vector<ObjectHandle> handles;
        for (int64_t id : fd.refs) handles.push_back(Target(id, *fd.field));
        return handles;
      }
      case FieldKind::RecordList: {
        auto records = std::make_shared<FieldRecords>();
        for (const auto& r : fd.records) {
          FieldRecord& out = records->emplace_back();
          // Recurses, so a record list inside a record gets its references resolved too.
          for (const auto& f : r) out.values.emplace_back(f.field->name, Resolved(f));
        }
        return std::shared_ptr<const FieldRecords>(std::move(records));
      }
      default:
        return fd.value;
    }
  }

  void SetFields() {
    for (const auto& p : pending) {
      for (const auto& fd : p.data->fields) {
        if (fd.field->kind == FieldKind::CallList) {
          // Works on a copy: the data is const and can be instantiated again, while the handles
          // filled in below belong to this build alone.
          PersistentCallList calls = std::get<PersistentCallList>(fd.value);
          for (size_t i = 0; i < calls.size(); ++i) {
            // refs holds two ids per call, the target and then the object argument: call 0 uses
            // refs[0] and refs[1], call 1 uses refs[2] and refs[3].
            calls[i].target = Any(fd.refs[2 * i]);
            if (fd.refs[2 * i + 1]) calls[i].argument.objectValue = Any(fd.refs[2 * i + 1]);
            // The method is looked up by the target's runtime type name, so this has to follow the
            // target assignment. With no live target, resolved keeps the value from the data.
            if (Object* t = Object::Resolve(calls[i].target))
              calls[i].resolved =
                  InvokableMethods::Find(t->TypeName(), calls[i].method, calls[i].argument.kind);
          }
          fd.field->set(*p.component, calls);
        } else if (fd.field->kind == FieldKind::RecordList) {
          fd.field->set(*p.component, Resolved(fd));
        } else if (fd.field->kind == FieldKind::ObjectRef) {
          fd.field->set(*p.component, Target(fd.refs[0], *fd.field));
        } else if (fd.field->kind == FieldKind::ObjectRefList) {
          std::vector<ObjectHandle> handles;
          for (int64_t id : fd.refs) handles.push_back(Target(id, *fd.field));
          fd.field->set(*p.component, handles);
        } else {
          fd.field->set(*p.component, fd.value);
        }
      }
    }
  }
};

}  // namespace

std::vector<GameObject*> BuildSceneData(const SceneData& data, const SceneBuildOptions& options) {
  Builder b;
  std::vector<GameObject*> roots;
  for (const auto& d : data.roots) {
    GameObject* go = b.Make(d, options.parent, true);
    if (go) roots.push_back(go);
  }
  // Runs after the loop over all roots, so references from one root to another resolve as well.
  b.SetFields();
  for (size_t i = 0; i < roots.size(); ++i) {
    Transform* t = roots[i]->transform();
    if (options.parent && options.worldPositionStays) {
      // The file's values are world values: re-express them under the parent.
      const Vector3 p = t->localPosition();
      const Quaternion q = t->localRotation();
      t->SetPositionAndRotation(p, q);
    }
    // Only the first root is placed, and this overrides the position and rotation set just above.
    if (i == 0 && options.placeRoot) t->SetPositionAndRotation(options.position, options.rotation);
  }
  // A separate loop, so every root has its fields and final placement before the first one is
  // activated.
  for (size_t i = 0; i < roots.size(); ++i) {
    if (Object::Resolve(roots[i]->handle())) roots[i]->SetActive(data.roots[i].active);
  }
  return roots;
}

GameObject* Instantiate(const Prefab& prefab, Transform* parent, bool worldPositionStays) {
  if (prefab.IsDestroyed() || prefab.data().roots.empty()) return nullptr;
  SceneBuildOptions o;
  o.parent = parent;
  o.worldPositionStays = worldPositionStays;
  auto roots = BuildSceneData(prefab.data(), o);
  if (roots.empty()) return nullptr;
  // The rename follows the build, so code that runs during activation still sees the name from the
  // data. A prefab named "Enemy" gives "Enemy(Clone)".
  roots[0]->set_name(prefab.name() + "(Clone)");
  return roots[0];
}

GameObject* Instantiate(const Prefab& prefab, Vector3 position, Quaternion rotation,
                        Transform* parent) {
  if (prefab.IsDestroyed() || prefab.data().roots.empty()) return nullptr;
  SceneBuildOptions o;
  o.parent = parent;
  // The position and rotation are applied as world values, even when a parent is given.
  o.placeRoot = true;
  o.position = position;
  o.rotation = rotation;
  auto roots = BuildSceneData(prefab.data(), o);
  if (roots.empty()) return nullptr;
  roots[0]->set_name(prefab.name() + "(Clone)");
  return roots[0];
}

}  // namespace engine

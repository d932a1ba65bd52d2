// Position, rotation and scale of a scene object, and its place in the hierarchy.
//
// Local values are stored; world values are computed through the parents on demand, so there
// is no cached state to go stale. Children are ordered (sibling index); roots are ordered by
// their scene.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/base/math.h"
#include "platform/engine/core/component.h"

namespace engine {

enum class Space { World, Self };

class Transform;

// The children of a transform, or the roots of a scene, in sibling order. Each member knows its
// slot, so removal is O(1): the slot becomes a hole. Holes are squeezed out (slots renumbered)
// before the next read that needs order or indices, or once they outnumber the members, so
// tearing down N objects costs O(N) however they are removed. Most transforms have no children:
// the storage is made with the first member.
class TransformList {
 public:
  using const_iterator = std::vector<Transform*>::const_iterator;
  size_t size() const { return items_ ? items_->size() - holes_ : 0; }
  bool empty() const { return size() == 0; }
  void push_back(Transform* t);
  void Remove(Transform* t);                // t must be a member
  void Insert(size_t index, Transform* t);  // index clamped to size()
  void Replace(Transform* member, Transform* with);
  int IndexOf(const Transform* t) const;  // -1 when not a member
  Transform* back() const { return items().back(); }
  Transform* operator[](size_t i) const { return items()[i]; }
  const std::vector<Transform*>& items() const {
    Compact();
    return items_ ? *items_ : None();
  }
  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  void clear() {
    items_.reset();
    holes_ = 0;
  }

 private:
  static const std::vector<Transform*>& None();
  std::vector<Transform*>& Storage();
  void Compact() const {
    if (holes_ != 0) Squeeze();
  }
  void Squeeze() const;
  void TrimTail();
  mutable std::unique_ptr<std::vector<Transform*>> items_;
  mutable uint32_t holes_ = 0;
};

class Transform : public Component {
 public:
  Transform() = default;
  ~Transform() override;
  std::string_view TypeName() const override { return "Transform"; }

  // --- hierarchy ---
  Transform* parent() const { return parent_; }
  void set_parent(Transform* parent) { SetParent(parent, true); }
  // Null parent moves the object to its scene's root. With worldPositionStays the world
  // position, rotation and scale are kept; otherwise the local values are. Refuses (logs) to
  // parent an object under itself or its descendants.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* root() const;
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;  // null when out of range
  const std::vector<Transform*>& children() const { return children_.items(); }
  // Direct child by name, or descendant by a path of names ("a/b/c"); inactive ones too.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* ancestor) const;  // true for itself too
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);  // clamped into range
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  void DetachChildren();

  // --- local values ---
  virtual Vector3 localPosition() const { return localPosition_; }
  virtual void set_localPosition(Vector3 p) {
    localPosition_ = p;
    NoteChange();
  }
  Quaternion localRotation() const { return localRotation_; }
  void set_localRotation(Quaternion q) {
    localRotation_ = Quaternion::Normalize(q);
    NoteChange();
  }
  Vector3 localScale() const { return localScale_; }
  void set_localScale(Vector3 s) {
    localScale_ = s;
    NoteChange();
  }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void set_localEulerAngles(Vector3 e) {
    localRotation_ = Quaternion::Euler(e);
    NoteChange();
  }

  // --- world values ---
  Vector3 position() const;
  void set_position(Vector3 p);
  Quaternion rotation() const;
  void set_rotation(Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void set_eulerAngles(Vector3 e) { set_rotation(Quaternion::Euler(e)); }
  // Product of the scales up the hierarchy; exact without rotated non-uniform parents.
  Vector3 lossyScale() const;
  void SetPositionAndRotation(Vector3 p, Quaternion q);

  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 forward() const { return rotation() * Vector3::forward(); }
  void set_forward(Vector3 f) { set_rotation(Quaternion::LookRotation(f)); }

  glm::mat4 localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const;

  // Points take position, rotation and scale; directions only rotation; vectors rotation and
  // scale.
  Vector3 TransformPoint(Vector3 p) const;
  Vector3 InverseTransformPoint(Vector3 p) const;
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const;
  Vector3 TransformVector(Vector3 v) const;
  Vector3 InverseTransformVector(Vector3 v) const;

  void Translate(Vector3 translation, Space relativeTo = Space::Self);
  void Rotate(Vector3 eulers, Space relativeTo = Space::Self);
  void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::up());

  std::unique_ptr<Component> Clone() const override;

  // Counts the changes of any transform's local values or parent, so a subsystem that mirrors
  // transforms (the physics worlds) can tell at once that none has moved. Main thread only.
  static uint64_t changeCount() { return changes_.load(std::memory_order_relaxed); }

 protected:
  static void NoteChange() {
    changes_.store(changes_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

  Transform(const Transform& other);  // local values only; no place in a hierarchy
  // Copies local values and the hierarchy links of `from` into this transform (type swap).
  void TakePlaceOf(Transform& from);
  // The world matrix of the parent (identity at the root).
  glm::mat4 parentMatrix() const;

  Vector3 localPosition_;
  Quaternion localRotation_;
  Vector3 localScale_ = Vector3::one();

  // A value derived from the hierarchy, valid while no transform has changed since it was made
  // (changeCount()); a copy starts empty, since a copy sits elsewhere in a hierarchy.
  template <class T>
  struct Derived {
    static constexpr uint64_t kNone = ~uint64_t{0};
    mutable uint64_t version = kNone;
    mutable T value{};
    Derived() = default;
    Derived(const Derived&) {}
    Derived& operator=(const Derived&) {
      version = kNone;
      return *this;
    }
    bool Valid() const { return version == changeCount(); }
    const T& Set(const T& v) const {
      value = v;
      version = changeCount();
      return value;
    }
  };

 private:
  friend class GameObject;
  friend class Scene;
  friend class Engine;
  friend class TransformList;
  TransformList& siblings() const;  // parent's children or the scene's roots

  // The world matrix, made on the first read (many objects are never asked): nested UI reads it
  // for every graphic, every frame.
  const Derived<glm::mat4>& world() const;

  Transform* parent_ = nullptr;
  // The slot packs into the list's tail padding.
  [[no_unique_address]] TransformList children_;
  mutable uint32_t slot_ = 0;  // place in the siblings' list, holes included
  mutable std::unique_ptr<Derived<glm::mat4>> world_;
  static inline std::atomic<uint64_t> changes_{0};
};

}  // namespace engine

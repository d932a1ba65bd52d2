// Base of every engine object (scene objects, components, assets).
//
// Each object has an instance id and a handle (slot + generation) in one process-wide table.
// Scripts hold handles, never pointers: once the object is destroyed its slot's generation moves
// on, so every stale handle resolves to nothing. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

struct ObjectHandle {
  uint32_t slot = 0;  // 0 is never a live slot
  uint32_t generation = 0;
  bool IsNull() const { return slot == 0; }
  friend bool operator==(const ObjectHandle&, const ObjectHandle&) = default;
};

class Object;

namespace detail {
// The slot arrays behind Object::Resolve, kept by object.cpp; inline because every script call
// and every tween step resolves a handle. Objects and generations are kept apart, which saves
// a pointer's padding per object.
struct HandleSlots {
  Object* const* objects = nullptr;
  const uint32_t* generations = nullptr;
  size_t size = 0;
  uint64_t releases = 0;  // handles released so far
};
extern HandleSlots gHandleSlots;
}  // namespace detail

class Object {
 public:
  Object();
  explicit Object(std::string name);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Engine type name as scripts see it ("GameObject", "Transform", "TextAsset").
  virtual std::string_view TypeName() const = 0;

  int GetInstanceID() const { return instanceId_; }
  // Virtual so that a component can answer with (and rename) its scene object's name, and a
  // scene object keep its own. Other objects' names are few and read rarely (assets mostly), so
  // they are kept aside rather than in every object: most objects are components.
  virtual const std::string& name() const;
  virtual void set_name(std::string name) { StoreName(std::move(name)); }
  ObjectHandle handle() const { return handle_; }

  // True once the object is gone for scripts: after DestroyImmediate, or at the end of the frame
  // in which Destroy was called. A destroyed object may still be in memory until its owner frees
  // it, but no handle resolves to it any more.
  bool IsDestroyed() const { return destroyed_; }

  // The object for a handle, or nullptr when the handle is stale or null.
  static Object* Resolve(ObjectHandle handle) {
    const detail::HandleSlots& t = detail::gHandleSlots;
    if (handle.slot == 0 || handle.slot >= t.size) return nullptr;
    return t.generations[handle.slot] == handle.generation ? t.objects[handle.slot] : nullptr;
  }
  template <class T>
  static T* ResolveAs(ObjectHandle handle) {
    return dynamic_cast<T*>(Resolve(handle));
  }
  // Counts the handles released (objects destroyed) so far: while it stays the same, every
  // handle that resolved still resolves to the same object.
  static uint64_t releaseCount() { return detail::gHandleSlots.releases; }
  // Number of live objects (tests and leak checks).
  static size_t LiveCount();

  // Destroys the object at the end of the current frame (or after `delay` seconds of scaled
  // time). Without a running engine it is destroyed at once. Null and destroyed objects are
  // ignored.
  static void Destroy(Object* object, float delay = 0.0f);
  // Destroys the object now. Scene objects take their children and components with them.
  static void DestroyImmediate(Object* object);

 protected:
  // Called by the owner when the object is destroyed: releases the handle slot.
  void MarkDestroyed();
  // What DestroyImmediate does for this kind of object. The default only ends the object's
  // script life (its owner still frees it); scene objects and components detach and free.
  virtual void DestroyImmediateImpl() { MarkDestroyed(); }

 private:
  void StoreName(std::string name);

  int instanceId_ = 0;
  ObjectHandle handle_;
  bool destroyed_ = false;
  bool named_ = false;  // a name is kept aside for this object
};

// An asset as scene data, loaders and bundles hand it around: shared by whoever uses it.
using AssetPtr = std::shared_ptr<Object>;

}  // namespace engine

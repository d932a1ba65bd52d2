// A part attached to a scene object. The object owns its components; scripts hold handles.
//
// Instantiate copies a component through its Clone() hook. Components without one are left out
// of the copy with a warning; a component whose state is copyable opts in with
//   std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
#pragma once

#include <memory>
#include <string>

#include "platform/engine/core/object.h"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
 public:
  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;

  // A component shares its scene object's name.
  const std::string& name() const override;
  void set_name(std::string name) override;

  template <class T>
  T* GetComponent() const;  // defined in game_object.h

  // A fresh, unattached copy of this component's state for Instantiate, or nullptr when this
  // type cannot be copied.
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }

 protected:
  Component() = default;
  // Copies make a new object (new id and handle) that is not attached yet.
  Component(const Component& other) : Object(other.Object::name()) {}

  template <class T>
  static std::unique_ptr<Component> CloneByCopy(const T& self) {
    return std::make_unique<T>(self);
  }

  void DestroyImmediateImpl() override;
  // The component is attached to its object (gameObject() is set); before any life-cycle call.
  virtual void OnAttach() {}

 private:
  friend class GameObject;
  GameObject* gameObject_ = nullptr;
};

}  // namespace engine

// A reference to a component that reads as empty once the component is gone.
#pragma once

#include "platform/engine/core/object.h"

namespace AppFramework {

template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(T* p) : handle_(p ? p->handle() : engine::ObjectHandle{}) {}  // NOLINT
  T* get() const { return engine::Object::ResolveAs<T>(handle_); }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return get(); }
  engine::ObjectHandle handle() const { return handle_; }

 private:
  engine::ObjectHandle handle_;
};

}  // namespace AppFramework

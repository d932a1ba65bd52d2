// Plain-object singleton: the instance is made with T's default constructor on first use.
// Not thread-safe; main thread only.
#pragma once

#include <memory>

namespace AppFramework {

template <class T>
class CSharpSingletion {
 public:
  static T& Instance() {
    if (!instance) instance = std::make_unique<T>();
    return *instance;
  }

 protected:
  static inline std::unique_ptr<T> instance;
};

}  // namespace AppFramework

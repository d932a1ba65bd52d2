// Something that completes later (a web request, a bundle load). Frame routines can wait on it;
// the frame loop checks isDone() once per frame, so implementations must make it cheap.
#pragma once

#include <memory>

namespace engine {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool isDone() const = 0;
  virtual float progress() const { return isDone() ? 1.0f : 0.0f; }
};

using AsyncOperationPtr = std::shared_ptr<AsyncOperation>;

}  // namespace engine

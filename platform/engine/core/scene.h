// A scene: an ordered list of root objects. The engine owns the objects' storage; the scene
// decides which roots it holds, and unloading it destroys them with their children.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/core/transform.h"

namespace engine {

class GameObject;

class Scene {
 public:
  explicit Scene(std::string name, int handle) : name_(std::move(name)), handle_(handle) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int handle() const { return handle_; }
  bool isLoaded() const { return loaded_; }
  int rootCount() const { return static_cast<int>(roots_.size()); }
  std::vector<GameObject*> GetRootGameObjects() const;

 private:
  friend class Engine;
  friend class GameObject;
  friend class Transform;

  std::string name_;
  int handle_ = 0;
  bool loaded_ = true;
  TransformList roots_;
};

}  // namespace engine

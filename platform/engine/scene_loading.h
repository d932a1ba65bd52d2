// Loading scenes by name. Until scenes come from scene files, a scene is known by the builder
// registered under its name, which creates the scene's objects. Loading replaces the current
// scenes: a new scene is made active, its builder runs, and every other scene is unloaded
// except the one holding the objects kept with DontDestroyOnLoad.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/async_operation.h"

namespace engine {

class GameObject;

class SceneLoading {
 public:
  static void RegisterBuilder(std::string name, std::function<void()> build);
  static bool HasScene(std::string_view name);
  // Loads now. False (and an error in the log) for an unknown scene.
  static bool LoadScene(std::string_view name);
  // Loads at the start of the next frame; the operation is done from then on. Null (and an
  // error in the log) for an unknown scene.
  static AsyncOperationPtr LoadSceneAsync(std::string_view name);
  // Moves the root object to the scene that loads never unload.
  static void DontDestroyOnLoad(GameObject* object);
};

}  // namespace engine

// Scene loading by name: the project's scenes (Assets/Scenes/<name>.scene, packed among the
// built-in resources as "Scenes/<name>") and the scenes of loaded streamed-scene bundles.
//
// LoadScene builds the scene in the current frame; LoadSceneAsync builds it in a later frame
// (holding at progress 0.9 while allowSceneActivation is false). A Single load unloads every
// other scene except the objects kept with DontDestroyOnLoad. sceneLoaded runs after the new
// scene's objects have woken; sceneUnloaded after a scene's objects are gone. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/base/async_operation.h"

namespace engine {

class GameObject;
class Scene;

enum class LoadSceneMode : int { Single = 0, Additive = 1 };

class SceneOperation : public AsyncOperation {
 public:
  bool isDone() const override { return done_; }
  float progress() const override { return progress_; }
  bool allowSceneActivation = true;

 private:
  friend class SceneManager;
  bool done_ = false;
  float progress_ = 0.0f;
};

class SceneManager {
 public:
  // False (error logged) when no scene of that name exists or its data is refused.
  static bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // What a failed load logs: the places searched and the scenes that do exist there.
  static std::string NotFound(std::string_view name);
  // Null (error logged) when no such scene exists.
  static std::shared_ptr<SceneOperation> LoadSceneAsync(std::string name,
                                                        LoadSceneMode mode = LoadSceneMode::Single);
  // Null when no loaded scene has that name; the unload happens in the next frame.
  static std::shared_ptr<SceneOperation> UnloadSceneAsync(std::string_view name);
  static std::shared_ptr<SceneOperation> UnloadSceneAsync(Scene* scene);

  static Scene* GetActiveScene();
  static bool SetActiveScene(Scene* scene);
  static Scene* GetSceneByName(std::string_view name);
  static int sceneCount();

  // Moves the object's root into the scene that Single loads never unload.
  static void DontDestroyOnLoad(GameObject* object);

  static int AddSceneLoaded(std::function<void(Scene*, LoadSceneMode)> fn);
  static int AddSceneUnloaded(std::function<void(Scene*)> fn);
  // A load that failed (the scene is missing or its data refused), with the message logged.
  static int AddSceneLoadFailed(
      std::function<void(std::string_view name, const std::string& message)> fn);
  static void RemoveListener(int id);

  // The scene data of `name`, and the path it came from.
  static bool FindScene(std::string_view name, std::vector<uint8_t>& bytes, std::string* path);

 private:
  static Scene* Build(std::string_view name, const std::vector<uint8_t>& bytes,
                      const std::string& path, LoadSceneMode mode);
  static void Unload(Scene* scene);
  static void EnsureDriver();
};

}  // namespace engine

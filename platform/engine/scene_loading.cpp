/*
 * Loads scenes by running builder functions registered under their names. A direct load builds at
 * once; an asynchronous one waits in a queue that the EarlyUpdate hook empties through the same
 * LoadScene. Objects moved to the kept scene survive, because a load leaves that scene alone.
 */
#include "platform/engine/scene_loading.h"

#include <map>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/transform.h"

namespace engine {

namespace {

constexpr const char* kKeptScene = "DontDestroyOnLoad";

std::map<std::string, std::function<void()>, std::less<>>& Builders() {
  static std::map<std::string, std::function<void()>, std::less<>> builders;
  return builders;
}

class LoadOperation final : public AsyncOperation {
 public:
  bool isDone() const override { return done; }
  bool done = false;
};

class SceneLoads final : public EngineSubsystem {
 public:
  explicit SceneLoads(Engine& engine) : engine_(&engine) {
    hook_ = engine.AddHook(FramePhase::EarlyUpdate, [this] {
      // Taking the queue first lets a builder request another load safely: the request joins the
      // emptied pending_ and runs at a later EarlyUpdate.
      auto pending = std::move(pending_);
      pending_.clear();
      for (auto& [name, op] : pending) {
        SceneLoading::LoadScene(name);
        op->done = true;
      }
    });
  }
  ~SceneLoads() override { engine_->RemoveHook(hook_); }
  std::vector<std::pair<std::string, std::shared_ptr<LoadOperation>>> pending_;

 private:
  Engine* engine_;
  int hook_ = 0;
};

}  // namespace

void SceneLoading::RegisterBuilder(std::string name, std::function<void()> build) {
  Builders()[std::move(name)] = std::move(build);
}

bool SceneLoading::HasScene(std::string_view name) { return Builders().count(name) > 0; }

bool SceneLoading::LoadScene(std::string_view name) {
  Engine* e = Engine::Current();
  auto it = Builders().find(name);
  if (!e || it == Builders().end()) {
    Log::Error("Scene '" + std::string(name) +
               "' couldn't be loaded because it has not been added to the build settings");
    return false;
  }
  // Collected before the new scene exists, so reloading a scene under the same name unloads the
  // old one and not its replacement.
  std::vector<Scene*> old;
  for (const auto& s : e->scenes())
    if (s->name() != kKeptScene) old.push_back(s.get());
  Scene* scene = e->CreateScene(std::string(name));
  e->SetActiveScene(scene);
  // A copy, because the builder may register its own name again and replace the stored function
  // while it runs.
  const std::function<void()> build = it->second;
  build();
  // Unloading comes last, so the old scenes' objects still exist while the builder runs.
  for (Scene* s : old) e->UnloadScene(s);
  return true;
}

AsyncOperationPtr SceneLoading::LoadSceneAsync(std::string_view name) {
  Engine* e = Engine::Current();
  if (!e || !HasScene(name)) {
    Log::Error("Scene '" + std::string(name) +
               "' couldn't be loaded because it has not been added to the build settings");
    return nullptr;
  }
  auto op = std::make_shared<LoadOperation>();
  e->Subsystem<SceneLoads>().pending_.emplace_back(std::string(name), op);
  return op;
}

void SceneLoading::DontDestroyOnLoad(GameObject* object) {
  Engine* e = Engine::Current();
  if (!e || !object || object->IsDestroyed()) return;
  // The root is moved, so asking to keep a child keeps its whole hierarchy.
  Transform* root = object->transform()->root();
  Scene* kept = e->GetSceneByName(kKeptScene);
  if (!kept) kept = e->CreateScene(kKeptScene);
  e->MoveGameObjectToScene(root->gameObject(), kept);
}

}  // namespace engine

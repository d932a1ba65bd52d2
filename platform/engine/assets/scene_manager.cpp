/*
 * Finds scene data by name, builds it into the current engine and unloads what it replaces. A load
 * looks in bundles, then the project folder, then the built-in resources, and ends in one build
 * path, reached directly or through a queue drained by a per-frame hook. Queue, listeners and id
 * counter share one state object that has no lock. Callbacks may load, unload or unsubscribe, so
 * listener lists are copied before the walk and scenes are looked up again by handle.
 */
#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/base/profiler.h"

#include <algorithm>
#include <filesystem>

#include "platform/engine/assets/asset_bundle.h"
#include "platform/engine/assets/asset_types.h"
#include "platform/engine/assets/resources.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/scene.h"
#include "platform/engine/device/profile.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKeptSceneName = "DontDestroyOnLoad";

struct Listener {
  int id;
  std::function<void(Scene*, LoadSceneMode)> loaded;
  std::function<void(Scene*)> unloaded;
  std::function<void(std::string_view, const std::string&)> failed;
};

// One queued operation. An unload uses sceneHandle; a load uses name, mode, path and the bytes,
// which were read when it was queued, so later changes to the source don't reach it.
struct Pending {
  std::shared_ptr<SceneOperation> op;
  bool unload = false;
  std::string name;
  int sceneHandle = 0;
  LoadSceneMode mode = LoadSceneMode::Single;
  std::vector<uint8_t> bytes;
  std::string path;
  uint64_t startFrame = 0;
};

struct State {
  std::vector<Listener> listeners;
  int nextId = 1;
  std::vector<Pending> pending;
  uint64_t engineSerial = 0;
  int hookId = 0;
};

State& S() {
  static auto* s = new State();
  return *s;
}

// A load that did not happen: logged, and told to whoever watches for failures.
void Failed(std::string_view name, const std::string& message) {
  Log::Error(message);
  // A copy, because a callback may add or remove listeners and so invalidate iterators into the
  // shared vector. A listener removed during the walk can still be called once.
  auto listeners = S().listeners;
  for (const auto& l : listeners)
    if (l.failed) l.failed(name, message);
}

bool SafeSceneName(std::string_view name) {
  return !name.empty() && IsSafeRelativeName(name);
}

Scene* SceneByHandle(int handle) {
  Engine* e = Engine::Current();
  if (!e) return nullptr;
  for (const auto& s : e->scenes()) {
    if (s->handle() == handle) return s.get();
  }
  return nullptr;
}

}  // namespace

std::string SceneManager::NotFound(std::string_view name) {
  std::string searched, known;
  auto add = [](std::string& list, const std::string& item) {
    // The quotes are part of the search, so "Level1" is not taken as listed when only "Level10"
    // is.
    if (list.find("\"" + item + "\"") != std::string::npos) return;
    list += (list.empty() ? "\"" : ", \"") + item + "\"";
  };
  for (const auto& bundle : AssetBundle::GetAllLoadedAssetBundles()) {
    searched += (searched.empty() ? "" : ", ") + std::string("bundle ") + bundle->name();
    for (const std::string& p : bundle->GetAllScenePaths())
      add(known, AssetStemOf(fs::path(p).filename().string()));
  }
  std::string assets = AssetDatabase::sourceFolder();
  if (assets.empty() && Application::isEditor()) assets = Application::dataPath();
  if (!assets.empty()) {
    const fs::path folder = fs::path(assets) / "Scenes";
    searched += (searched.empty() ? "" : ", ") + (folder / (std::string(name) + ".scene")).string();
    std::error_code ec;
    std::vector<std::string> stems;
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.path().extension() == ".scene") stems.push_back(entry.path().stem().string());
    std::sort(stems.begin(), stems.end());
    for (const std::string& stem : stems) add(known, stem);
  }
  searched += (searched.empty() ? "" : ", ") + std::string("the built-in resources (Scenes/") +
              std::string(name) + ")";
  for (const std::string& file : Resources::FileNamesIn("Scenes"))
    if (fs::path(file).extension() == ".scene") add(known, fs::path(file).stem().string());
  std::string message =
      "Scene '" + std::string(name) + "' couldn't be loaded: it is not in " + searched + ". ";
  message += known.empty() ? "No scene is known there." : "Scenes found: " + known + ".";
  return message;
}

// The first place that has the name wins: a bundle hides a project file, which hides a built-in
// scene. The name is checked before it becomes part of a path.
bool SceneManager::FindScene(std::string_view name, std::vector<uint8_t>& bytes,
                             std::string* path) {
  if (!SafeSceneName(name)) return false;
  if (AssetBundle::FindStreamedScene(name, bytes, path)) return true;
  // The project's sources (editor profile, development mode).
  std::string assets = AssetDatabase::sourceFolder();
  if (assets.empty() && Application::isEditor()) assets = Application::dataPath();
  if (!assets.empty()) {
    const fs::path file = fs::path(assets) / "Scenes" / (std::string(name) + ".scene");
    if (ReadFileBytes(file.string(), &bytes)) {
      if (path) *path = "Assets/Scenes/" + std::string(name) + ".scene";
      return true;
    }
  }
  std::string fileName;
  // The lookup goes by a name without extension, so the type of the file found is checked here:
  // "Main.scene" passes, "Main.json" does not. More than 6 characters means something stands
  // before ".scene".
  if (Resources::ReadAsset("Scenes/" + std::string(name), bytes, &fileName) &&
      fileName.size() > 6 && fileName.substr(fileName.size() - 6) == ".scene") {
    if (path) *path = "Assets/Scenes/" + std::string(name) + ".scene";
    return true;
  }
  return false;
}

Scene* SceneManager::Build(std::string_view name, const std::vector<uint8_t>& bytes,
                           const std::string& path, LoadSceneMode mode) {
  APPHOST_PROFILE_SCOPE_ID(
      Profiler::Intern("Scene load " + std::string(name), ProfileCategory::Asset));
  Engine* e = Engine::Current();
  if (!e) return nullptr;
  std::string error;
  // Parsing comes before any change to the engine, so refused data leaves the loaded scenes as
  // they were.
  auto data = ReadSceneData(bytes, path, &error);
  if (!data) {
    Failed(name, "Scene '" + std::string(name) + "' couldn't be loaded: " + error);
    return nullptr;
  }
  // Gathered before the new scene is created, so that scene can't land in its own unload list.
  std::vector<Scene*> old;
  if (mode == LoadSceneMode::Single) {
    for (const auto& s : e->scenes()) {
      if (s->name() != kKeptSceneName) old.push_back(s.get());
    }
  }
  Scene* scene = e->CreateScene(std::string(name));
  Scene* previous = e->activeScene();
  // Roots without a parent go into the active scene, so the new one must be active while
  // BuildSceneData runs. An additive load then makes the previous scene active again.
  e->SetActiveScene(scene);
  BuildSceneData(*data);
  if (mode == LoadSceneMode::Additive) e->SetActiveScene(previous);
  const int handle = scene->handle();
  // The old scenes go after the new one is built. Unload runs listeners that may remove the new
  // scene, hence the fresh lookup by handle.
  for (Scene* s : old) Unload(s);
  scene = SceneByHandle(handle);
  if (!scene) return nullptr;
  if (mode == LoadSceneMode::Single) e->SetActiveScene(scene);
  auto listeners = S().listeners;
  for (const auto& l : listeners) {
    if (l.loaded) l.loaded(scene, mode);
    // A listener that unloads the scene ends the walk: the remaining ones are not told, and the
    // result is null.
    scene = SceneByHandle(handle);
    if (!scene) return nullptr;
  }
  return scene;
}

// Name and handle are copied first because the real scene is gone when the listeners run. They get
// a local stub with both, so its pointer is valid only during the call.
void SceneManager::Unload(Scene* scene) {
  Engine* e = Engine::Current();
  if (!e || !scene) return;
  const std::string name = scene->name();
  const int handle = scene->handle();
  // The listeners see the scene while it still exists, emptied.
  Scene stub(name, handle);
  e->UnloadScene(scene);
  auto listeners = S().listeners;
  for (const auto& l : listeners) {
    if (l.unloaded) l.unloaded(&stub);
  }
}

bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  std::vector<uint8_t> bytes;
  std::string path;
  if (!FindScene(name, bytes, &path)) {
    Failed(name, NotFound(name));
    return false;
  }
  return Build(name, bytes, path, mode) != nullptr;
}

void SceneManager::EnsureDriver() {
  Engine* e = Engine::Current();
  if (!e) return;
  State& s = S();
  // One hook per engine. A new serial means a new engine: operations queued for the earlier one
  // are dropped and the hook is added again, while listeners stay registered.
  if (s.engineSerial == e->serial()) return;
  s.engineSerial = e->serial();
  s.pending.clear();
  s.hookId = e->AddHook(FramePhase::EarlyUpdate, [] {
    Engine* eng = Engine::Current();
    auto& pending = S().pending;
    // Operations queued by callbacks run from the next frame on.
    std::vector<Pending> now;
    // Due entries move to a local list first, because callbacks run below may push to the shared
    // queue. An operation queued in frame 10 is due once frameCount is 11, even if this hook has
    // yet to run in frame 10.
    for (auto it = pending.begin(); it != pending.end();) {
      if (eng->frameCount() > it->startFrame) {
        now.push_back(std::move(*it));
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& p : now) {
      if (p.unload) {
        // A scene that is already gone gives null, which Unload ignores; the operation still
        // finishes.
        Unload(SceneByHandle(p.sceneHandle));
        p.op->progress_ = 1.0f;
        p.op->done_ = true;
        continue;
      }
      if (!p.op->allowSceneActivation) {
        // A held load returns to the queue with its old startFrame, so the next frame looks at it
        // again. Later entries of this batch still run.
        p.op->progress_ = 0.9f;
        S().pending.push_back(std::move(p));
        continue;
      }
      Build(p.name, p.bytes, p.path, p.mode);
      p.op->progress_ = 1.0f;
      // Done means the attempt is over: it is set even when Build returned null.
      p.op->done_ = true;
    }
  });
}

// Lookup and file read happen during the call; parsing and building wait for the hook. A missing
// scene is therefore reported at once and nothing is queued.
std::shared_ptr<SceneOperation> SceneManager::LoadSceneAsync(std::string name, LoadSceneMode mode) {
  Pending p;
  if (!FindScene(name, p.bytes, &p.path)) {
    Failed(name, NotFound(name));
    return nullptr;
  }
  Engine* e = Engine::Current();
  if (!e) return nullptr;
  EnsureDriver();
  p.op = std::make_shared<SceneOperation>();
  p.name = std::move(name);
  p.mode = mode;
  p.startFrame = e->frameCount();
  auto op = p.op;
  S().pending.push_back(std::move(p));
  return op;
}

std::shared_ptr<SceneOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
  return UnloadSceneAsync(GetSceneByName(name));
}

std::shared_ptr<SceneOperation> SceneManager::UnloadSceneAsync(Scene* scene) {
  Engine* e = Engine::Current();
  if (!e || !scene || !SceneByHandle(scene->handle())) return nullptr;
  EnsureDriver();
  Pending p;
  p.op = std::make_shared<SceneOperation>();
  p.unload = true;
  // The handle is kept instead of the pointer, because the scene may be unloaded before the hook
  // runs.
  p.sceneHandle = scene->handle();
  p.startFrame = e->frameCount();
  auto op = p.op;
  S().pending.push_back(std::move(p));
  return op;
}

Scene* SceneManager::GetActiveScene() {
  Engine* e = Engine::Current();
  return e ? e->activeScene() : nullptr;
}

bool SceneManager::SetActiveScene(Scene* scene) {
  Engine* e = Engine::Current();
  return e && scene && e->SetActiveScene(scene);
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
  Engine* e = Engine::Current();
  return e ? e->GetSceneByName(name) : nullptr;
}

int SceneManager::sceneCount() {
  Engine* e = Engine::Current();
  if (!e) return 0;
  int n = 0;
  for (const auto& s : e->scenes()) n += s->name() != kKeptSceneName;
  return n;
}

// Works on the root, so calling this for a child keeps its parents and siblings too. The kept
// scene is created on first use.
void SceneManager::DontDestroyOnLoad(GameObject* object) {
  Engine* e = Engine::Current();
  if (!e || !object || object->IsDestroyed()) return;
  GameObject* root = object->transform()->root()->gameObject();
  Scene* kept = e->GetSceneByName(kKeptSceneName);
  if (!kept) kept = e->CreateScene(kKeptSceneName);
  e->MoveGameObjectToScene(root, kept);
}

// The three Add functions draw ids from one counter, so RemoveListener needs no listener kind.
int SceneManager::AddSceneLoaded(std::function<void(Scene*, LoadSceneMode)> fn) {
  S().listeners.push_back({S().nextId, std::move(fn), nullptr, nullptr});
  return S().nextId++;
}

int SceneManager::AddSceneUnloaded(std::function<void(Scene*)> fn) {
  S().listeners.push_back({S().nextId, nullptr, std::move(fn), nullptr});
  return S().nextId++;
}

int SceneManager::AddSceneLoadFailed(std::function<void(std::string_view, const std::string&)> fn) {
  S().listeners.push_back({S().nextId, nullptr, nullptr, std::move(fn)});
  return S().nextId++;
}

void SceneManager::RemoveListener(int id) {
  std::erase_if(S().listeners, [id](const Listener& l) { return l.id == id; });
}

}  // namespace engine

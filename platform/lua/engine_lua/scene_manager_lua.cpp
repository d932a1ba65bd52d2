// SceneManager, Scene, LoadSceneMode and the sceneLoaded / sceneUnloaded listener lists
// (`SceneManager.sceneLoaded = SceneManager.sceneLoaded + fn`). A Scene crosses as a small value
// naming the scene by handle, so a script that keeps one after an unload sees isLoaded false.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/scene.h"
#include "platform/lua/class.h"
#include "platform/lua/delegate.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {
namespace {

// Gives scripts scene loading, unloading and lookup, plus an event for each load and unload.
// Scenes cross to Lua as SceneRef values, and members that need the live scene search the engine's
// list for it again. The listener lists sit in one process-wide object: Hook subscribes to the
// engine once, its callbacks forward to the lists scripts have assigned, and a restart hook
// empties them.
struct SceneRef {
  // Zero stands for no scene; Get answers it with null without searching.
  int handle = 0;
  std::string name;

  // Searches by handle on each call instead of caching a pointer, so the result is null once the
  // scene has left the engine's list or no engine is current. The pointer is borrowed: use it
  // within the call and do not store it.
  engine::Scene* Get() const {
    engine::Engine* e = engine::Engine::Current();
    if (!e || handle == 0) return nullptr;
    for (const auto& s : e->scenes()) {
      if (s->handle() == handle) return s.get();
    }
    return nullptr;
  }
};

// Copies the name along with the handle, so a kept reference still reports its name after the
// unload. Null becomes handle 0 with an empty name, so a failed GetSceneByName gives scripts a
// Scene whose IsValid is false, not nil.
SceneRef RefOf(const engine::Scene* s) {
  return s ? SceneRef{s->handle(), s->name()} : SceneRef{};
}

using LoadedList = Delegate<void(SceneRef, int)>;
using UnloadedList = Delegate<void(SceneRef)>;

struct Lists {
  LoadedList loaded;
  UnloadedList unloaded;
  bool hooked = false;
};

Lists& Listeners() {
  // Allocated once and never freed, so the lists are not destroyed during process exit, when the
  // Lua state their functions belong to may already be gone.
  static auto* lists = new Lists();
  return *lists;
}

// Without the flag, a second RegisterScenes call would subscribe again and each event would reach
// the listeners twice.
void Hook() {
  if (Listeners().hooked) return;
  Listeners().hooked = true;
  engine::SceneManager::AddSceneLoaded([](engine::Scene* s, engine::LoadSceneMode mode) {
    // Invokes a copy, so a listener may assign SceneManager.sceneLoaded during the call without
    // replacing the object being run.
    LoadedList list = Listeners().loaded;
    list(RefOf(s), static_cast<int>(mode));
  });
  engine::SceneManager::AddSceneUnloaded([](engine::Scene* s) {
    UnloadedList list = Listeners().unloaded;
    list(RefOf(s));
  });
}

// Nothing or 0 means Single and 1 means Additive. Another number, such as 2, throws before the
// scene manager is called.
engine::LoadSceneMode ModeOf(std::optional<int> mode) {
  if (!mode || *mode == 0) return engine::LoadSceneMode::Single;
  if (*mode == 1) return engine::LoadSceneMode::Additive;
  throw Error("LoadSceneMode: expected Single (0) or Additive (1), got " + std::to_string(*mode));
}

}  // namespace

void RegisterScenes(State& state) {
  using engine::SceneManager;
  using engine::SceneOperation;
  Hook();
  // A game restarted inside its state adds its listeners again.
  State::AddRestartHook([] {
    // Without this, listeners from before the restart would run beside the new ones. The engine
    // subscription stays in place, so hooked must not be reset here.
    Listeners().loaded = {};
    Listeners().unloaded = {};
  });

  Enum(state, "Engine", "LoadSceneMode").Value("Single", 0).Value("Additive", 1);

  Class<SceneOperation, engine::AsyncOperation>(state, "Engine", "SceneOperation")
      .Property(
          "allowSceneActivation", [](SceneOperation* o) { return o->allowSceneActivation; },
          [](SceneOperation* o, bool allow) { o->allowSceneActivation = allow; });

  Class<SceneRef>(state, "Engine", "Scene")
      .Property("name", [](SceneRef* s) { return s->name; })
      .Property("handle", [](SceneRef* s) { return s->handle; })
      .Property("isLoaded", [](SceneRef* s) { return s->Get() != nullptr; })
      .Property("rootCount",
                [](SceneRef* s) {
                  engine::Scene* scene = s->Get();
                  return scene ? scene->rootCount() : 0;
                })
      .Method("IsValid", [](SceneRef* s) { return s->Get() != nullptr; })
      .Method("GetRootGameObjects", [](SceneRef* s) {
        engine::Scene* scene = s->Get();
        // An unloaded scene gives an empty array, so scripts can loop over the result without a
        // nil check.
        return scene ? scene->GetRootGameObjects() : std::vector<engine::GameObject*>();
      });

  // UnloadSceneAsync takes a name or a Scene; a stale Scene reaches the manager as null, as it
  // does in SetActiveScene. The two event properties are read and written whole, so assigning a
  // list that does not build on the old value drops the other listeners.
  Class<SceneManager>(state, "Engine", "SceneManager")
      .Doc("Loads and unloads scenes")
      .StaticFunction("LoadScene",
                      [](std::string name, std::optional<int> mode) {
                        SceneManager::LoadScene(name, ModeOf(mode));
                      })
      .StaticFunction("LoadSceneAsync",
                      [](std::string name, std::optional<int> mode) {
                        return SceneManager::LoadSceneAsync(std::move(name), ModeOf(mode));
                      })
      .StaticFunction("UnloadSceneAsync",
                      [](std::string name) { return SceneManager::UnloadSceneAsync(name); })
      .StaticFunction("UnloadSceneAsync",
                      [](SceneRef* scene) { return SceneManager::UnloadSceneAsync(scene->Get()); })
      .StaticFunction("GetActiveScene", [] { return RefOf(SceneManager::GetActiveScene()); })
      .StaticFunction("SetActiveScene",
                      [](SceneRef* scene) { return SceneManager::SetActiveScene(scene->Get()); })
      .StaticFunction("GetSceneByName",
                      [](std::string name) { return RefOf(SceneManager::GetSceneByName(name)); })
      .StaticProperty("sceneCount", [] { return SceneManager::sceneCount(); })
      .StaticProperty(
          "sceneLoaded", [] { return Listeners().loaded; },
          [](LoadedList list) { Listeners().loaded = list; })
      .StaticProperty(
          "sceneUnloaded", [] { return Listeners().unloaded; },
          [](UnloadedList list) { Listeners().unloaded = list; });
}

}  // namespace lua::engine_face

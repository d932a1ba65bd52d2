#include "host/extends/load_scene_ext.h"

#include "platform/engine/scene_loading.h"

namespace Extends {

void LoadSceneExt::LoadSceneAsync(const std::string& scene_name, lua::Function fun) {
  StartCoroutine(LoadRoutine(scene_name, std::move(fun)));
}

void LoadSceneExt::LoadScene(const std::string& scene_name) { engine::SceneLoading::LoadScene(scene_name); }

engine::Routine LoadSceneExt::LoadRoutine(std::string scene_name, lua::Function fun) {
  engine::AsyncOperationPtr op = engine::SceneLoading::LoadSceneAsync(scene_name);
  async_operation = op;
  if (!op) co_return;
  co_await op;
  for (;;) {
    if (op->isDone()) {
      if (fun.IsSet() && fun.IsAlive()) {
        fun.Call();
        fun.Dispose();
      }
      if (async_operation == op) async_operation.reset();
      co_return;
    }
    co_await engine::EndOfFrame{};
  }
}

}  // namespace Extends

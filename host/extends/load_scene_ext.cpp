/*
 * Loads scenes for a scene object and fills the object's Lua table from a module. An asynchronous
 * load runs as a coroutine on the behaviour, with its function held in the routine until the load
 * is done. The table is resolved in Awake, through the Lua state of the running manager.
 */
#include "host/extends/load_scene_ext.h"

#include <optional>

#include "host/luahost/lua_manager.h"
#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"

namespace Extends {

void LoadSceneExt::LoadSceneAsync(const std::string& scene_name, lua::Function fun) {
  StartCoroutine(LoadRoutine(scene_name, std::move(fun)));
}

void LoadSceneExt::LoadScene(const std::string& scene_name) {
  engine::SceneManager::LoadScene(scene_name);
}

// Both parameters are taken by value because the routine outlives the call that started it; a
// reference to the caller's string could dangle after the first wait.
engine::Routine LoadSceneExt::LoadRoutine(std::string scene_name, lua::Function fun) {
  engine::AsyncOperationPtr op = engine::SceneManager::LoadSceneAsync(scene_name);
  async_operation = op;
  if (!op) co_return;
  co_await op;
  for (;;) {
    if (op->isDone()) {
      if (fun.IsSet() && fun.IsAlive()) {
        fun.Call();
        fun.Dispose();
      }
      // A later request overwrites the field. If B starts while A is loading, A's routine finds
      // B's operation here and leaves it.
      if (async_operation == op) async_operation.reset();
      co_return;
    }
    co_await engine::EndOfFrame{};
  }
}

void LuaTableExt::DeclareFields(engine::FieldDeclaration<LuaTableExt>& d) {
  d.Member("table", &LuaTableExt::table);
}

void LuaTableExt::Awake() {
  // A table set by a script before waking takes precedence over the module.
  if (table.empty() || mluatable.IsSet()) return;
  std::string path = gameObject()->name();
  // Walking up the parents gives the log messages a full path such as Canvas/Panel/Shop.
  for (engine::Transform* t = transform()->parent(); t; t = t->parent())
    path = t->gameObject()->name() + "/" + path;
  const std::string what = "LuaTableExt on '" + path + "': table \"" + table + "\"";
  auto* manager = AppFramework::LuaManager::Instanse();
  lua::State* state = manager ? manager->state() : nullptr;
  lua_State* L = state ? state->L() : nullptr;
  if (!L) {
    engine::Log::Warning(what + ": no Lua state to require it from");
    return;
  }
  lua_getglobal(L, "require");
  lua::Function require = lua::Function::FromStack(L, -1);
  lua_pop(L, 1);
  if (!require.IsSet()) {
    engine::Log::Error(what + ": there is no require");
    return;
  }
  // A module that fails to load is reported as the Lua error it is.
  if (!require.BeginPCall()) return;
  require.Push(table);
  if (require.PCall()) {
    std::optional<lua::Table> result;
    try {
      // A result of the wrong type throws; catching it here leaves the result empty, so it is
      // logged like a missing one and EndPCall is still reached.
      if (require.ResultCount() >= 1) result = require.CheckValue<lua::Table>(1);
    } catch (const lua::Error&) {
    }
    if (result && result->IsSet())
      mluatable = *result;
    else
      engine::Log::Error(what + ": the module did not return a table");
  } else {
    engine::Log::Error(what + ": the module did not load (the Lua error above says why)");
  }
  require.EndPCall();
}

}  // namespace Extends

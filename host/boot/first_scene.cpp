#include "host/boot/first_scene.h"

#include "host/boot/game_begin.h"
#include "host/boot/game_manager.h"
#include "host/boot/main.h"
#include "host/boot/new_lua_binder.h"
#include "host/ground/app_const.h"
#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/core/game_object.h"

namespace AppFramework {

void FirstScene::Build(const FirstSceneOptions& options) {
  auto* boot = engine::GameObject::Create("GameBegin");
  boot->AddComponent<NewLuaBinder>();
  auto* begin = boot->AddComponent<GameBegin>();
  begin->DebugMode = options.debugMode;
  begin->IsOpenUpdate = options.isOpenUpdate;
  // Start would copy the flags before the first frame; the managers need them now.
  AppConst::DebugMode = options.debugMode;
  AppConst::IsOpenUpdate = options.isOpenUpdate;
  // The managers and the Lua state outlive scene loads.
  engine::SceneManager::DontDestroyOnLoad(engine::GameObject::Create("GameManager"));
  if (options.installer) Main::AddToFirstScene();
}

bool FirstScene::Activate(std::string* error) {
  if (!GameBegin::Init()) {
    if (error) *error = "no scene object named \"GameManager\"";
    return false;
  }
  GameManager* gm = GameManager::Instanse();
  if (!gm) {
    if (error) *error = "the game manager was not created";
    return false;
  }
  if (!gm->OnResourceInited()) {
    if (error) *error = "the entry script \"Main\" failed (see the log above)";
    return false;
  }
  return true;
}

}  // namespace AppFramework

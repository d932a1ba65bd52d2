#include "host/boot/game_begin.h"

#include "host/assets/atlas_manager.h"
#include "host/assets/resource_manager.h"
#include "host/boot/game_manager.h"
#include "host/ground/app_const.h"
#include "host/luahost/lua_manager.h"
#include "host/services/location_manager.h"
#include "host/services/timer_manager.h"
#include "host/services/web_request_manager.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/game_object.h"

namespace AppFramework {

GameBegin::GameBegin() : DebugMode(AppConst::DebugMode), IsOpenUpdate(AppConst::IsOpenUpdate) {}

void GameBegin::Start() {
  AppConst::DebugMode = DebugMode;
  AppConst::IsOpenUpdate = IsOpenUpdate;
}

void GameBegin::OnDestroy() {
  m_GameManager = {};
}

engine::GameObject* GameBegin::AppGameManager() {
  auto* cached = engine::Object::ResolveAs<engine::GameObject>(m_GameManager);
  if (!cached) {
    cached = engine::GameObject::Find("GameManager");
    m_GameManager = cached ? cached->handle() : engine::ObjectHandle{};
  }
  return cached;
}

bool GameBegin::Init() {
  engine::GameObject* go = AppGameManager();
  if (!go) {
    engine::Log::Error("GameBegin.Init: no scene object named \"GameManager\"; start-up abandoned");
    return false;
  }
  // The order is fixed: each creation step may rely on the managers added before it.
  go->AddComponent<LocationManager>();
  go->AddComponent<WebRequestManager>();
  go->AddComponent<TimerManager>();
  go->AddComponent<LuaManager>();
  go->AddComponent<ResourceManager>();
  go->AddComponent<GameManager>();
  go->AddComponent<AtlasManager>();
  return true;
}

}  // namespace AppFramework

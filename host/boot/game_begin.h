// Assembles the host: finds the scene object named "GameManager" and adds the managers to it in
// their fixed order. Placed in the first scene; its flags reach AppConst when that scene starts.
#pragma once

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/object.h"

namespace engine {
class GameObject;
}

namespace AppFramework {

class GameBegin : public engine::Behaviour {
 public:
  GameBegin();
  std::string_view TypeName() const override { return "GameBegin"; }

  bool DebugMode;
  bool IsOpenUpdate;

  // The cached "GameManager" object, looked up again by name when unset or destroyed.
  static engine::GameObject* AppGameManager();
  // Adds LocationManager, WebRequestManager, TimerManager, LuaManager, ResourceManager,
  // GameManager and AtlasManager (those that exist) to AppGameManager(). False when there is
  // no "GameManager" object: start-up is then abandoned, with the error logged.
  static bool Init();

  void Start() override;
  void OnDestroy() override;

 private:
  static inline engine::ObjectHandle m_GameManager;
};

}  // namespace AppFramework

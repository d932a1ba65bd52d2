// Starts the Lua program, keeps the screen awake, captures screenshots for the scripts, and
// closes the Lua state when the game ends.
#pragma once

#include <string>

#include "platform/engine/core/behaviour.h"
#include "platform/lua/reference.h"

namespace AppFramework {

class GameManager : public engine::Behaviour {
 public:
  GameManager();
  ~GameManager() override;
  std::string_view TypeName() const override { return "GameManager"; }

  static GameManager* Instanse() { return instanse_; }

  void Init();
  // Starts the Lua state and runs "Main". False when "Main" is missing or failed.
  bool OnResourceInited();
  // Writes the next fully drawn frame to fullpath (JPEG for ".jpg", PNG otherwise), then calls
  // luafunc when its state is still alive. Returns at once.
  void CaptureScreen(std::string fullpath, lua::Function luafunc);

  void Awake() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  // Closes the Lua state, logs, unloads unused assets; once.
  void Shutdown();
  bool shutDown_ = false;

  engine::Routine CaptureRoutine(std::string fullpath, lua::Function luafunc);

  static inline GameManager* instanse_ = nullptr;
};

}  // namespace AppFramework

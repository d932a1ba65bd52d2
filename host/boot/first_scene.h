// The first scene of a game: the binder, the start component, the "GameManager" object and,
// for a game that runs from its package, the first-run installer, which activates the game
// (GameBegin.Init(), then GameManager.OnResourceInited()) once the resources are in place.
#pragma once

#include <string>

namespace AppFramework {

struct FirstSceneOptions {
  bool debugMode = true;
  bool isOpenUpdate = false;
  bool installer = true;  // add the installer; without it Activate() starts the game at once
};

class FirstScene {
 public:
  // Creates the scene objects; GameBegin's flags reach AppConst at once.
  static void Build(const FirstSceneOptions& options);
  // Without the installer: adds the managers and runs "Main". False, with the reason, when
  // start-up failed.
  static bool Activate(std::string* error);
};

}  // namespace AppFramework

// The first scene of a game: the binder, the start component and the "GameManager" object.
// Until the first-run installer takes its place, the scene performs the installer's activation
// itself: GameBegin.Init(), then GameManager.OnResourceInited().
#pragma once

#include <string>

namespace AppFramework {

struct FirstSceneOptions {
  bool debugMode = true;
  bool isOpenUpdate = false;
};

class FirstScene {
 public:
  // Creates the scene objects; GameBegin's flags reach AppConst at once.
  static void Build(const FirstSceneOptions& options);
  // Adds the managers and runs "Main". False, with the reason logged, when start-up failed.
  static bool Activate(std::string* error);
};

}  // namespace AppFramework

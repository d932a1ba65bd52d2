#include "host/presentation/presentation_lua.h"

#include "host/presentation/scene_helper_types.h"

namespace AppFramework {

void RegisterPresentationTypes(lua::State& L) {
  RegisterCollectTypes(L);
  RegisterMapGridTypes(L);
  RegisterVisualEffectTypes(L);
  RegisterSceneHelperTypes(L);
}

void DeclarePresentationTypes() {
  DeclareCollectTypes();
  DeclareMapGridTypes();
  DeclareVisualEffectTypes();
  DeclareSceneHelperTypes();
}

}  // namespace AppFramework

#include "host/presentation/presentation_lua.h"

namespace AppFramework {

void RegisterPresentationTypes(lua::State& L) {
  RegisterCollectTypes(L);
  RegisterMapGridTypes(L);
  RegisterVisualEffectTypes(L);
  RegisterSceneHelperTypes(L);
}

}  // namespace AppFramework

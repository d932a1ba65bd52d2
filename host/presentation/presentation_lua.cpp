/*
 * Runs the presentation types' registrations in one call: scene data first, then each type's
 * script binding on the given Lua state. The scene-data step does its work once per process, while
 * the bindings are made again on each call.
 */
#include "host/presentation/presentation_lua.h"

#include "host/presentation/scene_data_types.h"

namespace AppFramework {

void RegisterPresentationTypes(lua::State& L) {
  DeclareSceneDataTypes();
  RegisterCollect(L);
  RegisterMapGrids(L);
  RegisterPositionSign(L);
  RegisterWhiteFlash(L);
  RegisterMirror(L);
  RegisterVariants(L);
  RegisterAnimationClip2D(L);
  RegisterRendererShadowToggle(L);
  RegisterGameEvent(L);
  RegisterReferGameObjects(L);
  RegisterScreenAdjust(L);
  RegisterHorizontalFOVLock(L);
  RegisterCollider2DButtonImage(L);
  RegisterFixedNestScrollRect(L);
}

}  // namespace AppFramework

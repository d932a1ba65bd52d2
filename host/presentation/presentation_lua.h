// Script faces of the presentation components: each type's registration sits beside it
// (white_flash_lua.cpp next to white_flash.cpp); RegisterPresentationTypes declares their scene
// data (scene_data_types.h) and registers them all.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

void RegisterPresentationTypes(lua::State& L);

// The steps of RegisterPresentationTypes, one per type or family of types of one header.
void RegisterCollect(lua::State& L);  // RandomRangeCollect, RandomSpeedCollect
void RegisterMapGrids(lua::State& L);
void RegisterPositionSign(lua::State& L);  // PositionSign, SignInfo
void RegisterWhiteFlash(lua::State& L);    // WhiteFlash, WhiteFlashMaterial
void RegisterMirror(lua::State& L);
void RegisterVariants(lua::State& L);         // Variants, VarientItem, VariantsControl
void RegisterAnimationClip2D(lua::State& L);  // AnimationClip2D, AnimationClip2DPlay
void RegisterRendererShadowToggle(lua::State& L);
void RegisterGameEvent(lua::State& L);  // GameEvent, GameEventListener
void RegisterReferGameObjects(lua::State& L);
void RegisterScreenAdjust(lua::State& L);
void RegisterHorizontalFOVLock(lua::State& L);  // HorizontalFOVLock, ShowCameraHorizontalFOV
void RegisterCollider2DButtonImage(lua::State& L);
void RegisterFixedNestScrollRect(lua::State& L);

}  // namespace AppFramework

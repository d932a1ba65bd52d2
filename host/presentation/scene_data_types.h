// The scene-data declarations of the host's components, beside the presentation types and apart
// from their script faces, so tools that read scene files without a Lua state (the packer, the
// schema writer, the development-mode reader) declare the same types. Each is idempotent.
#pragma once

namespace AppFramework {

// The collect animations, the visual effects (and the AnimationClip2D data asset), the map grid
// and position signs, the scene helpers (and the GameEvent data asset).
void DeclareCollectTypes();
void DeclareVisualEffectTypes();
void DeclareMapGridTypes();
void DeclareSceneHelperTypes();
// All four families above.
void DeclarePresentationTypes();
// Every component type scene data may name: the engine's, the behaviour tree's, the SDK
// receiver's and all the host's (presentation, text, extensions, managers).
void DeclareSceneDataTypes();

}  // namespace AppFramework

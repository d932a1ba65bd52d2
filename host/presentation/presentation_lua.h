// Script faces of the presentation components.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

void RegisterPresentationTypes(lua::State& L);

// The steps of RegisterPresentationTypes, one per family of components.
void RegisterCollectTypes(lua::State& L);
void RegisterMapGridTypes(lua::State& L);
void RegisterVisualEffectTypes(lua::State& L);
void RegisterSceneHelperTypes(lua::State& L);

// The serialized-field declarations of the collect and visual-effect components (scene data,
// Instantiate, variant sets); the registrations above make them too. Idempotent.
void DeclareCollectTypes();
void DeclareVisualEffectTypes();
// Every presentation type scene data may name (all four families), for tools such as the packer
// that read scene files without a Lua state.
void DeclarePresentationTypes();
// Every component type scene data may name: the engine's, the behaviour tree's, the SDK
// receiver's and all the host's (presentation, text, extensions, managers). The packer, the
// development-mode reader and the schema writer all declare through this one call. Idempotent.
void DeclareSceneDataTypes();

}  // namespace AppFramework

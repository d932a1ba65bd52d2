// Registration steps of the engine's script face, one per concept, called in order by
// RegisterEngineTypes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "platform/lua/class_info.h"
#include "platform/lua/stack.h"
#include "platform/lua/state.h"

namespace lua {
namespace engine_face {

// A bound parameter naming a registered class by its class table (`Resources.Load(n, T)`).
struct ClassArg {
  ClassInfo* cls = nullptr;
};

void RegisterObjects(State& state);     // Object, GameObject, Component, Behaviour
void RegisterTransforms(State& state);  // Transform, RectTransform, Space
void RegisterTime(State& state);
void RegisterDebug(State& state);
void RegisterProfiler(State& state);
void RegisterApplication(State& state);  // Application, RuntimePlatform, NetworkReachability
void RegisterPlayerPrefs(State& state);
void RegisterScreen(State& state);       // Screen, SleepTimeout
void RegisterTextures(State& state);     // Texture2D, TextureFormat
void RegisterResources(State& state);    // TextAsset, Prefab, Resources
void RegisterWebRequests(State& state);  // WebRequest, DownloadHandler
void RegisterWWW(State& state);          // WWWForm, WWW
void RegisterCameras(State& state);      // Camera, Ray, Bounds, BoundingBox
void RegisterTweens(State& state);       // Tween, PathTween, Ease, LoopType, PathType, PathMode
void RegisterUIGraphics(State& state);   // Graphic, BaseMeshEffect, Canvas, Image
void RegisterUIText(State& state);       // Font, Text and their enums
void RegisterUILayout(State& state);     // LayoutElement, ContentSizeFitter, FitMode
void RegisterUIInputField(State& state);
void RegisterUIButton(State& state);
// Development mode: one warning for a Resources.Load / Font.Load that found nothing, with where
// it looked.
void WarnMissingResource(
    std::string_view call, std::string_view name,
    const std::string& type);         // Button and its click event  // InputField and its events
void RegisterPhysics(State& state);   // colliders, bodies, collisions, Physics, Physics2D
void RegisterUIEvents(State& state);  // Canvas, Graphic, Image, SortingGroup, EventSystem, ...
void RegisterSceneSystems(State& state);   // Input, renderers, animation, particles
void RegisterSprites(State& state);        // Sprite, SpriteAtlas
void RegisterMaterials(State& state);      // Shader, Material
void RegisterRandom(State& state);         // Random
void RegisterAssetBundles(State& state);   // AsyncOperation and requests, AssetBundle, manifest
void RegisterScenes(State& state);         // SceneManager, Scene, LoadSceneMode, SceneOperation
void RegisterLocation(State& state);       // Input.location, LocationServiceStatus, LocationInfo
void RegisterUIScrollRect(State& state);   // ScrollRect, MovementType
void RegisterVirtualCamera(State& state);  // VirtualCamera, LensSettings

}  // namespace engine_face

template <>
struct Stack<engine_face::ClassArg> {
  static bool Is(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE; }
  static engine_face::ClassArg Get(lua_State* L, int idx) {
    ClassInfo* cls = ToClassInfo(L, idx);
    if (!cls) throw ArgError(idx, "type");
    return {cls};
  }
};

namespace engine_face {
// The engine type name a `type` argument asks for ("" when none was given).
std::string TypeNameOf(const std::optional<ClassArg>& type);
}  // namespace engine_face

}  // namespace lua

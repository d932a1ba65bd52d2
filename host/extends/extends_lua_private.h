// The registration steps RegisterExtendsTypes runs, one per extension class, each in the
// <type>_lua.cpp beside the class.
#pragma once

namespace lua {
class State;
}

namespace Extends {

void RegisterTransformExt(lua::State& state);
void RegisterRectTransformExt(lua::State& state);
void RegisterCameraExt(lua::State& state);
void RegisterDictionaryExt(lua::State& state);
void RegisterStreamExt(lua::State& state);
void RegisterForwardingExts(lua::State& state);
void RegisterListenerExts(lua::State& state);
void RegisterTimerExt(lua::State& state);
void RegisterLoadSceneExt(lua::State& state);
void RegisterNoDrawingRayCast(lua::State& state);
void RegisterOffsetExts(lua::State& state);
// The GameObjectExt operations as methods of the scene-object type.
void RegisterGameObjectExt(lua::State& state);

}  // namespace Extends

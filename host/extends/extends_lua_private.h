// The registration steps RegisterExtendsTypes runs, one per extension class.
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

}  // namespace Extends

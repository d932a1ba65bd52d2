// Script faces of the asset managers.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

void RegisterResourceManager(lua::State& L);
void RegisterAtlasManager(lua::State& L);
// Both, for the binder.
void RegisterAssetsTypes(lua::State& L);

}  // namespace AppFramework

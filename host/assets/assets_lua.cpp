/*
 * Puts the script faces of both asset managers into one Lua state.
 */
#include "host/assets/assets_lua.h"

namespace AppFramework {

void RegisterAssetsTypes(lua::State& L) {
  RegisterResourceManager(L);
  RegisterAtlasManager(L);
}

}  // namespace AppFramework

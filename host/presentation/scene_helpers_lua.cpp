/*
 * Defines RegisterSceneHelperTypes with an empty body: calling it registers nothing.
 */
#include "host/presentation/presentation_lua.h"

namespace AppFramework {

void RegisterSceneHelperTypes(lua::State&) {}

}  // namespace AppFramework

/*
 * Supplies a registration hook with an empty body, so calling it registers nothing.
 */
#include "host/presentation/presentation_lua.h"

namespace AppFramework {

void RegisterVisualEffectTypes(lua::State&) {}

}  // namespace AppFramework

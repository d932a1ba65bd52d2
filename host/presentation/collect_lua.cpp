#include "host/presentation/presentation_lua.h"

namespace AppFramework {

void RegisterCollectTypes(lua::State&) {}

}  // namespace AppFramework

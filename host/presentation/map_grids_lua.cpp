#include "host/presentation/presentation_lua.h"

namespace AppFramework {

void RegisterMapGridTypes(lua::State&) {}

}  // namespace AppFramework

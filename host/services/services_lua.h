// Script faces of the runtime services.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

void RegisterUtil(lua::State& L);
void RegisterLocationManager(lua::State& L);

}  // namespace AppFramework

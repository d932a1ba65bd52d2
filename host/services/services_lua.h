// Script faces of the runtime services.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

// Every script face of the floor, in order: Util, the timer, web request and WWW managers.
void RegisterServicesTypes(lua::State& L);

void RegisterUtil(lua::State& L);
void RegisterWebRequestManager(lua::State& L);
void RegisterWWWManager(lua::State& L);

}  // namespace AppFramework

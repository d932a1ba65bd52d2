// Script faces of the Lua host types.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

void RegisterLuaManager(lua::State& L);

}  // namespace AppFramework

// Script face of the ground: AppConst and LuaConst.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

void RegisterAppConst(lua::State& L);

}  // namespace AppFramework

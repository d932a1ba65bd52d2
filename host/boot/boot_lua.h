// Script faces of the boot types: AppConst, GameBegin, GameManager.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

void RegisterAppConst(lua::State& L);
void RegisterGameBegin(lua::State& L);
void RegisterGameManager(lua::State& L);

}  // namespace AppFramework

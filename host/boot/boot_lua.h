// Script faces of the roof's types: GameBegin, GameManager.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

void RegisterGameBegin(lua::State& L);
void RegisterGameManager(lua::State& L);

}  // namespace AppFramework

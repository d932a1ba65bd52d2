// The scene-data declarations of the map grid and scene helper components (and the GameEvent
// data asset), so scene files can carry grids, sign lists, reference tables and event
// responses. Idempotent; the script faces call them, and so can code that reads scene files
// without a Lua state.
#pragma once

namespace AppFramework {

void DeclareMapGridTypes();
void DeclareSceneHelperTypes();

}  // namespace AppFramework

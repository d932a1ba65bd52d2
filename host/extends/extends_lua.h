// Script faces of the script-facing extensions.
#pragma once

namespace lua {
class State;
}

namespace Extends {

// The event-forwarding and offset behaviours, CountTimerInfo, NoDrawingRayCast, and the
// GameObjectExt operations as methods of the scene-object type.
void RegisterEventForwardingTypes(lua::State& L);

}  // namespace Extends

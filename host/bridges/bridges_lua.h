// Script faces of the monetisation and analytics bridges.
#pragma once

namespace lua {
class State;
}

namespace AppFramework {

// The SDK stand-ins' types, then the ad listeners, the plugin listeners and AnalyticsEventExt.
void RegisterBridgesTypes(lua::State& L);

}  // namespace AppFramework

// Registration steps of the bridges' script faces, called in order by RegisterBridgesTypes.
#pragma once

#include "platform/lua/state.h"

namespace AppFramework {

void RegisterAdEventBridge(lua::State& state);
void RegisterPluginCallbacks(lua::State& state);
void RegisterAnalyticsEventExt(lua::State& state);

}  // namespace AppFramework

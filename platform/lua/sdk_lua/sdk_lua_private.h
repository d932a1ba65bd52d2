// Registration steps of the SDK stand-ins' script face, called in order by RegisterSdkTypes.
#pragma once

#include "platform/lua/state.h"

namespace lua::sdk_face {

void RegisterAdMediation(State& state);   // CallbackInfo, the listener interfaces, AdMediation
void RegisterRewardPlugin(State& state);  // JavaClass, RewardPluginReceiver
void RegisterAnalytics(State& state);     // Analytics

}  // namespace lua::sdk_face

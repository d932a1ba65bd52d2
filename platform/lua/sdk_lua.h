// The SDK stand-ins' script face: the ad mediation SDK (Sdk.AdMediation, its listener
// interfaces and Sdk.CallbackInfo), the Java bridge's classes (Sdk.JavaClass), the reward
// plugin's receiver (Sdk.RewardPluginReceiver) and the analytics SDK (Sdk.Analytics). Each type
// is also a global of its own name. Needs the engine types registered first; a second call
// does nothing.
#pragma once

namespace lua {

class State;

void RegisterSdkTypes(State& state);

}  // namespace lua

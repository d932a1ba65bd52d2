// The SDK stand-ins' script face: the ad mediation SDK (Sdk.AdMediation, its listener
// interfaces and Sdk.CallbackInfo), the Java bridge's classes (Sdk.JavaClass), the reward
// plugin's receiver (Sdk.RewardPluginReceiver) and the analytics SDK (Sdk.Analytics). Each type
// is also a global of its own name. Needs the engine types registered first; a second call
// does nothing.
#pragma once

#include <memory>
#include <string>

struct lua_State;

namespace sdk {
struct CallbackInfo;
}

namespace lua {

class State;

void RegisterSdkTypes(State& state);

// A callback info from a table of its fields ({network=, placement=, adUnitId=, revenue=,
// currency=, precision=}, as CallbackInfo.New takes it); null with the reason (naming the key)
// for an unknown key or a value of the wrong type. Raises nothing.
std::shared_ptr<sdk::CallbackInfo> CallbackInfoFromTable(lua_State* L, int index,
                                                         std::string* error);

}  // namespace lua

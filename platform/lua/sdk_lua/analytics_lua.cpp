// The analytics SDK's ordinary operation: an event without parameters. Events with a parameter
// table go through the host's AnalyticsEventExt.
#include "platform/lua/class.h"
#include "platform/lua/sdk_lua/sdk_lua_private.h"
#include "platform/sdk/analytics.h"

namespace lua::sdk_face {

void RegisterAnalytics(State& state) {
  Class<sdk::Analytics>(state, "Sdk", "Analytics")
      .StaticFunction("CustomEvent", [](std::string name) { sdk::Analytics::CustomEvent(name); });
}

}  // namespace lua::sdk_face

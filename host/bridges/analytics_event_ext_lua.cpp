// Script face of AnalyticsEventExt.
#include "host/bridges/analytics_event_ext.h"
#include "host/bridges/bridges_lua_private.h"
#include "platform/lua/class.h"

namespace AppFramework {

void RegisterAnalyticsEventExt(lua::State& state) {
  // No constructor is registered: scripts call the function on the type, as
  // `AppFramework.AnalyticsEventExt.OnEventLua(key, table)`. The lambda owns both arguments until
  // the call returns.
  lua::Class<AnalyticsEventExt>(state, "AppFramework", "AnalyticsEventExt")
      .Doc("Sends analytics events with a table of parameters")
      .StaticFunction("OnEventLua", [](std::string key, lua::Table luatable) {
        AnalyticsEventExt::OnEventLua(key, luatable);
      });
}

}  // namespace AppFramework

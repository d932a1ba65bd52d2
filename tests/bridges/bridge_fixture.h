// A started host with the bridges bound, and a Lua recorder: `record(name)` makes a function
// that appends "name(arg, ...)" to the global list `calls`, each argument in a fixed text form
// (strings quoted, nil, booleans, numbers, callback infos as info<network/placement>).
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "platform/sdk/ad_mediation.h"
#include "tests/support/host_fixture.h"

namespace apphost_test {

class BridgeFixture : public HostFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartHost());
    // The base scripts (the reward plugin's facade among them) run when the state starts.
    AppFramework::LuaManager::Instanse()->InitStart();
    sdk::AdMediation::ResetConfiguration();
    Run(R"lua(
      calls = {}
      local function text(v)
        local t = type(v)
        if t == "string" then return '"' .. v .. '"' end
        if t == "userdata" then return "info<" .. v.network .. "/" .. v.placement .. ">" end
        return tostring(v)
      end
      function record(name)
        return function(...)
          local parts = {}
          for i = 1, select("#", ...) do parts[i] = text((select(i, ...))) end
          calls[#calls + 1] = name .. "(" .. table.concat(parts, ", ") .. ")"
        end
      end
      function callsText() return table.concat(calls, ";") end
    )lua");
  }

  std::string Calls() {
    auto r = L().DoString("return callsText()", "calls");
    if (!r || r->empty()) return "<error>";
    return std::get<std::string>((*r)[0]);
  }

  // Runs fn on a thread of its own, as the SDK would, and waits for it.
  template <class Fn>
  static void OnSdkThread(Fn&& fn) {
    std::thread t(std::forward<Fn>(fn));
    t.join();
  }

  static sdk::CallbackInfoPtr Info(const std::string& network = "net",
                                   const std::string& placement = "p") {
    auto info = std::make_shared<sdk::CallbackInfo>();
    info->network = network;
    info->placement = placement;
    info->revenue = 0.25;
    info->currency = "USD";
    return info;
  }
};

}  // namespace apphost_test

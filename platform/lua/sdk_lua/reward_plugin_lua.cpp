// The Java bridge's classes and the reward plugin's receiver, as the plugin's script facade
// uses them (platform/lua/base/reward_plugin.lua).
#include <optional>

#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/sdk_lua/sdk_lua_private.h"
#include "platform/sdk/java_bridge.h"
#include "platform/sdk/reward_plugin.h"

namespace lua::sdk_face {
namespace {

// Arguments cross the bridge as text: booleans as "true" / "false", numbers in their shortest
// integer form when they are integers.
std::string ArgText(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN:
      return lua_toboolean(L, idx) ? "true" : "false";
    case LUA_TNUMBER: {
      lua_Number n = lua_tonumber(L, idx);
      // A number equal to its integer part is written without a fraction: 3.0 gives "3", while 2.5
      // goes on to Lua's own formatting below.
      if (n == static_cast<lua_Number>(static_cast<long long>(n)))
        return std::to_string(static_cast<long long>(n));
      // lua_tostring changes a number into a string in place, so it works on a copy and the
      // caller's slot stays a number.
      lua_pushvalue(L, idx);
      std::string s = lua_tostring(L, -1);
      lua_pop(L, 1);
      return s;
    }
    case LUA_TSTRING: {
      // The length is taken along so that text with embedded zeros crosses whole.
      size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      return std::string(s, len);
    }
    default:
      // Nil and tables end up here too; the index thrown is the slot that was read, which
      // CallStatic replaces with the script's own argument number.
      throw ArgError(idx, "string, number or boolean");
  }
}

}  // namespace

// The engine types must be registered before this runs, since RewardPluginReceiver is declared
// with engine::Behaviour as its base.
void RegisterRewardPlugin(State& state) {
  using sdk::JavaClass;
  Class<JavaClass>(state, "Sdk", "JavaClass")
      .Constructor([](std::string name) { return std::make_shared<JavaClass>(std::move(name)); })
      .Method("CallStatic",
              // cls:CallStatic(method[, {args...}]) -> the result as text
              [](JavaClass& c, lua_State* L, std::string method, Table list) {
                std::vector<std::string> args;
                // A missing or nil list arrives as an unset Table and means a call without
                // arguments.
                if (list.IsSet()) {
                  // The list is read from its stack slot: the object is argument 1, the method
                  // name 2 and the list 3.
                  for (int i = 1, n = static_cast<int>(lua_objlen(L, 3)); i <= n; ++i) {
                    lua_rawgeti(L, 3, i);
                    std::string text;
                    try {
                      text = ArgText(L, lua_gettop(L));
                    } catch (const ArgError&) {
                      // The element is popped before the error leaves, and the error is thrown
                      // anew for argument 3, because ArgText names the temporary slot at the top
                      // of the stack, which means nothing to the script.
                      lua_pop(L, 1);
                      throw ArgError(3, "table of strings, numbers or booleans");
                    }
                    // Popping each element in turn keeps the stack from growing with the length of
                    // the list.
                    lua_pop(L, 1);
                    args.push_back(std::move(text));
                  }
                }
                return c.CallStatic(method, args);
              })
      .Method("Dispose", [](JavaClass& c) { c.Dispose(); })
      .Property("IsDisposed", [](const JavaClass& c) { return c.IsDisposed(); })
      .StaticProperty("OpenCount", [] { return JavaClass::OpenCount(); });

  // The listener interfaces, with the calls the facade makes on them.
  using Entry = std::optional<std::string>;
  using sdk::PluginClientListener;
  using sdk::PluginInterstitialAdListener;
  using sdk::PluginRewardedVideoAdListener;
  // Methods are bound on the interface, so a script can call them on whichever listener the host
  // passes in.
  Class<PluginClientListener>(state, "Sdk", "PluginClientListener")
      .Method("onStuffTurnChanged", &PluginClientListener::onStuffTurnChanged)
      .Method("onInviteCode", [](PluginClientListener& l, Entry e) { l.onInviteCode(e); });
  Class<PluginInterstitialAdListener>(state, "Sdk", "PluginInterstitialAdListener")
      .Method("onInterstitialAdShow",
              [](PluginInterstitialAdListener& l, Entry e) { l.onInterstitialAdShow(e); })
      .Method("onInterstitialAdClicked",
              [](PluginInterstitialAdListener& l, Entry e) { l.onInterstitialAdClicked(e); })
      .Method("onInterstitialAdClose",
              [](PluginInterstitialAdListener& l, Entry e) { l.onInterstitialAdClose(e); });
  Class<PluginRewardedVideoAdListener>(state, "Sdk", "PluginRewardedVideoAdListener")
      .Method("onRewardedVideoAdPlayStart",
              [](PluginRewardedVideoAdListener& l, Entry e) { l.onRewardedVideoAdPlayStart(e); })
      .Method("onRewardedVideoAdClosed",
              [](PluginRewardedVideoAdListener& l, Entry e) { l.onRewardedVideoAdClosed(e); })
      .Method("onRewardedVideoAdPlayClicked",
              [](PluginRewardedVideoAdListener& l, Entry e) { l.onRewardedVideoAdPlayClicked(e); })
      .Method("onReward", [](PluginRewardedVideoAdListener& l, Entry e) { l.onReward(e); });

  using sdk::RewardPluginReceiver;
  Class<RewardPluginReceiver, engine::Behaviour>(state, "Sdk", "RewardPluginReceiver")
      // fn(method, arg, arg2) is called on the main thread for each message of the plugin.
      .Method("SetHandler", [](RewardPluginReceiver& r, Function fn) {
        // Passing nil gives an unset Function and removes the handler.
        if (!fn.IsSet()) {
          r.handler = nullptr;
          return;
        }
        // The handler owns the reference, which keeps the Lua function alive until the handler is
        // replaced or destroyed. It is mutable because Function::Call is not const. If the state
        // closes first, Call returns false without running anything, and a Lua error is logged
        // there rather than thrown to the plugin.
        r.handler = [fn = std::move(fn)](const sdk::PluginMessage& m) mutable {
          fn.Call(m.method, m.arg, m.arg2);
        };
      });
  RegisterComponentType<RewardPluginReceiver>(state);
  sdk::RewardPlugin::Install();
}

}  // namespace lua::sdk_face

// Script face of the reward plugin's listeners: `Type.New()`, and per event the operation the
// plugin's facade calls (on the main thread) and the `_Lua` property whose function it calls.
#include "host/bridges/bridges_lua_private.h"
#include "host/bridges/plugin_callbacks.h"
#include "platform/lua/class.h"

// Chains the three registrations of one event. APPHOST_EVENT(R, onReward, OnReward, ...) adds the
// method `onReward`, the property `OnReward_Lua` and a Calls entry reading "when the plugin calls
// onReward". Op must be a member of T, and Name must match an APPHOST_LUA_CALLBACK in T, which
// supplies the getter and setter. The expansion starts with a dot and has no semicolon, so it must
// follow another call in the chain. Args is plain text that the compiler does not compare with the
// C++ signature.
#define APPHOST_EVENT(T, Op, Name, Args)                            \
  .Method(#Op, &T::Op)                                              \
      .Property(#Name "_Lua", &T::Name##_Lua, &T::set_##Name##_Lua) \
      .Calls(#Name "_Lua", Args, "when the plugin calls " #Op)

namespace AppFramework {

void RegisterPluginCallbacks(lua::State& state) {
  using C = PluginClientCallBack;
  // The second template argument is the SDK interface, which has to be registered earlier.
  lua::Class<C, sdk::PluginClientListener>(state, "AppFramework", "PluginClientCallBack")
      .Doc("Game-level signals of the reward plugin, relayed to Lua functions")
      .Constructor<>() APPHOST_EVENT(C, onStuffTurnChanged, OnStuffTurnChanged, "isOpen: boolean")
          APPHOST_EVENT(C, onInviteCode, OnInviteCode, "inviteCode: string");

  using I = PluginInterstitialAdCallBack;
  lua::Class<I, sdk::PluginInterstitialAdListener>(state, "AppFramework",
                                                   "PluginInterstitialAdCallBack")
      .Doc("Interstitial events of the reward plugin, relayed to Lua functions")
      .Constructor<>() APPHOST_EVENT(I, onInterstitialAdShow, OnInterstitialAdShow,
                                     "gameEntry: string")
          APPHOST_EVENT(I, onInterstitialAdClicked, OnInterstitialAdClicked, "gameEntry: string")
              APPHOST_EVENT(I, onInterstitialAdClose, OnInterstitialAdClose, "gameEntry: string");

  using R = PluginRewardedVideoAdCallBack;
  // A new event needs three edits: the override and its APPHOST_LUA_CALLBACK in the class, the
  // body that calls CallNow, and an APPHOST_EVENT here.
  lua::Class<R, sdk::PluginRewardedVideoAdListener>(state, "AppFramework",
                                                    "PluginRewardedVideoAdCallBack")
      .Doc("Rewarded-video events of the reward plugin, relayed to Lua functions")
      .Constructor<>() APPHOST_EVENT(R, onRewardedVideoAdPlayStart, OnRewardedVideoAdPlayStart,
                                     "gameEntry: string")
          APPHOST_EVENT(R, onRewardedVideoAdClosed, OnRewardedVideoAdClosed, "gameEntry: string")
              APPHOST_EVENT(R, onRewardedVideoAdPlayClicked, OnRewardedVideoAdPlayClicked,
                            "gameEntry: string")
                  APPHOST_EVENT(R, onReward, OnReward, "gameEntry: string");
}

}  // namespace AppFramework

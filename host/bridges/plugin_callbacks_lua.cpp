// Script face of the reward plugin's listeners: `Type.New()` and the `_Lua` properties; the
// plugin's facade calls their operations through the interfaces they implement.
#include "host/bridges/bridges_lua_private.h"
#include "host/bridges/plugin_callbacks.h"
#include "platform/lua/class.h"

#define APPHOST_PROPERTY(T, Name) .Property(#Name "_Lua", &T::Name##_Lua, &T::set_##Name##_Lua)

namespace AppFramework {

void RegisterPluginCallbacks(lua::State& state) {
  using C = PluginClientCallBack;
  lua::Class<C, sdk::PluginClientListener>(state, "AppFramework", "PluginClientCallBack")
      .Constructor<>()
      APPHOST_PROPERTY(C, OnStuffTurnChanged)
      APPHOST_PROPERTY(C, OnInviteCode);

  using I = PluginInterstitialAdCallBack;
  lua::Class<I, sdk::PluginInterstitialAdListener>(state, "AppFramework",
                                                   "PluginInterstitialAdCallBack")
      .Constructor<>()
      APPHOST_PROPERTY(I, OnInterstitialAdShow)
      APPHOST_PROPERTY(I, OnInterstitialAdClicked)
      APPHOST_PROPERTY(I, OnInterstitialAdClose);

  using R = PluginRewardedVideoAdCallBack;
  lua::Class<R, sdk::PluginRewardedVideoAdListener>(state, "AppFramework",
                                                    "PluginRewardedVideoAdCallBack")
      .Constructor<>()
      APPHOST_PROPERTY(R, OnRewardedVideoAdPlayStart)
      APPHOST_PROPERTY(R, OnRewardedVideoAdClosed)
      APPHOST_PROPERTY(R, OnRewardedVideoAdPlayClicked)
      APPHOST_PROPERTY(R, OnReward);
}

}  // namespace AppFramework

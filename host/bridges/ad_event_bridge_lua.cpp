// Script face of the ad listeners: `Type.New()` and one read-write `_Lua` property per event.
#include "host/bridges/ad_event_bridge.h"
#include "host/bridges/bridges_lua_private.h"
#include "platform/lua/class.h"

#define APPHOST_PROPERTY(T, Name) .Property(#Name "_Lua", &T::Name##_Lua, &T::set_##Name##_Lua)

namespace AppFramework {

void RegisterAdEventBridge(lua::State& state) {
  using R = RewardedVideoCallbackListener;
  lua::Class<R, sdk::RewardedVideoListener>(state, "AppFramework", "RewardedVideoCallbackListener")
      .Constructor<>()
      APPHOST_PROPERTY(R, OnRewardedVideoAdLoaded)
      APPHOST_PROPERTY(R, OnRewardedVideoAdLoadFail)
      APPHOST_PROPERTY(R, OnRewardedVideoAdPlayStart)
      APPHOST_PROPERTY(R, OnRewardedVideoAdPlayEnd)
      APPHOST_PROPERTY(R, OnRewardedVideoAdPlayFail)
      APPHOST_PROPERTY(R, OnRewardedVideoAdPlayClosed)
      APPHOST_PROPERTY(R, OnRewardedVideoAdPlayClicked)
      APPHOST_PROPERTY(R, OnReward);

  using N = NativeAdCallbackListener;
  lua::Class<N, sdk::NativeAdListener>(state, "AppFramework", "NativeAdCallbackListener")
      .Constructor<>()
      APPHOST_PROPERTY(N, OnAdLoaded)
      APPHOST_PROPERTY(N, OnAdLoadFail)
      APPHOST_PROPERTY(N, OnAdImpressed)
      APPHOST_PROPERTY(N, OnAdClicked)
      APPHOST_PROPERTY(N, OnAdVideoStart)
      APPHOST_PROPERTY(N, OnAdVideoEnd)
      APPHOST_PROPERTY(N, OnAdVideoProgress)
      APPHOST_PROPERTY(N, OnAdCloseButtonClicked);

  using B = BannerCallback;
  lua::Class<B, sdk::BannerListener>(state, "AppFramework", "BannerCallback")
      .Constructor<>()
      APPHOST_PROPERTY(B, OnAdAutoRefresh)
      APPHOST_PROPERTY(B, OnAdAutoRefreshFail)
      APPHOST_PROPERTY(B, OnAdClick)
      APPHOST_PROPERTY(B, OnAdClose)
      APPHOST_PROPERTY(B, OnAdImpress)
      APPHOST_PROPERTY(B, OnAdLoad)
      APPHOST_PROPERTY(B, OnAdLoadFail)
      APPHOST_PROPERTY(B, OnAdCloseButtonTapped);

  using I = InterstitalCallback;
  lua::Class<I, sdk::InterstitialListener>(state, "AppFramework", "InterstitalCallback")
      .Constructor<>()
      APPHOST_PROPERTY(I, OnInterstitialAdClick)
      APPHOST_PROPERTY(I, OnInterstitialAdClose)
      APPHOST_PROPERTY(I, OnInterstitialAdEndPlayingVideo)
      APPHOST_PROPERTY(I, OnInterstitialAdFailedToPlayVideo)
      APPHOST_PROPERTY(I, OnInterstitialAdLoad)
      APPHOST_PROPERTY(I, OnInterstitialAdLoadFail)
      APPHOST_PROPERTY(I, OnInterstitialAdShow)
      APPHOST_PROPERTY(I, OnInterstitialAdStartPlayingVideo)
      APPHOST_PROPERTY(I, OnInterstitialAdFailedToShow);
}

}  // namespace AppFramework

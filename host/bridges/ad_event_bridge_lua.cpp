// Script face of the ad listeners: `Type.New()`, and per event the SDK-facing operation (what the
// SDK calls, on its own thread) and the read-write `_Lua` property it reads at that moment; the
// property's function is called on the main thread with the event's arguments.
#include "host/bridges/ad_event_bridge.h"
#include "host/bridges/bridges_lua_private.h"
#include "platform/lua/class.h"

#define APPHOST_EVENT(T, Op, Name, Args)                            \
  .Method(#Op, &T::Op)                                              \
      .Property(#Name "_Lua", &T::Name##_Lua, &T::set_##Name##_Lua) \
      .Calls(#Name "_Lua", Args, "after the SDK called " #Op ", on the next timer tick")

namespace AppFramework {

void RegisterAdEventBridge(lua::State& state) {
  using R = RewardedVideoCallbackListener;
  lua::Class<R, sdk::RewardedVideoListener>(state, "AppFramework", "RewardedVideoCallbackListener")
      .Doc("Rewarded-video events of the ad SDK, relayed to Lua functions on the main thread")
      .Constructor<>() APPHOST_EVENT(R, onRewardedVideoAdLoaded, OnRewardedVideoAdLoaded,
                                     "placementId: string")
          APPHOST_EVENT(R, onRewardedVideoAdLoadFail, OnRewardedVideoAdLoadFail,
                        "placementId: string, code: string, message: string")
              APPHOST_EVENT(R, onRewardedVideoAdPlayStart, OnRewardedVideoAdPlayStart,
                            "placementId: string, callbackInfo: CallbackInfo")
                  APPHOST_EVENT(R, onRewardedVideoAdPlayEnd, OnRewardedVideoAdPlayEnd,
                                "placementId: string, callbackInfo: CallbackInfo")
                      APPHOST_EVENT(R, onRewardedVideoAdPlayFail, OnRewardedVideoAdPlayFail,
                                    "placementId: string, code: string, message: string")
                          APPHOST_EVENT(
                              R, onRewardedVideoAdPlayClosed, OnRewardedVideoAdPlayClosed,
                              "placementId: string, isReward: boolean, callbackInfo: CallbackInfo")
                              APPHOST_EVENT(R, onRewardedVideoAdPlayClicked,
                                            OnRewardedVideoAdPlayClicked,
                                            "placementId: string, callbackInfo: CallbackInfo")
                                  APPHOST_EVENT(R, onReward, OnReward,
                                                "placementId: string, callbackInfo: CallbackInfo");

  using N = NativeAdCallbackListener;
  lua::Class<N, sdk::NativeAdListener>(state, "AppFramework", "NativeAdCallbackListener")
      .Doc("Native-ad events of the ad SDK, relayed to Lua functions on the main thread")
      .Constructor<>() APPHOST_EVENT(N, onAdLoaded, OnAdLoaded, "unitId: string") APPHOST_EVENT(
          N, onAdLoadFail, OnAdLoadFail, "unitId: string, code: string, message: string")
          APPHOST_EVENT(N, onAdImpressed, OnAdImpressed,
                        "unitId: string, callbackInfo: CallbackInfo")
              APPHOST_EVENT(N, onAdClicked, OnAdClicked,
                            "unitId: string, callbackInfo: CallbackInfo")
                  APPHOST_EVENT(N, onAdVideoStart, OnAdVideoStart, "unitId: string")
                      APPHOST_EVENT(N, onAdVideoEnd, OnAdVideoEnd, "unitId: string")
                          APPHOST_EVENT(N, onAdVideoProgress, OnAdVideoProgress,
                                        "unitId: string, progress: integer")
                              APPHOST_EVENT(N, onAdCloseButtonClicked, OnAdCloseButtonClicked,
                                            "unitId: string, callbackInfo: CallbackInfo");

  using B = BannerCallback;
  lua::Class<B, sdk::BannerListener>(state, "AppFramework", "BannerCallback")
      .Doc("Banner events of the ad SDK, relayed to Lua functions on the main thread")
      .Constructor<>() APPHOST_EVENT(B, onAdAutoRefresh, OnAdAutoRefresh,
                                     "placementId: string, callbackInfo: CallbackInfo")
          APPHOST_EVENT(B, onAdAutoRefreshFail, OnAdAutoRefreshFail,
                        "placementId: string, code: string, message: string")
              APPHOST_EVENT(B, onAdClick, OnAdClick,
                            "placementId: string, callbackInfo: CallbackInfo")
                  APPHOST_EVENT(B, onAdClose, OnAdClose, "placementId: string")
                      APPHOST_EVENT(B, onAdImpress, OnAdImpress,
                                    "placementId: string, callbackInfo: CallbackInfo")
                          APPHOST_EVENT(B, onAdLoad, OnAdLoad, "placementId: string")
                              APPHOST_EVENT(B, onAdLoadFail, OnAdLoadFail,
                                            "placementId: string, code: string, message: string")
                                  APPHOST_EVENT(B, onAdCloseButtonTapped, OnAdCloseButtonTapped,
                                                "placementId: string, callbackInfo: CallbackInfo");

  using I = InterstitalCallback;
  lua::Class<I, sdk::InterstitialListener>(state, "AppFramework", "InterstitalCallback")
      .Doc("Interstitial events of the ad SDK, relayed to Lua functions on the main thread")
      .Constructor<>() APPHOST_EVENT(I, onInterstitialAdClick, OnInterstitialAdClick,
                                     "placementId: string, callbackInfo: CallbackInfo")
          APPHOST_EVENT(I, onInterstitialAdClose, OnInterstitialAdClose,
                        "placementId: string, callbackInfo: CallbackInfo")
              APPHOST_EVENT(I, onInterstitialAdEndPlayingVideo, OnInterstitialAdEndPlayingVideo,
                            "placementId: string, callbackInfo: CallbackInfo")
                  APPHOST_EVENT(I, onInterstitialAdFailedToPlayVideo,
                                OnInterstitialAdFailedToPlayVideo,
                                "placementId: string, code: string, message: string")
                      APPHOST_EVENT(I, onInterstitialAdLoad, OnInterstitialAdLoad,
                                    "placementId: string")
                          APPHOST_EVENT(I, onInterstitialAdLoadFail, OnInterstitialAdLoadFail,
                                        "placementId: string, code: string, message: string")
                              APPHOST_EVENT(I, onInterstitialAdShow, OnInterstitialAdShow,
                                            "placementId: string, callbackInfo: CallbackInfo")
                                  APPHOST_EVENT(I, onInterstitialAdStartPlayingVideo,
                                                OnInterstitialAdStartPlayingVideo,
                                                "placementId: string, callbackInfo: CallbackInfo")
                                      APPHOST_EVENT(I, onInterstitialAdFailedToShow,
                                                    OnInterstitialAdFailedToShow,
                                                    "placementId: string");
}

}  // namespace AppFramework

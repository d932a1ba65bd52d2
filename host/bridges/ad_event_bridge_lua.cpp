// Script face of the ad listeners: `Type.New()`, and per event the SDK-facing operation (what the
// SDK calls, on its own thread) and the read-write `_Lua` property it reads at that moment; the
// property's function is called on the main thread with the event's arguments.
#include "host/bridges/ad_event_bridge.h"
#include "host/bridges/bridges_lua_private.h"
#include "platform/lua/class.h"

// Registers one event in a single chained statement. With Op onReward and Name OnReward it adds
// the method "onReward" and the property "OnReward_Lua", backed by OnReward_Lua and
// set_OnReward_Lua. The note then reads "after the SDK called onReward, on the next timer tick",
// joined from adjacent literals. Op must not be overloaded, as &T::Op would be ambiguous. The
// closing semicolon is left to the caller.
#define APPHOST_EVENT(c, T, Op, Name, Args)                         \
  c.Method(#Op, &T::Op)                                             \
      .Property(#Name "_Lua", &T::Name##_Lua, &T::set_##Name##_Lua) \
      .Calls(#Name "_Lua", Args, "after the SDK called " #Op ", on the next timer tick")

namespace AppFramework {

// Registers the four listener types in the given Lua state. Each has its own block, so the name c
// can be reused and every class object is destroyed before the next is made.
void RegisterAdEventBridge(lua::State& state) {
  {
    using R = RewardedVideoCallbackListener;
    // The second template argument names the SDK interface from which the C++ class derives; the
    // string is the name that scripts use.
    lua::Class<R, sdk::RewardedVideoListener> c(state, "AppFramework",
                                                "RewardedVideoCallbackListener");
    // Constructor<>() takes no arguments and so needs a default constructor. Giving a listener a
    // constructor with parameters would remove the implicit one.
    c.Doc("Rewarded-video events of the ad SDK, relayed to Lua functions on the main thread")
        .Constructor<>();
    // The last argument is plain text that the compiler cannot compare with what the handler
    // passes to Relay. Change both together, in names, types and order.
    APPHOST_EVENT(c, R, onRewardedVideoAdLoaded, OnRewardedVideoAdLoaded, "placementId: string");
    APPHOST_EVENT(c, R, onRewardedVideoAdLoadFail, OnRewardedVideoAdLoadFail,
                  "placementId: string, code: string, message: string");
    APPHOST_EVENT(c, R, onRewardedVideoAdPlayStart, OnRewardedVideoAdPlayStart,
                  "placementId: string, callbackInfo: CallbackInfo");
    APPHOST_EVENT(c, R, onRewardedVideoAdPlayEnd, OnRewardedVideoAdPlayEnd,
                  "placementId: string, callbackInfo: CallbackInfo");
    APPHOST_EVENT(c, R, onRewardedVideoAdPlayFail, OnRewardedVideoAdPlayFail,
                  "placementId: string, code: string, message: string");
    // Three parameters, in the order in which onRewardedVideoAdPlayClosed passes them on:
    // placement, flag, info.
    APPHOST_EVENT(c, R, onRewardedVideoAdPlayClosed, OnRewardedVideoAdPlayClosed,
                  "placementId: string, isReward: boolean, callbackInfo: CallbackInfo");
    APPHOST_EVENT(c, R, onRewardedVideoAdPlayClicked, OnRewardedVideoAdPlayClicked,
                  "placementId: string, callbackInfo: CallbackInfo");
    // Here Op and Name differ only in the first letter, as in the other entries; the two are still
    // given separately because the preprocessor cannot change case.
    APPHOST_EVENT(c, R, onReward, OnReward, "placementId: string, callbackInfo: CallbackInfo");
  }
  {
    using N = NativeAdCallbackListener;
    // From here the first parameter is unitId, as in the native handlers.
    lua::Class<N, sdk::NativeAdListener> c(state, "AppFramework", "NativeAdCallbackListener");
    c.Doc("Native-ad events of the ad SDK, relayed to Lua functions on the main thread")
        .Constructor<>();
    APPHOST_EVENT(c, N, onAdLoaded, OnAdLoaded, "unitId: string");
    APPHOST_EVENT(c, N, onAdLoadFail, OnAdLoadFail,
                  "unitId: string, code: string, message: string");
    APPHOST_EVENT(c, N, onAdImpressed, OnAdImpressed, "unitId: string, callbackInfo: CallbackInfo");
    APPHOST_EVENT(c, N, onAdClicked, OnAdClicked, "unitId: string, callbackInfo: CallbackInfo");
    APPHOST_EVENT(c, N, onAdVideoStart, OnAdVideoStart, "unitId: string");
    APPHOST_EVENT(c, N, onAdVideoEnd, OnAdVideoEnd, "unitId: string");
    // Described as an integer because the handler passes its int on unchanged.
    APPHOST_EVENT(c, N, onAdVideoProgress, OnAdVideoProgress, "unitId: string, progress: integer");
    APPHOST_EVENT(c, N, onAdCloseButtonClicked, OnAdCloseButtonClicked,
                  "unitId: string, callbackInfo: CallbackInfo");
  }
  {
    using B = BannerCallback;
    // Several banner events resemble native ones, but they are bound to BannerCallback's own
    // members through the alias B, so a wrong alias would pick another class's handler or fail to
    // compile.
    lua::Class<B, sdk::BannerListener> c(state, "AppFramework", "BannerCallback");
    c.Doc("Banner events of the ad SDK, relayed to Lua functions on the main thread")
        .Constructor<>();
    APPHOST_EVENT(c, B, onAdAutoRefresh, OnAdAutoRefresh,
                  "placementId: string, callbackInfo: CallbackInfo");
    APPHOST_EVENT(c, B, onAdAutoRefreshFail, OnAdAutoRefreshFail,
                  "placementId: string, code: string, message: string");
    APPHOST_EVENT(c, B, onAdClick, OnAdClick, "placementId: string, callbackInfo: CallbackInfo");
    // One parameter only, since onAdClose receives no callback info that could be passed on.
    APPHOST_EVENT(c, B, onAdClose, OnAdClose, "placementId: string");
    APPHOST_EVENT(c, B, onAdImpress, OnAdImpress,
                  "placementId: string, callbackInfo: CallbackInfo");
    APPHOST_EVENT(c, B, onAdLoad, OnAdLoad, "placementId: string");
    // The same event and property names as in the native block; they do not clash because they are
    // added to a different class.
    APPHOST_EVENT(c, B, onAdLoadFail, OnAdLoadFail,
                  "placementId: string, code: string, message: string");
    APPHOST_EVENT(c, B, onAdCloseButtonTapped, OnAdCloseButtonTapped,
                  "placementId: string, callbackInfo: CallbackInfo");
  }
  {
    using I = InterstitalCallback;
    // The quoted name is what scripts look up, independently of the C++ identifier, so both have
    // to be changed on purpose.
    lua::Class<I, sdk::InterstitialListener> c(state, "AppFramework", "InterstitalCallback");
    c.Doc("Interstitial events of the ad SDK, relayed to Lua functions on the main thread")
        .Constructor<>();
    APPHOST_EVENT(c, I, onInterstitialAdClick, OnInterstitialAdClick,
                  "placementId: string, callbackInfo: CallbackInfo");
    APPHOST_EVENT(c, I, onInterstitialAdClose, OnInterstitialAdClose,
                  "placementId: string, callbackInfo: CallbackInfo");
    APPHOST_EVENT(c, I, onInterstitialAdEndPlayingVideo, OnInterstitialAdEndPlayingVideo,
                  "placementId: string, callbackInfo: CallbackInfo");
    // Failure entries describe code and message as strings, though a missing text can reach the
    // function in their place.
    APPHOST_EVENT(c, I, onInterstitialAdFailedToPlayVideo, OnInterstitialAdFailedToPlayVideo,
                  "placementId: string, code: string, message: string");
    APPHOST_EVENT(c, I, onInterstitialAdLoad, OnInterstitialAdLoad, "placementId: string");
    APPHOST_EVENT(c, I, onInterstitialAdLoadFail, OnInterstitialAdLoadFail,
                  "placementId: string, code: string, message: string");
    APPHOST_EVENT(c, I, onInterstitialAdShow, OnInterstitialAdShow,
                  "placementId: string, callbackInfo: CallbackInfo");
    APPHOST_EVENT(c, I, onInterstitialAdStartPlayingVideo, OnInterstitialAdStartPlayingVideo,
                  "placementId: string, callbackInfo: CallbackInfo");
    // Placement only: the handler has no reason to pass on, unlike the load and playback failures
    // above.
    APPHOST_EVENT(c, I, onInterstitialAdFailedToShow, OnInterstitialAdFailedToShow,
                  "placementId: string");
  }
}

}  // namespace AppFramework

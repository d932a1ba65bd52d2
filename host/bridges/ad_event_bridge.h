// The ad event bridge: four listeners that the scripts create, fill with Lua functions and hand
// to the ad mediation SDK. Each SDK callback (on an SDK thread) writes its log line, captures its
// arguments and the Lua function set at that moment, and hands the call to the main thread
// through the timer manager; the Lua function runs there in the next timer pass, in the order
// the events arrived. An unset property or an absent timer manager drops the event after its
// log line.
#pragma once

#include "host/bridges/lua_callback_property.h"
#include "platform/sdk/ad_mediation.h"

namespace AppFramework {

using sdk::CallbackInfoPtr;
using sdk::Text;

// Rewarded-video events. Handler onX reads property OnX_Lua, and placementId is the first argument
// throughout. A new event needs an override here, a property below, a body that calls Relay and an
// APPHOST_EVENT entry in RegisterAdEventBridge; without the last, scripts cannot set the function.
class RewardedVideoCallbackListener : public sdk::RewardedVideoListener {
 public:
  void onRewardedVideoAdLoaded(const Text& placementId) override;
  // The two failure events carry code and message where the play events carry callback info. Any
  // of these texts may be missing, as Text can be empty.
  void onRewardedVideoAdLoadFail(const Text& placementId, const Text& code,
                                 const Text& message) override;
  void onRewardedVideoAdPlayStart(const Text& placementId, CallbackInfoPtr info) override;
  void onRewardedVideoAdPlayEnd(const Text& placementId, CallbackInfoPtr info) override;
  void onRewardedVideoAdPlayFail(const Text& placementId, const Text& code,
                                 const Text& message) override;
  // The one event here with a flag: isReward sits between the placement and the info, and scripts
  // receive it in that position.
  void onRewardedVideoAdPlayClosed(const Text& placementId, bool isReward,
                                   CallbackInfoPtr info) override;
  void onRewardedVideoAdPlayClicked(const Text& placementId, CallbackInfoPtr info) override;
  void onReward(const Text& placementId, CallbackInfoPtr info) override;

  // Each entry supplies a getter such as OnRewardedVideoAdLoaded_Lua, which the handler calls on
  // the SDK's thread, and a setter such as set_OnRewardedVideoAdLoaded_Lua, which the script
  // property uses. Reads and writes can therefore come from different threads.
  APPHOST_LUA_CALLBACK(OnRewardedVideoAdLoaded)
  APPHOST_LUA_CALLBACK(OnRewardedVideoAdLoadFail)
  APPHOST_LUA_CALLBACK(OnRewardedVideoAdPlayStart)
  APPHOST_LUA_CALLBACK(OnRewardedVideoAdPlayEnd)
  APPHOST_LUA_CALLBACK(OnRewardedVideoAdPlayFail)
  APPHOST_LUA_CALLBACK(OnRewardedVideoAdPlayClosed)
  APPHOST_LUA_CALLBACK(OnRewardedVideoAdPlayClicked)
  APPHOST_LUA_CALLBACK(OnReward)
  APPHOST_LUA_CALLBACK_LOCK();
};

// Native-ad events, identified by unitId instead of placementId. Its OnAdLoadFail and
// OnAdCloseButtonClicked properties belong to this class alone, so setting them has no effect on a
// banner listener.
class NativeAdCallbackListener : public sdk::NativeAdListener {
 public:
  void onAdLoaded(const Text& unitId) override;
  void onAdLoadFail(const Text& unitId, const Text& code, const Text& message) override;
  void onAdImpressed(const Text& unitId, CallbackInfoPtr info) override;
  void onAdClicked(const Text& unitId, CallbackInfoPtr info) override;
  void onAdVideoStart(const Text& unitId) override;
  void onAdVideoEnd(const Text& unitId) override;
  // The only handler in these listeners that passes a number; it can fire repeatedly during one
  // video, and each call is queued separately.
  void onAdVideoProgress(const Text& unitId, int progress) override;
  void onAdCloseButtonClicked(const Text& unitId, CallbackInfoPtr info) override;

  // Names must match those given to APPHOST_EVENT, which builds the getter and setter names from
  // them by token pasting.
  APPHOST_LUA_CALLBACK(OnAdLoaded)
  APPHOST_LUA_CALLBACK(OnAdLoadFail)
  APPHOST_LUA_CALLBACK(OnAdImpressed)
  APPHOST_LUA_CALLBACK(OnAdClicked)
  APPHOST_LUA_CALLBACK(OnAdVideoStart)
  APPHOST_LUA_CALLBACK(OnAdVideoEnd)
  APPHOST_LUA_CALLBACK(OnAdVideoProgress)
  APPHOST_LUA_CALLBACK(OnAdCloseButtonClicked)
  APPHOST_LUA_CALLBACK_LOCK();
};

// Banner events. Automatic refreshes have their own success and failure handlers beside those of
// an ordinary load, so a script that tracks whether a banner is filled has to watch both pairs.
class BannerCallback : public sdk::BannerListener {
 public:
  void onAdAutoRefresh(const Text& placementId, CallbackInfoPtr info) override;
  void onAdAutoRefreshFail(const Text& placementId, const Text& code, const Text& message) override;
  void onAdClick(const Text& placementId, CallbackInfoPtr info) override;
  // Neither this event nor onAdLoad brings callback info; a script can tell banners apart only by
  // placementId here.
  void onAdClose(const Text& placementId) override;
  void onAdImpress(const Text& placementId, CallbackInfoPtr info) override;
  void onAdLoad(const Text& placementId) override;
  void onAdLoadFail(const Text& placementId, const Text& code, const Text& message) override;
  void onAdCloseButtonTapped(const Text& placementId, CallbackInfoPtr info) override;

  // Unset properties are normal: the handler then logs and returns, so a script need only fill in
  // the events it uses.
  APPHOST_LUA_CALLBACK(OnAdAutoRefresh)
  APPHOST_LUA_CALLBACK(OnAdAutoRefreshFail)
  APPHOST_LUA_CALLBACK(OnAdClick)
  APPHOST_LUA_CALLBACK(OnAdClose)
  APPHOST_LUA_CALLBACK(OnAdImpress)
  APPHOST_LUA_CALLBACK(OnAdLoad)
  APPHOST_LUA_CALLBACK(OnAdLoadFail)
  APPHOST_LUA_CALLBACK(OnAdCloseButtonTapped)
  APPHOST_LUA_CALLBACK_LOCK();
};

// Interstitial events. The class is registered for scripts under this same spelling, so renaming
// it there would break scripts that create it by name.
class InterstitalCallback : public sdk::InterstitialListener {
 public:
  void onInterstitialAdClick(const Text& placementId, CallbackInfoPtr info) override;
  void onInterstitialAdClose(const Text& placementId, CallbackInfoPtr info) override;
  void onInterstitialAdEndPlayingVideo(const Text& placementId, CallbackInfoPtr info) override;
  // Failing to play and failing to load bring a code and a message, while
  // onInterstitialAdFailedToShow brings only the placement.
  void onInterstitialAdFailedToPlayVideo(const Text& placementId, const Text& code,
                                         const Text& message) override;
  void onInterstitialAdLoad(const Text& placementId) override;
  void onInterstitialAdLoadFail(const Text& placementId, const Text& code,
                                const Text& message) override;
  void onInterstitialAdShow(const Text& placementId, CallbackInfoPtr info) override;
  void onInterstitialAdStartPlayingVideo(const Text& placementId, CallbackInfoPtr info) override;
  void onInterstitialAdFailedToShow(const Text& placementId) override;

  // One property per override above; a handler without its property would not compile, since its
  // body calls the getter.
  APPHOST_LUA_CALLBACK(OnInterstitialAdClick)
  APPHOST_LUA_CALLBACK(OnInterstitialAdClose)
  APPHOST_LUA_CALLBACK(OnInterstitialAdEndPlayingVideo)
  APPHOST_LUA_CALLBACK(OnInterstitialAdFailedToPlayVideo)
  APPHOST_LUA_CALLBACK(OnInterstitialAdLoad)
  APPHOST_LUA_CALLBACK(OnInterstitialAdLoadFail)
  APPHOST_LUA_CALLBACK(OnInterstitialAdShow)
  APPHOST_LUA_CALLBACK(OnInterstitialAdStartPlayingVideo)
  APPHOST_LUA_CALLBACK(OnInterstitialAdFailedToShow)
  APPHOST_LUA_CALLBACK_LOCK();
};

}  // namespace AppFramework

/*
 * Turns callbacks of the ad SDK into calls of Lua functions. Each listener method builds a log
 * text with Line, reads its own _Lua property and passes both, with the event's arguments, to
 * Relay. Relay logs the text, stops if no function is set, and otherwise queues a closure through
 * TimerManager::Dispatch. That closure later pushes the arguments and makes the protected Lua
 * call. It carries the function and the arguments but not the listener, so it does not touch the
 * listener when it runs.
 */
#include "host/bridges/ad_event_bridge.h"

#include <string>
#include <tuple>
#include <utility>

#include "host/services/timer_manager.h"
#include "platform/engine/base/log.h"
#include "platform/lua/stack.h"

namespace AppFramework {
namespace {

// Log pieces: a missing text adds nothing; a flag is written as "True" or "False".
void Append(std::string& out, const char* piece) {
  // This overload keeps literals out of the bool one: a pointer converts to bool by a standard
  // conversion, so without it a literal would be logged as "True". The piece must not be null.
  out += piece;
}
void Append(std::string& out, const Text& text) {
  // The test comes before the dereference because the SDK may deliver an event without this text.
  if (text) out += *text;
}
// An int would convert to bool and end up here as well, so a number needs an overload of its own
// before it can be passed to Line.
void Append(std::string& out, bool flag) {
  out += flag ? "True" : "False";
}

// Joins the pieces from left to right with no separator, so any spacing or punctuation has to be
// part of the literals. The overload of Append is chosen by the type of the piece.
template <class... P>
std::string Line(const P&... pieces) {
  std::string out;
  (Append(out, pieces), ...);
  return out;
}

// The steps every SDK callback runs, on the SDK's thread: the arguments arrive captured (by
// value), the line is logged, the property is read once, and the call goes to the main thread.
template <class... A>
void Relay(std::string_view line, lua::Function fn, A... args) {
  // Logging comes before the check for a function, so an event that no script listens to still
  // leaves its line.
  engine::Log::Info(line);
  // fn is this call's own copy. A script that changes the property after this point affects later
  // events, not the one being queued.
  if (!fn.IsSet()) return;
  // make_tuple stores values, not references, so the texts the SDK passed by reference need not
  // outlive the callback. The Lua state is not touched here, only inside the closure.
  TimerManager::Dispatch(
      [fn = std::move(fn), captured = std::make_tuple(std::move(args)...)]() mutable {
        // Checked again on the main thread, since the function may have gone while the call was
        // queued. If BeginPCall refuses, the push, the call and EndPCall are all skipped.
        if (!fn.IsAlive() || !fn.BeginPCall()) return;
        // The comma fold pushes in tuple order, so Lua parameters arrive in the order in which the
        // handler listed them after the function.
        std::apply([&fn](const auto&... a) { (fn.Push(a), ...); }, captured);
        fn.PCall();
        fn.EndPCall();
      });
}

}  // namespace

// ---- rewarded video ----------------------------------------------------------------------------

void RewardedVideoCallbackListener::onRewardedVideoAdLoaded(const Text& placementId) {
  // Only placementId follows the function, so Lua receives a single argument; it is not written to
  // the log line.
  Relay(Line("Developer onRewardedVideoAdLoaded------"), OnRewardedVideoAdLoaded_Lua(),
        placementId);
}
void RewardedVideoCallbackListener::onRewardedVideoAdLoadFail(const Text& placementId,
                                                              const Text& code,
                                                              const Text& message) {
  // With code missing and message "no fill", the line ends in ":code--message:no fill". Lua still
  // gets three arguments, because a missing text is pushed like any other and keeps its position.
  Relay(Line("Developer onRewardedVideoAdLoadFail------:code", code, "--message:", message),
        OnRewardedVideoAdLoadFail_Lua(), placementId, code, message);
}
void RewardedVideoCallbackListener::onRewardedVideoAdPlayStart(const Text& placementId,
                                                               CallbackInfoPtr info) {
  // info arrives by value and is not used again here, so it can be moved on. Line does not read
  // it, which makes the unspecified evaluation order of Relay's arguments harmless.
  Relay(Line("Developer onRewardedVideoAdPlayStart------"), OnRewardedVideoAdPlayStart_Lua(),
        placementId, std::move(info));
}
void RewardedVideoCallbackListener::onRewardedVideoAdPlayEnd(const Text& placementId,
                                                             CallbackInfoPtr info) {
  Relay(Line("Developer onRewardedVideoAdPlayEnd------"), OnRewardedVideoAdPlayEnd_Lua(),
        placementId, std::move(info));
}
void RewardedVideoCallbackListener::onRewardedVideoAdPlayFail(const Text& placementId,
                                                              const Text& code,
                                                              const Text& message) {
  // The code and message go both to the log and to Lua, in the same order as for a failed load.
  Relay(Line("Developer onRewardedVideoAdPlayFail------code:", code, "---message:", message),
        OnRewardedVideoAdPlayFail_Lua(), placementId, code, message);
}
void RewardedVideoCallbackListener::onRewardedVideoAdPlayClosed(const Text& placementId,
                                                                bool isReward,
                                                                CallbackInfoPtr info) {
  // isReward is logged as "True" or "False" and pushed as the second argument, between placementId
  // and info. Moving it would shift the parameters of existing scripts.
  Relay(Line("Developer onRewardedVideoAdPlayClosed------isReward:", isReward),
        OnRewardedVideoAdPlayClosed_Lua(), placementId, isReward, std::move(info));
}
void RewardedVideoCallbackListener::onRewardedVideoAdPlayClicked(const Text& placementId,
                                                                 CallbackInfoPtr info) {
  Relay(Line("Developer onRewardVideoAdPlayClicked------"), OnRewardedVideoAdPlayClicked_Lua(),
        placementId, std::move(info));
}
void RewardedVideoCallbackListener::onReward(const Text& placementId, CallbackInfoPtr info) {
  // Relayed separately from the isReward flag of the closed event. Nothing here links the two or
  // filters repeats, so a script that uses both must avoid granting twice.
  Relay(Line("Developer onReward------"), OnReward_Lua(), placementId, std::move(info));
}

// ---- native ------------------------------------------------------------------------------------

void NativeAdCallbackListener::onAdLoaded(const Text& unitId) {
  // For unit "u1" the line ends in "------:u1"; the same text is then captured for Lua.
  Relay(Line("Developer onAdLoaded------:", unitId), OnAdLoaded_Lua(), unitId);
}
void NativeAdCallbackListener::onAdLoadFail(const Text& unitId, const Text& code,
                                            const Text& message) {
  // The log order matches the Lua order: unit, code, message.
  Relay(Line("Developer onAdLoadFail------:", unitId, "--code:", code, "--msg:", message),
        OnAdLoadFail_Lua(), unitId, code, message);
}
void NativeAdCallbackListener::onAdImpressed(const Text& unitId, CallbackInfoPtr info) {
  Relay(Line("Developer onAdImpressed------:", unitId), OnAdImpressed_Lua(), unitId,
        std::move(info));
}
void NativeAdCallbackListener::onAdClicked(const Text& unitId, CallbackInfoPtr info) {
  Relay(Line("Developer onAdClicked------:", unitId), OnAdClicked_Lua(), unitId, std::move(info));
}
void NativeAdCallbackListener::onAdVideoStart(const Text& unitId) {
  Relay(Line("Developer onAdVideoStart------:", unitId), OnAdVideoStart_Lua(), unitId);
}
void NativeAdCallbackListener::onAdVideoEnd(const Text& unitId) {
  Relay(Line("Developer onAdVideoEnd------:", unitId), OnAdVideoEnd_Lua(), unitId);
}
void NativeAdCallbackListener::onAdVideoProgress(const Text& unitId, int progress) {
  // progress reaches Lua as a number but is left out of the log line. Each report queues a call of
  // its own; several waiting in the queue are not merged.
  Relay(Line("Developer onAdVideoProgress------:", unitId), OnAdVideoProgress_Lua(), unitId,
        progress);
}
void NativeAdCallbackListener::onAdCloseButtonClicked(const Text& unitId, CallbackInfoPtr info) {
  // Only reports the tap; hiding or removing the ad is not done here.
  Relay(Line("Developer onAdCloseButtonClicked------:", unitId), OnAdCloseButtonClicked_Lua(),
        unitId, std::move(info));
}

// ---- banner ------------------------------------------------------------------------------------

void BannerCallback::onAdAutoRefresh(const Text& placementId, CallbackInfoPtr info) {
  // A refresh has its own property, apart from OnAdLoad, so a script that wants both must set
  // both.
  Relay(Line("Developer callback onAdAutoRefresh :", placementId), OnAdAutoRefresh_Lua(),
        placementId, std::move(info));
}
void BannerCallback::onAdAutoRefreshFail(const Text& placementId, const Text& code,
                                         const Text& message) {
  Relay(Line("Developer callback onAdAutoRefreshFail : ", placementId, "--code:", code,
             "--msg:", message),
        OnAdAutoRefreshFail_Lua(), placementId, code, message);
}
void BannerCallback::onAdClick(const Text& placementId, CallbackInfoPtr info) {
  Relay(Line("Developer callback onAdClick :", placementId), OnAdClick_Lua(), placementId,
        std::move(info));
}
void BannerCallback::onAdClose(const Text& placementId) {
  // Comes without callback info, unlike the click and the impression, so the Lua function gets
  // placementId alone.
  Relay(Line("Developer callback onAdClose :", placementId), OnAdClose_Lua(), placementId);
}
void BannerCallback::onAdImpress(const Text& placementId, CallbackInfoPtr info) {
  Relay(Line("Developer callback onAdImpress :", placementId), OnAdImpress_Lua(), placementId,
        std::move(info));
}
void BannerCallback::onAdLoad(const Text& placementId) {
  Relay(Line("Developer callback onAdLoad :", placementId), OnAdLoad_Lua(), placementId);
}
void BannerCallback::onAdLoadFail(const Text& placementId, const Text& code, const Text& message) {
  // Uses this class's own OnAdLoadFail property; the native listener has one of the same name that
  // is not consulted.
  Relay(
      Line("Developer callback onAdLoadFail : : ", placementId, "--code:", code, "--msg:", message),
      OnAdLoadFail_Lua(), placementId, code, message);
}
void BannerCallback::onAdCloseButtonTapped(const Text& placementId, CallbackInfoPtr info) {
  Relay(Line("Developer callback onAdCloseButtonTapped :", placementId),
        OnAdCloseButtonTapped_Lua(), placementId, std::move(info));
}

// ---- interstitial ------------------------------------------------------------------------------

void InterstitalCallback::onInterstitialAdClick(const Text& placementId, CallbackInfoPtr info) {
  Relay(Line("Developer callback onInterstitialAdClick :", placementId),
        OnInterstitialAdClick_Lua(), placementId, std::move(info));
}
void InterstitalCallback::onInterstitialAdClose(const Text& placementId, CallbackInfoPtr info) {
  // Passes info along, whereas the banner's close event has none to pass.
  Relay(Line("Developer callback onInterstitialAdClose :", placementId),
        OnInterstitialAdClose_Lua(), placementId, std::move(info));
}
void InterstitalCallback::onInterstitialAdEndPlayingVideo(const Text& placementId,
                                                          CallbackInfoPtr info) {
  Relay(Line("Developer callback onInterstitialAdEndPlayingVideo :", placementId),
        OnInterstitialAdEndPlayingVideo_Lua(), placementId, std::move(info));
}
void InterstitalCallback::onInterstitialAdFailedToPlayVideo(const Text& placementId,
                                                            const Text& code, const Text& message) {
  // A playback failure brings code and message in place of info, so its Lua function takes three
  // arguments rather than two.
  Relay(Line("Developer callback onInterstitialAdFailedToPlayVideo :", placementId, "--code:", code,
             "--msg:", message),
        OnInterstitialAdFailedToPlayVideo_Lua(), placementId, code, message);
}
void InterstitalCallback::onInterstitialAdLoad(const Text& placementId) {
  Relay(Line("Developer callback onInterstitialAdLoad :", placementId), OnInterstitialAdLoad_Lua(),
        placementId);
}
void InterstitalCallback::onInterstitialAdLoadFail(const Text& placementId, const Text& code,
                                                   const Text& message) {
  Relay(Line("Developer callback onInterstitialAdLoadFail :", placementId, "--code:", code,
             "--msg:", message),
        OnInterstitialAdLoadFail_Lua(), placementId, code, message);
}
void InterstitalCallback::onInterstitialAdShow(const Text& placementId, CallbackInfoPtr info) {
  Relay(Line("Developer callback onInterstitialAdShow :", placementId), OnInterstitialAdShow_Lua(),
        placementId, std::move(info));
}
void InterstitalCallback::onInterstitialAdStartPlayingVideo(const Text& placementId,
                                                            CallbackInfoPtr info) {
  Relay(Line("Developer callback onInterstitialAdStartPlayingVideo :", placementId),
        OnInterstitialAdStartPlayingVideo_Lua(), placementId, std::move(info));
}
void InterstitalCallback::onInterstitialAdFailedToShow(const Text& placementId) {
  // The SDK gives no code or message here, so neither the log line nor the script can tell why
  // showing failed.
  Relay(Line("Developer callback onInterstitialAdFailedToShow :", placementId),
        OnInterstitialAdFailedToShow_Lua(), placementId);
}

}  // namespace AppFramework

// Stand-in for the advertising mediation SDK: rewarded video, native, banner and interstitial
// units with load and show operations, reporting every ad event to the listener the game handed
// in. As on a device, listeners are called on the SDK's own worker threads, never on the caller's
// thread; the events of one placement are raised in order on one worker.
//
// What a unit does (fill or fail, video progress, reward or not, the callback-info contents) is
// set per kind and placement with Configure; a placement without its own setting uses the kind's
// default (placement ""), and a kind without one fills, rewards and reports progress 0, 50, 100.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sdk {

// A Java string: it may be null.
using Text = std::optional<std::string>;

// What the SDK tells about one ad event; scripts read it through its script face.
struct CallbackInfo {
  std::string network;
  std::string placement;
  std::string adUnitId;
  double revenue = 0;
  std::string currency;
  std::string precision;  // "exact", "estimated" or "undisclosed"
};
using CallbackInfoPtr = std::shared_ptr<CallbackInfo>;

class RewardedVideoListener {
 public:
  virtual ~RewardedVideoListener() = default;
  virtual void onRewardedVideoAdLoaded(const Text& placementId) = 0;
  virtual void onRewardedVideoAdLoadFail(const Text& placementId, const Text& code,
                                         const Text& message) = 0;
  virtual void onRewardedVideoAdPlayStart(const Text& placementId, CallbackInfoPtr info) = 0;
  virtual void onRewardedVideoAdPlayEnd(const Text& placementId, CallbackInfoPtr info) = 0;
  virtual void onRewardedVideoAdPlayFail(const Text& placementId, const Text& code,
                                         const Text& message) = 0;
  virtual void onRewardedVideoAdPlayClosed(const Text& placementId, bool isReward,
                                           CallbackInfoPtr info) = 0;
  virtual void onRewardedVideoAdPlayClicked(const Text& placementId, CallbackInfoPtr info) = 0;
  virtual void onReward(const Text& placementId, CallbackInfoPtr info) = 0;
};

class NativeAdListener {
 public:
  virtual ~NativeAdListener() = default;
  virtual void onAdLoaded(const Text& unitId) = 0;
  virtual void onAdLoadFail(const Text& unitId, const Text& code, const Text& message) = 0;
  virtual void onAdImpressed(const Text& unitId, CallbackInfoPtr info) = 0;
  virtual void onAdClicked(const Text& unitId, CallbackInfoPtr info) = 0;
  virtual void onAdVideoStart(const Text& unitId) = 0;
  virtual void onAdVideoEnd(const Text& unitId) = 0;
  virtual void onAdVideoProgress(const Text& unitId, int progress) = 0;
  virtual void onAdCloseButtonClicked(const Text& unitId, CallbackInfoPtr info) = 0;
};

class BannerListener {
 public:
  virtual ~BannerListener() = default;
  virtual void onAdAutoRefresh(const Text& placementId, CallbackInfoPtr info) = 0;
  virtual void onAdAutoRefreshFail(const Text& placementId, const Text& code,
                                   const Text& message) = 0;
  virtual void onAdClick(const Text& placementId, CallbackInfoPtr info) = 0;
  virtual void onAdClose(const Text& placementId) = 0;
  virtual void onAdImpress(const Text& placementId, CallbackInfoPtr info) = 0;
  virtual void onAdLoad(const Text& placementId) = 0;
  virtual void onAdLoadFail(const Text& placementId, const Text& code, const Text& message) = 0;
  virtual void onAdCloseButtonTapped(const Text& placementId, CallbackInfoPtr info) = 0;
};

class InterstitialListener {
 public:
  virtual ~InterstitialListener() = default;
  virtual void onInterstitialAdClick(const Text& placementId, CallbackInfoPtr info) = 0;
  virtual void onInterstitialAdClose(const Text& placementId, CallbackInfoPtr info) = 0;
  virtual void onInterstitialAdEndPlayingVideo(const Text& placementId, CallbackInfoPtr info) = 0;
  virtual void onInterstitialAdFailedToPlayVideo(const Text& placementId, const Text& code,
                                                 const Text& message) = 0;
  virtual void onInterstitialAdLoad(const Text& placementId) = 0;
  virtual void onInterstitialAdLoadFail(const Text& placementId, const Text& code,
                                        const Text& message) = 0;
  virtual void onInterstitialAdShow(const Text& placementId, CallbackInfoPtr info) = 0;
  virtual void onInterstitialAdStartPlayingVideo(const Text& placementId, CallbackInfoPtr info) = 0;
  virtual void onInterstitialAdFailedToShow(const Text& placementId) = 0;
};

enum class AdKind : int { RewardedVideo = 0, Native = 1, Banner = 2, Interstitial = 3 };

struct AdUnitBehaviour {
  bool fill = true;  // false: the load fails with failCode / failMessage
  std::string failCode = "3001";
  Text failMessage = std::string("no fill");
  bool playFails = false;  // the show fails with playFailCode / playFailMessage
  std::string playFailCode = "4001";
  Text playFailMessage = std::string("play failed");
  bool reward = true;                        // rewarded video: the viewer earns the reward
  bool click = false;                        // the viewer taps the ad
  std::vector<int> progress = {0, 50, 100};  // native video progress reports
  CallbackInfo info = {"stand-in", "", "", 0.01, "USD", "estimated"};
};

// Whether v is a whole number an int holds: the SDK reports video progress as an int, and a
// cast of anything else (NaN, 1e300, 2.5) would hand scripts a value nobody gave.
inline bool IsAdProgress(double v) {
  return v >= -2147483648.0 && v <= 2147483647.0 && static_cast<double>(static_cast<int>(v)) == v;
}
inline constexpr const char* kAdProgressRule = "a whole number from -2147483648 to 2147483647";

// One argument of an event raised by name (tests and headless injection).
using EventArg = std::variant<std::monostate, bool, double, std::string, CallbackInfoPtr>;

class AdMediation {
 public:
  static void Configure(AdKind kind, std::string_view placementId, AdUnitBehaviour behaviour);
  static void ResetConfiguration();
  static AdUnitBehaviour BehaviourOf(AdKind kind, std::string_view placementId);

  // Each operation returns at once; the listener hears the outcome on a worker thread. Showing a
  // unit that is not loaded fails to play; a successful show uses the load up.
  static void LoadRewardedVideo(std::string placementId,
                                std::shared_ptr<RewardedVideoListener> listener);
  static void ShowRewardedVideo(std::string placementId,
                                std::shared_ptr<RewardedVideoListener> listener);
  static void LoadNative(std::string unitId, std::shared_ptr<NativeAdListener> listener);
  static void ShowNative(std::string unitId, std::shared_ptr<NativeAdListener> listener);
  static void LoadBanner(std::string placementId, std::shared_ptr<BannerListener> listener);
  static void ShowBanner(std::string placementId, std::shared_ptr<BannerListener> listener);
  static void HideBanner(std::string placementId, std::shared_ptr<BannerListener> listener);
  static void LoadInterstitial(std::string placementId,
                               std::shared_ptr<InterstitialListener> listener);
  static void ShowInterstitial(std::string placementId,
                               std::shared_ptr<InterstitialListener> listener);
  static bool IsReady(AdKind kind, std::string_view placementId);

  // Runs work on the worker that serves `key`, after the work queued there before it.
  static void Post(std::string_view key, std::function<void()> work);
  // Blocks until every worker has run out of work (tests).
  static void WaitIdle();
  // Frame-stepped mode (recorded and replayed sessions): posted work waits, in posting order,
  // for RunPosted(), which runs it on the calling thread, so each event lands in a frame that
  // follows from the game's calls and not from the workers' timing.
  // `observe` hears the key of each piece of work ("<kind number>:<placement>") before it runs.
  static void SetFrameStepped(bool on);
  static void RunPosted(const std::function<void(std::string_view key)>& observe = {});

  // Raises one event on the listener by its SDK name, converting the arguments to the event's
  // parameter types; false (nothing raised) for an unknown name or arguments that do not fit.
  // Runs on the calling thread.
  static bool RaiseEvent(RewardedVideoListener& l, std::string_view event,
                         const std::vector<EventArg>& args);
  static bool RaiseEvent(NativeAdListener& l, std::string_view event,
                         const std::vector<EventArg>& args);
  static bool RaiseEvent(BannerListener& l, std::string_view event,
                         const std::vector<EventArg>& args);
  static bool RaiseEvent(InterstitialListener& l, std::string_view event,
                         const std::vector<EventArg>& args);

  static constexpr int kWorkerCount = 2;
};

}  // namespace sdk

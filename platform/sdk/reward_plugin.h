// Stand-in for the reward plugin: its Java class, reached through the Java bridge with static
// calls, and its message receiver. As on a device, the Java side answers by sending messages
// (method name and text) that the receiver, a component on a scene object of the plugin's own,
// delivers on the main thread in the frame's Update; the plugin's script facade turns them into
// listener calls.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/behaviour.h"

namespace sdk {

// The plugin's Java class as the facade names it.
inline constexpr const char* kRewardPluginClass = "com/apphost/reward/RewardPlugin";

struct RewardPluginBehaviour {
  bool initFails = false;
  int initFailCode = 2001;
  std::string initFailMessage = "init failed";
  bool stuffOpen = true;               // the cash-reward switch reported after init
  std::string inviteCode = "AH-0001";  // "" reports no invitation code
  bool hasInterstitial = true;
  bool hasRewardedVideo = true;
  bool reward = true;  // a rewarded video ends with the reward
  bool click = false;  // the viewer taps the ad
};

// The plugin's listener interfaces; the facade calls them on the main thread.
class PluginClientListener {
 public:
  virtual ~PluginClientListener() = default;
  virtual void onStuffTurnChanged(bool isOpen) = 0;
  virtual void onInviteCode(const std::optional<std::string>& inviteCode) = 0;
};

class PluginInterstitialAdListener {
 public:
  virtual ~PluginInterstitialAdListener() = default;
  virtual void onInterstitialAdShow(const std::optional<std::string>& gameEntry) = 0;
  virtual void onInterstitialAdClicked(const std::optional<std::string>& gameEntry) = 0;
  virtual void onInterstitialAdClose(const std::optional<std::string>& gameEntry) = 0;
};

class PluginRewardedVideoAdListener {
 public:
  virtual ~PluginRewardedVideoAdListener() = default;
  virtual void onRewardedVideoAdPlayStart(const std::optional<std::string>& gameEntry) = 0;
  virtual void onRewardedVideoAdClosed(const std::optional<std::string>& gameEntry) = 0;
  virtual void onRewardedVideoAdPlayClicked(const std::optional<std::string>& gameEntry) = 0;
  virtual void onReward(const std::optional<std::string>& gameEntry) = 0;
};

struct PluginMessage {
  std::string method;
  std::string arg;
  std::string arg2;
};

class RewardPlugin {
 public:
  // Registers the Java class's static methods with the bridge (once; later calls do nothing).
  static void Install();
  static void Configure(RewardPluginBehaviour behaviour);
  static RewardPluginBehaviour Behaviour();

  // What the Java side sends to the receiver; any thread.
  static void SendMessage(PluginMessage message);
  // The messages sent since the last take, oldest first.
  static std::vector<PluginMessage> TakeMessages();

  // What the Java side was asked (tests and diagnostics).
  struct Record {
    std::vector<std::string> calls;                           // "method(arg,arg)"
    std::vector<std::pair<std::string, std::string>> events;  // logEvent / logEventStatus
    bool bannerShown = false;
    int bannerPosition = 0;
    bool logDebug = false;
    bool initialised = false;
  };
  static Record Recorded();
  // Clears the record, the messages and the configuration.
  static void Reset();
  // Hears each message as the receiver delivers it (session recordings); main thread.
  static void SetDeliveryObserver(std::function<void(const PluginMessage&)> observe);
};

// The plugin's message receiver; the facade adds it to a scene object of its own.
class RewardPluginReceiver : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "RewardPluginReceiver"; }
  void Update() override;
  std::function<void(const PluginMessage&)> handler;
};

}  // namespace sdk

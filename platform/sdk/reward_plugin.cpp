/*
 * Plays the Java side of a reward plugin from a configurable script of outcomes. Install registers
 * handlers with the Java bridge; each one first records its call and takes a copy of the
 * configuration through Called, then checks its arguments, updates the record or queues messages.
 * The queue is emptied by the receiver's Update, so an answer reaches the handler there and not
 * inside the bridge call. Configuration, messages and record share one mutex, which is held for
 * short steps and released between them.
 */
#include "platform/sdk/reward_plugin.h"

#include <mutex>

#include "platform/engine/base/log.h"
#include "platform/sdk/java_bridge.h"

namespace sdk {
namespace {

struct PluginState {
  std::mutex mutex;
  RewardPluginBehaviour behaviour;
  std::vector<PluginMessage> messages;
  RewardPlugin::Record record;
  bool installed = false;
};

PluginState& ThePlugin() {
  static PluginState* s = new PluginState();
  return *s;
}

std::string Joined(const std::vector<std::string>& args) {
  std::string out;
  // The comma goes before each argument but the first, so {"a","b"} gives "a,b" and an empty list
  // gives "". Commas inside an argument are not escaped.
  for (size_t i = 0; i < args.size(); ++i) out += (i ? "," : "") + args[i];
  return out;
}

// Returns a reference into args, so the result lives no longer than the caller's vector. A missing
// argument becomes a Java-style exception: index 1 of a one-element list reports that 2 arguments
// are expected.
const std::string& Arg(const std::vector<std::string>& args, size_t i, std::string_view method) {
  if (i >= args.size())
    throw JavaException("java.lang.IllegalArgumentException: " + std::string(method) + " expects " +
                        std::to_string(i + 1) + " argument(s)");
  return args[i];
}

// Records the call and returns the configuration in force.
RewardPluginBehaviour Called(std::string_view method, const std::vector<std::string>& args) {
  PluginState& s = ThePlugin();
  std::lock_guard lock(s.mutex);
  // Happens before the handlers check arguments or initialisation, so a rejected call is in the
  // record too. A banner call with "1" is stored as "showBannerAd(1)".
  s.record.calls.push_back(std::string(method) + "(" + Joined(args) + ")");
  return s.behaviour;
}

// Runs fn with the plugin's mutex held. The mutex is not recursive, so fn must not call
// SendMessage, Called, RequireInit or anything else here that locks it; handlers copy what they
// need out of fn and send their messages afterwards.
template <class Fn>
void WithPlugin(Fn&& fn) {
  PluginState& s = ThePlugin();
  std::lock_guard lock(s.mutex);
  fn(s);
}

void RequireInit(std::string_view method) {
  PluginState& s = ThePlugin();
  std::lock_guard lock(s.mutex);
  if (!s.record.initialised)
    throw JavaException("java.lang.IllegalStateException: " + std::string(method) + " before init");
}

using Args = std::vector<std::string>;

}  // namespace

void RewardPlugin::Install() {
  {
    PluginState& s = ThePlugin();
    std::lock_guard lock(s.mutex);
    // The flag is set under the lock, so of two threads arriving together one registers the
    // methods. Reset leaves it set, as it does not touch the bridge.
    if (s.installed) return;
    s.installed = true;
  }
  const std::string cls = kRewardPluginClass;
  JavaBridge::RegisterStatic(cls, "init", [](const Args& a) {
    // b is a snapshot: a Configure from another thread during the call does not change the outcome
    // halfway.
    const auto b = Called("init", a);
    Arg(a, 0, "init");
    // A failed init leaves the initialised flag as it was, so an earlier success still counts.
    if (b.initFails) {
      SendMessage({"onInitFail", std::to_string(b.initFailCode), b.initFailMessage});
      return std::string();
    }
    // Set before the success message is queued, so whoever reacts to that message can already show
    // ads. With the default configuration the queue receives onInitSuccess, onStuffTurnChanged
    // with "true", then onInviteCode with "AH-0001".
    WithPlugin([](PluginState& s) { s.record.initialised = true; });
    SendMessage({"onInitSuccess", "", ""});
    SendMessage({"onStuffTurnChanged", b.stuffOpen ? "true" : "false", ""});
    if (!b.inviteCode.empty()) SendMessage({"onInviteCode", b.inviteCode, ""});
    return std::string();
  });
  JavaBridge::RegisterStatic(cls, "showBannerAd", [](const Args& a) {
    Called("showBannerAd", a);
    RequireInit("showBannerAd");
    const std::string& pos = Arg(a, 0, "showBannerAd");
    // Limits the text to two values, which also means the stoi below cannot throw. A refused
    // position leaves a banner already showing unchanged.
    if (pos != "1" && pos != "2")
      throw JavaException("java.lang.IllegalArgumentException: banner position " + pos);
    WithPlugin([&](PluginState& s) {
      s.record.bannerShown = true;
      s.record.bannerPosition = std::stoi(pos);
    });
    SendMessage({"onBannerAdShow", pos, ""});
    return std::string();
  });
  JavaBridge::RegisterStatic(cls, "dismissBannerAd", [](const Args& a) {
    Called("dismissBannerAd", a);
    bool wasShown = false;
    WithPlugin([&](PluginState& s) {
      // Reading and clearing in one locked step means two dismissals cannot both see the banner as
      // shown, so one showing gives at most one dismiss message. Dismissing without a banner is
      // allowed and sends nothing.
      wasShown = s.record.bannerShown;
      s.record.bannerShown = false;
    });
    if (wasShown) SendMessage({"onBannerAdDismiss", "", ""});
    return std::string();
  });
  JavaBridge::RegisterStatic(cls, "hasInterstitialAd", [](const Args& a) {
    const auto b = Called("hasInterstitialAd", a);
    Arg(a, 0, "hasInterstitialAd");
    bool ok = false;
    // Before init this answers "false" where the show call would throw.
    WithPlugin([&](PluginState& s) { ok = s.record.initialised && b.hasInterstitial; });
    return std::string(ok ? "true" : "false");
  });
  JavaBridge::RegisterStatic(cls, "showInterstitialAd", [](const Args& a) {
    const auto b = Called("showInterstitialAd", a);
    RequireInit("showInterstitialAd");
    const std::string& entry = Arg(a, 0, "showInterstitialAd");
    // With no ad configured the call is still recorded but no message follows, so a caller must
    // not wait for a close.
    if (!b.hasInterstitial) return std::string();
    SendMessage({"onInterstitialAdShow", entry, ""});
    if (b.click) SendMessage({"onInterstitialAdClicked", entry, ""});
    SendMessage({"onInterstitialAdClose", entry, ""});
    return std::string();
  });
  JavaBridge::RegisterStatic(cls, "hasRewardedVideoAd", [](const Args& a) {
    const auto b = Called("hasRewardedVideoAd", a);
    Arg(a, 0, "hasRewardedVideoAd");
    bool ok = false;
    WithPlugin([&](PluginState& s) { ok = s.record.initialised && b.hasRewardedVideo; });
    return std::string(ok ? "true" : "false");
  });
  JavaBridge::RegisterStatic(cls, "showRewardedVideoAd", [](const Args& a) {
    const auto b = Called("showRewardedVideoAd", a);
    RequireInit("showRewardedVideoAd");
    const std::string& entry = Arg(a, 0, "showRewardedVideoAd");
    if (!b.hasRewardedVideo) return std::string();
    SendMessage({"onRewardedVideoAdPlayStart", entry, ""});
    if (b.click) SendMessage({"onRewardedVideoAdPlayClicked", entry, ""});
    // The reward is queued ahead of the close, so a listener knows the result by the time the
    // video closes. With the defaults the order is start, reward, closed.
    if (b.reward) SendMessage({"onReward", entry, ""});
    SendMessage({"onRewardedVideoAdClosed", entry, ""});
    return std::string();
  });
  JavaBridge::RegisterStatic(cls, "logEvent", [](const Args& a) {
    Called("logEvent", a);
    const std::string& name = Arg(a, 0, "logEvent");
    // An event without a status is stored with an empty value, the same as logEventStatus with "".
    WithPlugin([&](PluginState& s) { s.record.events.emplace_back(name, ""); });
    return std::string();
  });
  JavaBridge::RegisterStatic(cls, "logEventStatus", [](const Args& a) {
    Called("logEventStatus", a);
    const std::string& name = Arg(a, 0, "logEventStatus");
    const std::string& value = Arg(a, 1, "logEventStatus");
    WithPlugin([&](PluginState& s) { s.record.events.emplace_back(name, value); });
    return std::string();
  });
  JavaBridge::RegisterStatic(cls, "setLogDebug", [](const Args& a) {
    Called("setLogDebug", a);
    const std::string& on = Arg(a, 0, "setLogDebug");
    WithPlugin([&](PluginState& s) { s.record.logDebug = on == "true"; });
    return std::string();
  });
}

void RewardPlugin::Configure(RewardPluginBehaviour behaviour) {
  WithPlugin([&](PluginState& s) { s.behaviour = std::move(behaviour); });
}

RewardPluginBehaviour RewardPlugin::Behaviour() {
  RewardPluginBehaviour b;
  WithPlugin([&](PluginState& s) { b = s.behaviour; });
  return b;
}

void RewardPlugin::SendMessage(PluginMessage message) {
  WithPlugin([&](PluginState& s) { s.messages.push_back(std::move(message)); });
}

std::vector<PluginMessage> RewardPlugin::TakeMessages() {
  std::vector<PluginMessage> out;
  // The swap empties the queue in one step, so a message sent meanwhile lands in either this batch
  // or the next, never in both.
  WithPlugin([&](PluginState& s) { out.swap(s.messages); });
  return out;
}

RewardPlugin::Record RewardPlugin::Recorded() {
  Record r;
  WithPlugin([&](PluginState& s) { r = s.record; });
  return r;
}

void RewardPlugin::Reset() {
  WithPlugin([](PluginState& s) {
    s.behaviour = RewardPluginBehaviour{};
    s.messages.clear();
    s.record = Record{};
  });
}

namespace {
// Kept apart from the plugin state: no mutex guards it, so it must be set on the thread that runs
// Update, and Reset does not remove it.
std::function<void(const PluginMessage&)>& DeliveryObserver() {
  static std::function<void(const PluginMessage&)> observe;
  return observe;
}
}  // namespace

void RewardPlugin::SetDeliveryObserver(std::function<void(const PluginMessage&)> observe) {
  DeliveryObserver() = std::move(observe);
}

void RewardPluginReceiver::Update() {
  // Works on a batch already taken, with the mutex free, so a handler may call the plugin again.
  // Messages it causes wait for the next Update.
  for (const PluginMessage& m : RewardPlugin::TakeMessages()) {
    // The observer hears a message before the handler does, and also when there is no handler and
    // the message is dropped with a warning.
    if (DeliveryObserver()) DeliveryObserver()(m);
    if (handler)
      handler(m);
    else
      engine::Log::Warning("RewardPluginReceiver: no handler for " + m.method);
  }
}

}  // namespace sdk

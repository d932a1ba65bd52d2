// The reward plugin driven through its script facade: calls reach the plugin's Java class
// through the bridge (opened and released per call), answers come back through the plugin's
// receiver on the main thread and reach the host's listeners, which call Lua at once.
#include <gtest/gtest.h>

#include "host/bridges/plugin_callbacks.h"
#include "platform/sdk/java_bridge.h"
#include "platform/sdk/reward_plugin.h"
#include "tests/bridges/bridge_fixture.h"

namespace apphost_test {
namespace {

// Exercises the reward plugin from Lua down to its Java class and back up to Lua listeners. SetUp
// resets the plugin's static state, then registers three listeners whose callback functions are
// recorders, so Calls() shows which callbacks ran, in what order and with what arguments. Answers
// to plugin calls arrive only once Step has run a frame, so tests step before reading them. A
// listener method called directly from a script needs no frame.
class PluginBridgeTest : public BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    sdk::RewardPlugin::Reset();
    Run(R"(
      client = AppFramework.PluginClientCallBack.New()
      inter = AppFramework.PluginInterstitialAdCallBack.New()
      video = AppFramework.PluginRewardedVideoAdCallBack.New()
      for _, p in ipairs({"OnStuffTurnChanged_Lua", "OnInviteCode_Lua"}) do client[p] = record(p) end
      for _, p in ipairs({"OnInterstitialAdShow_Lua", "OnInterstitialAdClicked_Lua",
                          "OnInterstitialAdClose_Lua"}) do inter[p] = record(p) end
      for _, p in ipairs({"OnRewardedVideoAdPlayStart_Lua", "OnRewardedVideoAdClosed_Lua",
                          "OnRewardedVideoAdPlayClicked_Lua", "OnReward_Lua"}) do video[p] = record(p) end
      RewardPlugin.SetClientListener(client)
      RewardPlugin.SetInterstitialListener(inter)
      RewardPlugin.SetRewardedVideoListener(video)
    )");
  }
};

// One Init gives three callbacks in a fixed order: the success function first, then the two client
// signals. The log writes the boolean as True, while Lua's tostring gives true.
TEST_F(PluginBridgeTest, InitAnswersOnTheMainThreadWithTheClientSignals) {
  Run("RewardPlugin.Init(record('initOk'), record('initFail'))");
  EXPECT_EQ(Calls(), "") << "answers wait for the receiver's frame";
  Step(0.016);
  EXPECT_EQ(Calls(), R"(initOk();OnStuffTurnChanged_Lua(true);OnInviteCode_Lua("AH-0001"))");
  EXPECT_TRUE(log_.Contains("onStuffTurnChanged :True"));
  EXPECT_TRUE(log_.Contains("onInviteCode :AH-0001"));
  EXPECT_EQ(sdk::RewardPlugin::Recorded().calls.front(), "init(1.4.2)");
  // Zero means that each Java class opened for a call was released again, the balance that later
  // tests check too.
  EXPECT_EQ(sdk::JavaClass::OpenCount(), 0);
}

TEST_F(PluginBridgeTest, InitFailureGivesCodeAndMessageAndSwitchOffIsFalse) {
  sdk::RewardPluginBehaviour b;
  b.initFails = true;
  // Set after the fixture's reset and before Init, so that this Init is the one that fails.
  sdk::RewardPlugin::Configure(b);
  Run("RewardPlugin.Init(record('initOk'), record('initFail'))");
  Step(0.016);
  EXPECT_EQ(Calls(), R"(initFail(2001, "init failed"))");
  // Clearing calls drops the initFail entry, so the next comparison sees the direct listener call
  // alone.
  Run("calls = {}; client:onStuffTurnChanged(false)");
  EXPECT_EQ(Calls(), "OnStuffTurnChanged_Lua(false)");
  EXPECT_TRUE(log_.Contains("onStuffTurnChanged :False"));
}

TEST_F(PluginBridgeTest, RewardedVideoAndInterstitialCallbacksCarryTheGameEntry) {
  Run("RewardPlugin.Init(nil, nil)");
  Step(0.016);
  // Even with nil functions Init sends the client signals, which the client recorders pick up;
  // calls is emptied after that frame so that only the ad callbacks are compared.
  Run(R"(calls = {}
         assert(RewardPlugin.HasRewardedVideo("shop") == true)
         RewardPlugin.ShowRewardedVideo("shop")
         assert(RewardPlugin.HasInterstitial("level_end") == true)
         RewardPlugin.ShowInterstitial("level_end"))");
  Step(0.016);
  // Both ads are shown in one script and answered in one frame, in the order they were requested.
  // The reward comes before the video's close.
  EXPECT_EQ(Calls(), R"(OnRewardedVideoAdPlayStart_Lua("shop");OnReward_Lua("shop");)"
                     R"(OnRewardedVideoAdClosed_Lua("shop");OnInterstitialAdShow_Lua("level_end");)"
                     R"(OnInterstitialAdClose_Lua("level_end"))");
  for (const char* line :
       {"onRewardedVideoAdPlayStart :shop", "onReward :shop", "onRewardedVideoAdClosed :shop",
        "onInterstitialAdShow :level_end", "onInterstitialAdClose :level_end"})
    EXPECT_TRUE(log_.Contains(line)) << line;
  EXPECT_EQ(sdk::JavaClass::OpenCount(), 0);
}

TEST_F(PluginBridgeTest, RewardWithoutItsFunctionIsLoggedAndLost) {
  // The listener method is called directly with its Lua function removed. The log line is still
  // written, no error stops the script, and nothing is kept for a later delivery.
  Run("video.OnReward_Lua = nil; calls = {}; video:onReward('shop')");
  EXPECT_TRUE(log_.Contains("onReward :shop"));
  EXPECT_EQ(Calls(), "");
}

TEST_F(PluginBridgeTest, EveryFacadeCallReachesItsJavaMethod) {
  Run(R"(RewardPlugin.Init(nil, nil)
         RewardPlugin.ShowBanner(RewardPlugin.BannerTopCenter)
         RewardPlugin.DismissBanner()
         RewardPlugin.LogEvent("level_start")
         RewardPlugin.LogEventStatus("level", "3")
         RewardPlugin.SetLogDebug(true))");
  const auto r = sdk::RewardPlugin::Recorded();
  // Calls are recorded as they are made, so no frame is stepped. BannerTopCenter reaches Java as
  // 2, and the status "3" is passed as text.
  EXPECT_EQ(r.calls, (std::vector<std::string>{"init(1.4.2)", "showBannerAd(2)",
                                               "dismissBannerAd()", "logEvent(level_start)",
                                               "logEventStatus(level,3)", "setLogDebug(true)"}));
  EXPECT_TRUE(r.logDebug);
  EXPECT_FALSE(r.bannerShown);
  // Dismissing the banner clears the shown flag but leaves the last position in the record.
  EXPECT_EQ(r.bannerPosition, 2);
}

TEST_F(PluginBridgeTest, JavaExceptionReachesTheCallerAfterTheClassIsReleased) {
  // Before init the plugin refuses to show.
  auto result = L().DoString("RewardPlugin.ShowRewardedVideo('shop')", "show");
  // An empty result means that the chunk raised an error: the Java exception has become a Lua
  // error.
  EXPECT_FALSE(result.has_value());
  EXPECT_TRUE(log_.Contains("showRewardedVideoAd before init"));
  EXPECT_EQ(sdk::JavaClass::OpenCount(), 0);
  // After Init a refused argument takes the same path. Position 7 raises, pcall catches it, and
  // the message names the position.
  Run(R"(RewardPlugin.Init(nil, nil)
         local ok, err = pcall(RewardPlugin.ShowBanner, 7)
         assert(not ok and tostring(err):find("banner position 7"), tostring(err)))");
  EXPECT_EQ(sdk::JavaClass::OpenCount(), 0);
}

TEST_F(PluginBridgeTest, ListenerErrorIsReportedAndTheNextCallbackStillRuns) {
  // Replaces the recorder for the first of the three video callbacks, so the start is absent from
  // the calls compared below while the reward and the close are still there.
  Run("video.OnRewardedVideoAdPlayStart_Lua = function() error('start broke') end");
  Run("RewardPlugin.Init(nil, nil)");
  Step(0.016);
  Run("calls = {}; RewardPlugin.ShowRewardedVideo('shop')");
  Step(0.016);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "start broke"));
  EXPECT_EQ(Calls(), R"(OnReward_Lua("shop");OnRewardedVideoAdClosed_Lua("shop"))");
}

}  // namespace
}  // namespace apphost_test

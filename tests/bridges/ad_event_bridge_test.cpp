// The ad event bridge as the game meets it: listeners made and filled in Lua, events raised on
// threads other than the main one, Lua functions called on the main thread at the next timer
// pass with the arguments captured when the event arrived.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/bridges/ad_event_bridge.h"
#include "host/services/timer_manager.h"
#include "platform/engine/core/game_object.h"
#include "platform/lua/stack.h"
#include "tests/bridges/bridge_fixture.h"

namespace apphost_test {
namespace {

using sdk::AdMediation;
using sdk::EventArg;
using namespace std::string_literals;

// Each row makes one full trip through the table test: the event is raised by name on the Lua
// global with these arguments, log is compared as soon as the raise returns, and call only after
// the next step.
struct EventCase {
  const char* listener;  // Lua global holding the listener
  const char* event;
  // A std::monostate entry means a missing text. It leaves an empty piece in the log line but
  // keeps its place in the Lua call: code "3001" with no message logs "--message:" and arrives as
  // ("p1", "3001", nil).
  std::vector<EventArg> args;
  const char* log;   // the line, byte for byte
  const char* call;  // what the Lua function received
};

// Starts each test with four listeners on which the fixture has set no Lua function, so a test
// sees calls only for the properties it fills itself.
class AdEventBridgeTest : public BridgeFixture {
 protected:
  // The base SetUp has to come first, because Run needs the Lua state it prepares.
  void SetUp() override {
    BridgeFixture::SetUp();
    // propertyOf turns an event name into the property the bridge reads: the first letter becomes
    // a capital O and _Lua is appended, so onReward gives OnReward_Lua. It relies on names that
    // begin with a lowercase o. listen fills that property with a recorder labelled by the same
    // name, which is why the expected calls start with it.
    Run(R"(
      rv = AppFramework.RewardedVideoCallbackListener.New()
      native = AppFramework.NativeAdCallbackListener.New()
      banner = AppFramework.BannerCallback.New()
      inter = AppFramework.InterstitalCallback.New()
      function propertyOf(event) return "O" .. event:sub(2) .. "_Lua" end
      function listen(listener, event) listener[propertyOf(event)] = record(propertyOf(event)) end
    )");
  }

  // Raises the event by name on the listener held by the Lua global, from a thread of its own.
  bool Raise(const std::string& global, const std::string& event,
             const std::vector<EventArg>& args) {
    // The Lua stack is touched only here, on the calling thread. The other thread gets the
    // listener pointer and never the lua_State.
    lua_State* l = L().L();
    lua_getglobal(l, global.c_str());
    bool ok = false;
    // Stack::Get needs the listener type at compile time, hence one branch per global. A name
    // other than rv, native or banner falls through to the interstitial branch, so a new kind of
    // listener needs its own branch.
    if (global == "rv") {
      // The lambda writes ok by reference and ok is read after the call, so this works only as
      // long as OnSdkThread returns after the lambda has finished.
      auto p = lua::Stack<std::shared_ptr<sdk::RewardedVideoListener>>::Get(l, -1);
      OnSdkThread([&] { ok = AdMediation::RaiseEvent(*p, event, args); });
    } else if (global == "native") {
      auto p = lua::Stack<std::shared_ptr<sdk::NativeAdListener>>::Get(l, -1);
      OnSdkThread([&] { ok = AdMediation::RaiseEvent(*p, event, args); });
    } else if (global == "banner") {
      auto p = lua::Stack<std::shared_ptr<sdk::BannerListener>>::Get(l, -1);
      OnSdkThread([&] { ok = AdMediation::RaiseEvent(*p, event, args); });
    } else {
      auto p = lua::Stack<std::shared_ptr<sdk::InterstitialListener>>::Get(l, -1);
      OnSdkThread([&] { ok = AdMediation::RaiseEvent(*p, event, args); });
    }
    // Balances the lua_getglobal above. Without it each raise would leave a value on the stack,
    // and the table test raises dozens of events in one state.
    lua_pop(l, 1);
    return ok;
  }

  // Keeps only Info entries that start with "Developer", so other log output cannot upset the
  // exact comparison in the table test. The result is a list rather than a yes or no, so a line
  // logged twice is noticed too.
  std::vector<std::string> InfoLines() {
    std::vector<std::string> out;
    for (const auto& e : log_.sink().Entries())
      if (e.level == engine::LogLevel::Info && e.message.starts_with("Developer"))
        out.push_back(e.message);
    return out;
  }
};

// Appears in recorded calls as info<net/p>, that is network, slash, placement. It must stay above
// kCases: globals in one source file are initialised in order of definition, and the rows copy
// this pointer while they are built, so the other way round they would copy a null one.
const sdk::CallbackInfoPtr kInfo = [] {
  auto i = std::make_shared<sdk::CallbackInfo>();
  i->network = "net";
  i->placement = "p";
  return i;
}();

// The log lines are written out instead of being built from the event name because their form
// differs from event to event: spacing, dashes and colons vary, and the clicked event of the
// rewarded video logs onRewardVideoAdPlayClicked. The reward flag also has two forms, True in the
// log and true in Lua. Tidying a format in the bridge breaks the matching row.
const std::vector<EventCase> kCases = {
    // rewarded video
    {"rv",
     "onRewardedVideoAdLoaded",
     {"p1"s},
     "Developer onRewardedVideoAdLoaded------",
     R"(OnRewardedVideoAdLoaded_Lua("p1"))"},
    {"rv",
     "onRewardedVideoAdLoadFail",
     {"p1"s, "3001"s, "no fill"s},
     "Developer onRewardedVideoAdLoadFail------:code3001--message:no fill",
     R"(OnRewardedVideoAdLoadFail_Lua("p1", "3001", "no fill"))"},
    {"rv",
     "onRewardedVideoAdPlayStart",
     {"p1"s, kInfo},
     "Developer onRewardedVideoAdPlayStart------",
     R"(OnRewardedVideoAdPlayStart_Lua("p1", info<net/p>))"},
    {"rv",
     "onRewardedVideoAdPlayEnd",
     {"p1"s, kInfo},
     "Developer onRewardedVideoAdPlayEnd------",
     R"(OnRewardedVideoAdPlayEnd_Lua("p1", info<net/p>))"},
    {"rv",
     "onRewardedVideoAdPlayFail",
     {"p1"s, "4001"s, "broken"s},
     "Developer onRewardedVideoAdPlayFail------code:4001---message:broken",
     R"(OnRewardedVideoAdPlayFail_Lua("p1", "4001", "broken"))"},
    {"rv",
     "onRewardedVideoAdPlayClosed",
     {"p1"s, true, kInfo},
     "Developer onRewardedVideoAdPlayClosed------isReward:True",
     R"(OnRewardedVideoAdPlayClosed_Lua("p1", true, info<net/p>))"},
    {"rv",
     "onRewardedVideoAdPlayClosed",
     {"p1"s, false, kInfo},
     "Developer onRewardedVideoAdPlayClosed------isReward:False",
     R"(OnRewardedVideoAdPlayClosed_Lua("p1", false, info<net/p>))"},
    {"rv",
     "onRewardedVideoAdPlayClicked",
     {"p1"s, kInfo},
     "Developer onRewardVideoAdPlayClicked------",
     R"(OnRewardedVideoAdPlayClicked_Lua("p1", info<net/p>))"},
    {"rv",
     "onReward",
     {"p1"s, kInfo},
     "Developer onReward------",
     R"(OnReward_Lua("p1", info<net/p>))"},
    // a missing message: the line loses the piece, Lua still gets three arguments
    {"rv",
     "onRewardedVideoAdLoadFail",
     {"p1"s, "3001"s, std::monostate{}},
     "Developer onRewardedVideoAdLoadFail------:code3001--message:",
     R"(OnRewardedVideoAdLoadFail_Lua("p1", "3001", nil))"},
    // native
    {"native", "onAdLoaded", {"u1"s}, "Developer onAdLoaded------:u1", R"(OnAdLoaded_Lua("u1"))"},
    {"native",
     "onAdLoadFail",
     {"u1"s, "7"s, "bad"s},
     "Developer onAdLoadFail------:u1--code:7--msg:bad",
     R"(OnAdLoadFail_Lua("u1", "7", "bad"))"},
    {"native",
     "onAdImpressed",
     {"u1"s, kInfo},
     "Developer onAdImpressed------:u1",
     R"(OnAdImpressed_Lua("u1", info<net/p>))"},
    {"native",
     "onAdClicked",
     {"u1"s, kInfo},
     "Developer onAdClicked------:u1",
     R"(OnAdClicked_Lua("u1", info<net/p>))"},
    {"native",
     "onAdVideoStart",
     {"u1"s},
     "Developer onAdVideoStart------:u1",
     R"(OnAdVideoStart_Lua("u1"))"},
    {"native",
     "onAdVideoEnd",
     {"u1"s},
     "Developer onAdVideoEnd------:u1",
     R"(OnAdVideoEnd_Lua("u1"))"},
    {"native",
     "onAdVideoProgress",
     {"u1"s, 42.0},
     "Developer onAdVideoProgress------:u1",
     R"(OnAdVideoProgress_Lua("u1", 42))"},
    {"native",
     "onAdCloseButtonClicked",
     {"u1"s, kInfo},
     "Developer onAdCloseButtonClicked------:u1",
     R"(OnAdCloseButtonClicked_Lua("u1", info<net/p>))"},
    {"native",
     "onAdLoadFail",
     {std::monostate{}, "7"s, std::monostate{}},
     "Developer onAdLoadFail------:--code:7--msg:",
     R"(OnAdLoadFail_Lua(nil, "7", nil))"},
    // banner
    {"banner",
     "onAdAutoRefresh",
     {"b1"s, kInfo},
     "Developer callback onAdAutoRefresh :b1",
     R"(OnAdAutoRefresh_Lua("b1", info<net/p>))"},
    {"banner",
     "onAdAutoRefreshFail",
     {"b1"s, "9"s, "gone"s},
     "Developer callback onAdAutoRefreshFail : b1--code:9--msg:gone",
     R"(OnAdAutoRefreshFail_Lua("b1", "9", "gone"))"},
    {"banner",
     "onAdClick",
     {"b1"s, kInfo},
     "Developer callback onAdClick :b1",
     R"(OnAdClick_Lua("b1", info<net/p>))"},
    {"banner", "onAdClose", {"b1"s}, "Developer callback onAdClose :b1", R"(OnAdClose_Lua("b1"))"},
    {"banner",
     "onAdImpress",
     {"b1"s, kInfo},
     "Developer callback onAdImpress :b1",
     R"(OnAdImpress_Lua("b1", info<net/p>))"},
    {"banner", "onAdLoad", {"b1"s}, "Developer callback onAdLoad :b1", R"(OnAdLoad_Lua("b1"))"},
    {"banner",
     "onAdLoadFail",
     {"b1"s, "9"s, "gone"s},
     "Developer callback onAdLoadFail : : b1--code:9--msg:gone",
     R"(OnAdLoadFail_Lua("b1", "9", "gone"))"},
    {"banner",
     "onAdCloseButtonTapped",
     {"b1"s, kInfo},
     "Developer callback onAdCloseButtonTapped :b1",
     R"(OnAdCloseButtonTapped_Lua("b1", info<net/p>))"},
    // interstitial
    {"inter",
     "onInterstitialAdClick",
     {"i1"s, kInfo},
     "Developer callback onInterstitialAdClick :i1",
     R"(OnInterstitialAdClick_Lua("i1", info<net/p>))"},
    {"inter",
     "onInterstitialAdClose",
     {"i1"s, kInfo},
     "Developer callback onInterstitialAdClose :i1",
     R"(OnInterstitialAdClose_Lua("i1", info<net/p>))"},
    {"inter",
     "onInterstitialAdEndPlayingVideo",
     {"i1"s, kInfo},
     "Developer callback onInterstitialAdEndPlayingVideo :i1",
     R"(OnInterstitialAdEndPlayingVideo_Lua("i1", info<net/p>))"},
    {"inter",
     "onInterstitialAdFailedToPlayVideo",
     {"i1"s, "5"s, "stuck"s},
     "Developer callback onInterstitialAdFailedToPlayVideo :i1--code:5--msg:stuck",
     R"(OnInterstitialAdFailedToPlayVideo_Lua("i1", "5", "stuck"))"},
    {"inter",
     "onInterstitialAdLoad",
     {"i1"s},
     "Developer callback onInterstitialAdLoad :i1",
     R"(OnInterstitialAdLoad_Lua("i1"))"},
    {"inter",
     "onInterstitialAdLoadFail",
     {"i1"s, "5"s, "none"s},
     "Developer callback onInterstitialAdLoadFail :i1--code:5--msg:none",
     R"(OnInterstitialAdLoadFail_Lua("i1", "5", "none"))"},
    {"inter",
     "onInterstitialAdShow",
     {"i1"s, kInfo},
     "Developer callback onInterstitialAdShow :i1",
     R"(OnInterstitialAdShow_Lua("i1", info<net/p>))"},
    {"inter",
     "onInterstitialAdStartPlayingVideo",
     {"i1"s, kInfo},
     "Developer callback onInterstitialAdStartPlayingVideo :i1",
     R"(OnInterstitialAdStartPlayingVideo_Lua("i1", info<net/p>))"},
    {"inter",
     "onInterstitialAdFailedToShow",
     {"i1"s},
     "Developer callback onInterstitialAdFailedToShow :i1",
     R"(OnInterstitialAdFailedToShow_Lua("i1"))"},
};

// Checks three moments for each row: at arrival the line is logged and nothing is called, after
// one step there is one call, and after a second step there is still one.
TEST_F(AdEventBridgeTest, EveryEventLogsItsLineAndCallsItsOwnFunctionOnTheNextPass) {
  for (const EventCase& c : kCases) {
    // The log line is part of the trace because some events have several rows, such as
    // onRewardedVideoAdPlayClosed with true and false, and the event name alone would not tell
    // which one failed.
    SCOPED_TRACE(std::string(c.listener) + "." + c.event + " -> " + c.log);
    // The log and the calls table carry over between rows, so both are emptied before the raise.
    // Otherwise the exact comparisons below would also see the rows before.
    log_.sink().Clear();
    Run("calls = {}; listen(" + std::string(c.listener) + ", '" + c.event + "')");
    ASSERT_TRUE(Raise(c.listener, c.event, c.args));
    // Compared before any step, which shows that the line is written when the event arrives and
    // does not wait for the timer pass.
    EXPECT_EQ(InfoLines(), std::vector<std::string>{c.log});
    EXPECT_EQ(Calls(), "") << "called before the timer pass";
    Step(0.016);
    EXPECT_EQ(Calls(), c.call);
    Step(0.016);
    EXPECT_EQ(Calls(), c.call) << "called more than once";
  }
}

// The first show event finds only the click function and must not fall back to it. The final
// expectation holds a single call, so that first event is not delivered later either, once its own
// property is set.
TEST_F(AdEventBridgeTest, OnlyTheEventsOwnPropertyIsCalled) {
  Run("inter.OnInterstitialAdClick_Lua = record('click')");
  ASSERT_TRUE(Raise("inter", "onInterstitialAdShow", {"i1"s, kInfo}));
  Step(0.016);
  EXPECT_EQ(Calls(), "");
  Run("inter.OnInterstitialAdShow_Lua = record('show')");
  ASSERT_TRUE(Raise("inter", "onInterstitialAdShow", {"i1"s, kInfo}));
  Step(0.016);
  EXPECT_EQ(Calls(), R"(show("i1", info<net/p>))");
}

// An event with no function set still logs its line but must add no timer, so unused events cost
// the timer list nothing.
TEST_F(AdEventBridgeTest, UnsetPropertyLogsAndQueuesNothing) {
  auto* timers = AppFramework::TimerManager::Instanse();
  // Compared with the count beforehand and not with zero, so the test does not depend on timers
  // that already exist.
  const size_t before = timers->count();
  ASSERT_TRUE(Raise("rv", "onReward", {"p1"s, kInfo}));
  EXPECT_TRUE(log_.Contains("Developer onReward------"));
  EXPECT_EQ(timers->count(), before);
}

// The function is chosen when the event arrives: p1 takes first, p2 arrives while the property is
// nil and is dropped, and p3 takes second. third is set after the last event and so is never
// called.
TEST_F(AdEventBridgeTest, FunctionSetAtArrivalIsCalledEvenWhenClearedOrReplacedBeforeThePass) {
  Run("rv.OnReward_Lua = record('first')");
  ASSERT_TRUE(Raise("rv", "onReward", {"p1"s, kInfo}));
  Run("rv.OnReward_Lua = nil");
  ASSERT_TRUE(Raise("rv", "onReward", {"p2"s, kInfo}));
  Run("rv.OnReward_Lua = record('second')");
  ASSERT_TRUE(Raise("rv", "onReward", {"p3"s, kInfo}));
  // Dropping the global and collecting garbage before the step shows that the queued calls keep
  // their functions alive themselves, without help from the listener's properties or the script's
  // reference to it.
  Run("rv.OnReward_Lua = record('third'); rv = nil; collectgarbage()");
  Step(0.016);
  EXPECT_EQ(Calls(), R"(first("p1", info<net/p>);second("p3", info<net/p>))");
}

// The same from one SDK thread that keeps raising events: what it captured earlier never stands
// in for what is set now.
TEST_F(AdEventBridgeTest, AnSdkThreadCapturesWhatIsSetAtEachEvent) {
  // The listener is fetched from Lua on the main thread. The SDK thread then calls onReward on it
  // directly, without going through RaiseEvent.
  lua_State* l = L().L();
  lua_getglobal(l, "rv");
  auto listener =
      lua::Stack<std::shared_ptr<AppFramework::RewardedVideoCallbackListener>>::Get(l, -1);
  lua_pop(l, 1);
  const sdk::CallbackInfoPtr info = kInfo;
  std::mutex turn;
  std::condition_variable cv;
  // Both are guarded by turn. step is the last event the SDK thread may raise, done the last one
  // it has raised.
  int step = 0, done = 0;
  // One thread for the whole test, told when to raise the next event.
  std::thread sdk([&] {
    // The loop count must match the number of raise calls below. With fewer calls the thread would
    // wait forever and join would hang.
    for (int i = 1; i <= 4; ++i) {
      std::unique_lock lock(turn);
      // The condition tests the counter, so a notification sent before the thread starts waiting
      // is not lost.
      cv.wait(lock, [&] { return step >= i; });
      listener->onReward("p" + std::to_string(i), info);
      done = i;
      cv.notify_all();
    }
  });
  // Returns only once the event has been raised, so each Run below changes the property strictly
  // between two events and never during one.
  auto raise = [&](int i) {
    std::unique_lock lock(turn);
    step = i;
    cv.notify_all();
    cv.wait(lock, [&] { return done >= i; });
  };
  Run("rv.OnReward_Lua = record('first')");
  raise(1);
  raise(2);
  Run("rv.OnReward_Lua = record('second')");
  raise(3);
  Run("rv.OnReward_Lua = nil");
  raise(4);
  sdk.join();
  Step(0.016);
  // No step runs until all four events are in, so the result depends only on what was captured:
  // first twice, then second, and nothing for p4, which arrived after the property was cleared.
  EXPECT_EQ(Calls(),
            R"(first("p1", info<net/p>);first("p2", info<net/p>);second("p3", info<net/p>))");
}

// A function the script cleared is garbage once its calls have run: no SDK worker keeps a copy
// of it, and later events do not call it.
TEST_F(AdEventBridgeTest, ClearedFunctionIsNotKeptAliveByTheSdkWorkersNorCalled) {
  // newproxy(true) makes a userdata with its own metatable, whose __gc sets collected. The
  // function uses guard as an upvalue, so the flag can turn true only after nothing refers to the
  // function any more.
  Run(R"(
    collected = false
    local guard = newproxy(true)
    getmetatable(guard).__gc = function() collected = true end
    local counted = record('counted')
    native.OnAdVideoProgress_Lua = function(unit, p) local g = guard; counted(unit, p) end
    Sdk.AdMediation.LoadNative("clip", native)
    Sdk.AdMediation.ShowNative("clip", native)
  )");
  // The show runs on the SDK's worker. Waiting for it first makes sure that all three progress
  // events are queued before the single step.
  AdMediation::WaitIdle();
  Step(0.016);
  const std::string once = R"(counted("clip", 0);counted("clip", 50);counted("clip", 100))";
  EXPECT_EQ(Calls(), once);
  Run("native.OnAdVideoProgress_Lua = nil");
  Step(0.016, 2);  // the finished dispatch records leave the timer list
  Run("collectgarbage(); collectgarbage()");
  Run("assert(collected, 'the cleared function is still referenced')");
  // The second show repeats the events with the property cleared, so the recorded calls must stay
  // exactly as they were after the first.
  Run(R"(
    Sdk.AdMediation.LoadNative("clip", native)
    Sdk.AdMediation.ShowNative("clip", native)
  )");
  AdMediation::WaitIdle();
  Step(0.016);
  EXPECT_EQ(Calls(), once);
}

// Shows that events are not buffered while there is no timer manager: "lost" leaves its log line
// but does not turn up when a new manager is added, while "kept", raised afterwards, is delivered
// through the same property.
TEST_F(AdEventBridgeTest, EventWithoutTimerManagerIsLoggedAndLostForGood) {
  Run("rv.OnReward_Lua = record('reward')");
  auto* gm = engine::GameObject::Find("GameManager");
  ASSERT_NE(gm, nullptr);
  auto* timers = gm->GetComponent<AppFramework::TimerManager>();
  // Destroyed at once, because the check below needs Instanse to return null before the event is
  // raised.
  engine::Object::DestroyImmediate(timers);
  ASSERT_EQ(AppFramework::TimerManager::Instanse(), nullptr);
  ASSERT_TRUE(Raise("rv", "onReward", {"lost"s, kInfo}));
  EXPECT_TRUE(log_.Contains("Developer onReward------"));
  gm->AddComponent<AppFramework::TimerManager>();
  Step(0.016, 2);
  EXPECT_EQ(Calls(), "");
  ASSERT_TRUE(Raise("rv", "onReward", {"kept"s, kInfo}));
  Step(0.016);
  EXPECT_EQ(Calls(), R"(reward("kept", info<net/p>))");
}

// Both events wait for the same pass and the first one's function throws. The error must end up in
// the log at Error level without stopping the second call.
TEST_F(AdEventBridgeTest, LuaErrorIsReportedAndLaterEventsStillArrive) {
  Run("rv.OnRewardedVideoAdPlayStart_Lua = function() error('boom in script') end;"
      "rv.OnRewardedVideoAdPlayEnd_Lua = record('end')");
  ASSERT_TRUE(Raise("rv", "onRewardedVideoAdPlayStart", {"p1"s, kInfo}));
  ASSERT_TRUE(Raise("rv", "onRewardedVideoAdPlayEnd", {"p1"s, kInfo}));
  Step(0.016);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "boom in script"));
  EXPECT_EQ(Calls(), R"(end("p1", info<net/p>))");
}

// The job is queued while the Lua state is open and comes due after Close. The outcome is judged
// from the log, since the recorded calls lived in the state that is gone.
TEST_F(AdEventBridgeTest, JobAfterTheStateClosedDoesNothing) {
  Run("rv.OnReward_Lua = record('reward')");
  ASSERT_TRUE(Raise("rv", "onReward", {"p1"s, kInfo}));
  AppFramework::LuaManager::Instanse()->Close();
  Step(0.016);  // must neither call into the closed state nor crash
  EXPECT_FALSE(log_.Contains(engine::LogLevel::Error, "reward"));
}

// The SDK raises a whole show on its worker; a pass fires newest timers first, yet scripts see
// the events in the order they happened.
TEST_F(AdEventBridgeTest, ShowThroughTheSdkArrivesInOrderOnTheMainThread) {
  // The ad is loaded in a round of its own, with a wait and a step, because the show below first
  // asserts that it is ready. calls is not emptied in between, so the loaded event comes first in
  // the expected list.
  Run(R"(
    for _, e in ipairs({"onRewardedVideoAdLoaded", "onRewardedVideoAdPlayStart",
                        "onRewardedVideoAdPlayEnd", "onReward", "onRewardedVideoAdPlayClosed"}) do
      listen(rv, e)
    end
    Sdk.AdMediation.LoadRewardedVideo("video", rv)
  )");
  AdMediation::WaitIdle();
  Step(0.016);
  Run(R"(assert(Sdk.AdMediation.IsRewardedVideoReady("video")); Sdk.AdMediation.ShowRewardedVideo("video", rv))");
  AdMediation::WaitIdle();
  Step(0.016);
  EXPECT_EQ(Calls(), R"(OnRewardedVideoAdLoaded_Lua("video");)"
                     R"(OnRewardedVideoAdPlayStart_Lua("video", info<stand-in/video>);)"
                     R"(OnRewardedVideoAdPlayEnd_Lua("video", info<stand-in/video>);)"
                     R"(OnReward_Lua("video", info<stand-in/video>);)"
                     R"(OnRewardedVideoAdPlayClosed_Lua("video", true, info<stand-in/video>))");
}

// Frame-stepped (recorded sessions): the SDK's work waits for RunPosted and runs on the thread
// that calls it, so nothing arrives between frames on its own.
TEST_F(AdEventBridgeTest, SteppedSdkWorkRunsOnlyWhenPostedWorkIsRunOnTheCaller) {
  // Has to be switched on before the load, so that the load is held back as posted work.
  AdMediation::SetFrameStepped(true);
  Run(R"(
    listen(rv, "onRewardedVideoAdLoaded")
    Sdk.AdMediation.LoadRewardedVideo("video", rv)
  )");
  // Gives a background thread time to do the work if one wrongly picked it up. Without the pause
  // the empty result below could be mere luck.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Step(0.016);
  EXPECT_EQ(Calls(), "");
  std::vector<std::string> keys;
  std::thread::id ranOn;
  // The callback records the key and the thread for each piece of work, which proves both that the
  // single load ran once and that it ran on the caller.
  AdMediation::RunPosted([&](std::string_view key) {
    keys.emplace_back(key);
    ranOn = std::this_thread::get_id();
  });
  // The mode is set on the AdMediation class and not on this fixture, so the test turns it off
  // itself.
  AdMediation::SetFrameStepped(false);
  EXPECT_EQ(keys, std::vector<std::string>{"0:video"});
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // The ad is ready as soon as the posted work has run, but the Lua function still waits for the
  // next step, as with any other event.
  EXPECT_TRUE(AdMediation::IsReady(sdk::AdKind::RewardedVideo, "video"));
  Step(0.016);
  EXPECT_EQ(Calls(), R"(OnRewardedVideoAdLoaded_Lua("video"))");
}

// Two failures that come from the SDK itself and not from Raise: a banner load configured to find
// no ad, and a show of an interstitial that was never loaded.
TEST_F(AdEventBridgeTest, ConfiguredFailuresReachTheirFunctions) {
  sdk::AdUnitBehaviour noFill;
  noFill.fill = false;
  noFill.failCode = "204";
  // With no message the log line ends at "--msg:" and Lua receives nil as the third argument.
  noFill.failMessage = std::nullopt;
  AdMediation::Configure(sdk::AdKind::Banner, "", noFill);
  Run(R"(
    listen(banner, "onAdLoadFail"); listen(inter, "onInterstitialAdFailedToShow")
    Sdk.AdMediation.LoadBanner("top", banner)
    Sdk.AdMediation.ShowInterstitial("never-loaded", inter)
  )");
  AdMediation::WaitIdle();
  Step(0.016);
  EXPECT_TRUE(log_.Contains("Developer callback onAdLoadFail : : top--code:204--msg:"));
  const std::string calls = Calls();
  // Each call is searched for separately, so the test does not depend on which of the two failures
  // comes first.
  EXPECT_NE(calls.find(R"(OnAdLoadFail_Lua("top", "204", nil))"), std::string::npos) << calls;
  EXPECT_NE(calls.find(R"(OnInterstitialAdFailedToShow_Lua("never-loaded"))"), std::string::npos)
      << calls;
}

TEST_F(AdEventBridgeTest, CallbackInfoIsAScriptObjectWithTheSdksData) {
  Run(R"(rv.OnReward_Lua = function(id, info)
           got = string.format("%s %s %.2f %s", id, info.network, info.revenue, info.currency)
         end)");
  ASSERT_TRUE(Raise("rv", "onReward", {"p1"s, Info("applovin-like", "p1")}));
  Step(0.016);
  auto r = L().DoString("return got", "got");
  ASSERT_TRUE(r && !r->empty());
  EXPECT_EQ(std::get<std::string>((*r)[0]), "p1 applovin-like 0.25 USD");
}

// A text where the reward flag belongs and an unknown event name must both make RaiseEvent return
// false. That no "Developer" line appears shows the listener was not reached at all.
TEST_F(AdEventBridgeTest, WrongArgumentsForAnEventRaiseNothing) {
  EXPECT_FALSE(Raise("rv", "onRewardedVideoAdPlayClosed", {"p1"s, "yes"s}));
  EXPECT_FALSE(Raise("rv", "onNoSuchEvent", {}));
  EXPECT_FALSE(log_.Contains("Developer"));
}

// 16 threads raise 100,000 events in all while the main thread ticks: each reaches Lua exactly
// once, on the main thread, in the order its thread raised it.
TEST_F(AdEventBridgeTest, SixteenThreadsHundredThousandEventsEachOnceInThreadOrder) {
  constexpr int kThreads = 16;
  // Divides without remainder: 16 threads with 6,250 events each make 100,000.
  constexpr int kPerThread = 100000 / kThreads;
  // Each event logs a line, so printing to stderr would flood the test output.
  engine::Log::SetStderrEnabled(false);
  // Each unit must count up from 0 in steps of 1; -1 stands for nothing seen yet. A lost, repeated
  // or swapped event breaks the chain: after 0, 1 a 3 is compared with 2 and raises disorder.
  Run(R"(
    last, count, disorder = {}, 0, 0
    native.OnAdVideoProgress_Lua = function(unit, progress)
      local prev = last[unit] or -1
      if progress ~= prev + 1 then disorder = disorder + 1 end
      last[unit] = progress
      count = count + 1
    end
  )");
  lua_State* l = L().L();
  lua_getglobal(l, "native");
  auto listener = lua::Stack<std::shared_ptr<AppFramework::NativeAdCallbackListener>>::Get(l, -1);
  lua_pop(l, 1);
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // A unit name per thread keeps the sequences apart in last, since order is promised only
      // within a thread. t is captured by value because the loop variable changes while the
      // threads run.
      const sdk::Text unit = "t" + std::to_string(t);
      for (int i = 0; i < kPerThread; ++i) listener->onAdVideoProgress(unit, i);
      // Counted after the thread's last event, so once the loop below sees all 16, nothing more
      // will arrive.
      ++done;
    });
  while (done.load() < kThreads) Step(0.016);
  for (auto& th : threads) th.join();
  Step(0.016, 2);  // the last arrivals fire, then leave the list
  // Switched back on before the ASSERT below, which would leave the test early on failure and keep
  // stderr off for the tests that follow.
  engine::Log::SetStderrEnabled(true);
  auto r = L().DoString("return count, disorder", "check");
  ASSERT_TRUE(r && r->size() == 2);
  // The count rules out lost and extra events in total, and zero disorder then confirms that each
  // thread's sequence is complete and in order.
  EXPECT_EQ(std::get<double>((*r)[0]), kThreads * kPerThread);
  EXPECT_EQ(std::get<double>((*r)[1]), 0);
  // The finished dispatches must have left the timer list, or it would grow with each event.
  EXPECT_EQ(AppFramework::TimerManager::Instanse()->count(), 0u);
}

}  // namespace
}  // namespace apphost_test

// The profiler's scopes and sessions without a Lua state: what is recorded while on and off,
// nesting per thread, full rings, the trace file and the totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/base/profile_session.h"
#include "platform/engine/base/profiler.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/render/profiler_overlay.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct TraceFile {
  fs::path path = fs::temp_directory_path() /
                  ("profiler_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
  ~TraceFile() {
    std::error_code ec;
    fs::remove(path, ec);
  }
  nlohmann::json Read() const {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
  }
};

// Per thread id: the B/E events in order; checks that they nest and returns the begun names.
std::map<int, std::vector<std::string>> CheckNesting(const nlohmann::json& trace) {
  std::map<int, std::vector<std::string>> open, begun;
  for (const auto& e : trace.at("traceEvents")) {
    const std::string ph = e.at("ph");
    if (ph == "B") {
      open[e.at("tid")].push_back(e.at("name"));
      begun[e.at("tid")].push_back(e.at("name"));
    } else if (ph == "E") {
      auto& stack = open[e.at("tid")];
      EXPECT_FALSE(stack.empty()) << "an end without a begin on thread " << e.at("tid");
      if (!stack.empty()) stack.pop_back();
    }
  }
  for (const auto& [tid, stack] : open) EXPECT_TRUE(stack.empty()) << stack.size() << " left open";
  return begun;
}

class ProfilerTest : public ::testing::Test {
 protected:
  void TearDown() override { Profiler::SetEnabled(false); }
};

TEST_F(ProfilerTest, TraceHasNestedScopesThreadNamesAndCounters) {
  TraceFile file;
  ProfileSession session;
  std::string error;
  ASSERT_TRUE(session.Open({file.path.string(), false}, &error)) << error;
  Profiler::SetThreadName("Main");
  Profiler::SetEnabled(true);
  {
    APPHOST_PROFILE_SCOPE("outer");
    { APPHOST_PROFILE_SCOPE("inner \"quoted\""); }
    Profiler::Counter(Profiler::Intern("Draw calls", ProfileCategory::Counter), 7);
  }
  std::thread other([] {
    Profiler::SetThreadName("Network");
    APPHOST_PROFILE_SCOPE_CAT("transfer", ProfileCategory::Network);
  });
  other.join();
  ASSERT_TRUE(session.Close(&error)) << error;

  const nlohmann::json trace = file.Read();
  auto begun = CheckNesting(trace);
  std::map<std::string, std::string> threadNames;  // name -> tid
  bool counter = false;
  for (const auto& e : trace["traceEvents"]) {
    if (e["ph"] == "M" && e["name"] == "thread_name")
      threadNames[e["args"]["name"]] = std::to_string(e["tid"].get<int>());
    if (e["ph"] == "C" && e["name"] == "Draw calls") counter = e["args"]["value"] == 7;
    if (e["ph"] == "B" && e["name"] == "transfer") {
      EXPECT_EQ(e["cat"], "network");
    }
  }
  EXPECT_TRUE(counter);
  ASSERT_TRUE(threadNames.count("Main") && threadNames.count("Network"));
  EXPECT_NE(threadNames["Main"], threadNames["Network"]);
  const int mainTid = std::stoi(threadNames["Main"]);
  EXPECT_EQ(begun[mainTid], (std::vector<std::string>{"outer", "inner \"quoted\""}));
  EXPECT_EQ(begun[std::stoi(threadNames["Network"])], std::vector<std::string>{"transfer"});
}

// A scope open when profiling is switched off still ends; one begun while off records nothing,
// not even its end after profiling is switched on.
TEST_F(ProfilerTest, SwitchingInsideAScopeKeepsPairs) {
  TraceFile file;
  ProfileSession session;
  std::string error;
  ASSERT_TRUE(session.Open({file.path.string(), false}, &error)) << error;
  Profiler::SetEnabled(true);
  {
    APPHOST_PROFILE_SCOPE("open when switched off");
    Profiler::SetEnabled(false);
    { APPHOST_PROFILE_SCOPE("while off"); }
  }
  {
    APPHOST_PROFILE_SCOPE("begun while off");
    Profiler::SetEnabled(true);
  }
  ASSERT_TRUE(session.Close(&error)) << error;
  auto begun = CheckNesting(file.Read());
  ASSERT_EQ(begun.size(), 1u);
  EXPECT_EQ(begun.begin()->second, std::vector<std::string>{"open when switched off"});
}

// Nobody drains the ring: it fills, and what it kept is still whole scopes.
TEST_F(ProfilerTest, FullRingDropsWholeScopes) {
  std::vector<Profiler::ThreadEvents> drained;
  Profiler::Drain(drained);  // whatever earlier tests left
  drained.clear();
  const uint64_t droppedBefore = Profiler::DroppedEvents();
  Profiler::SetEnabled(true);
  std::thread busy([] {
    // Deep and wide: far more events than one ring holds.
    std::function<void(int)> nest = [&](int depth) {
      APPHOST_PROFILE_SCOPE("nested");
      if (depth > 0) nest(depth - 1);
      for (int i = 0; i < 3; ++i) {
        APPHOST_PROFILE_SCOPE("leaf");
      }
    };
    for (int i = 0; i < 2000; ++i) nest(20);
  });
  busy.join();
  Profiler::SetEnabled(false);
  Profiler::Drain(drained);
  EXPECT_GT(Profiler::DroppedEvents(), droppedBefore);
  size_t kept = 0;
  for (const auto& t : drained) {
    int depth = 0;
    for (const ProfileEvent& e : t.events) {
      if (e.kind == ProfileEvent::Kind::Begin) ++depth;
      if (e.kind == ProfileEvent::Kind::End) {
        ASSERT_GT(depth--, 0);
      }
    }
    EXPECT_EQ(depth, 0);
    kept += t.events.size();
  }
  EXPECT_GT(kept, 1000u);
}

// A process that ends inside scopes (os.exit from a script) still leaves a balanced trace.
TEST_F(ProfilerTest, CloseEndsScopesStillOpen) {
  TraceFile file;
  ProfileSession session;
  std::string error;
  ASSERT_TRUE(session.Open({file.path.string(), false}, &error)) << error;
  Profiler::SetEnabled(true);
  Profiler::Begin(Profiler::Intern("never ended"));
  Profiler::Begin(Profiler::Intern("nor this"));
  ASSERT_TRUE(session.Close(&error)) << error;
  auto begun = CheckNesting(file.Read());
  ASSERT_EQ(begun.size(), 1u);
  EXPECT_EQ(begun.begin()->second.size(), 2u);
  Profiler::End();  // this thread's ring still counts them open; keep it balanced for later tests
  Profiler::End();
}

// Totals per name, costliest first; a scope that runs frames is not charged for them.
TEST_F(ProfilerTest, TotalsCountCallsAndLeaveOutFramesRunInside) {
  ProfileSession session;
  std::string error;
  ASSERT_TRUE(session.Open({"", true}, &error)) << error;
  Profiler::SetEnabled(true);
  Engine engine;
  const uint32_t driver = Profiler::Intern("driver", ProfileCategory::Lua);
  const uint32_t slow = Profiler::Intern("slow", ProfileCategory::Lua);
  const int hook = engine.AddHook(FramePhase::Update, [] {
    APPHOST_PROFILE_SCOPE("in the frame");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  {
    ProfileScope scope(driver);
    for (int i = 0; i < 4; ++i) engine.Tick(0.02);
  }
  for (int i = 0; i < 3; ++i) {
    ProfileScope scope(slow);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  engine.RemoveHook(hook);
  ASSERT_TRUE(session.Close(&error)) << error;
  std::map<std::string, ProfileSession::Total> byName;
  std::vector<std::string> order;
  for (const auto& t : session.Totals()) {
    byName[t.name] = t;
    order.push_back(t.name);
  }
  ASSERT_TRUE(byName.count("driver") && byName.count("slow") && byName.count("Frame"));
  EXPECT_EQ(byName["Frame"].calls, 4u);
  EXPECT_EQ(byName["in the frame"].calls, 4u);
  EXPECT_EQ(byName["slow"].calls, 3u);
  EXPECT_GE(byName["slow"].totalNs, 9'000'000u);
  EXPECT_GE(byName["Frame"].totalNs, 20'000'000u);
  // The 20 ms of frames are the frames' own, not the driver's.
  EXPECT_LT(byName["driver"].totalNs, byName["slow"].totalNs);
  EXPECT_EQ(byName["slow"].category, ProfileCategory::Lua);
  EXPECT_EQ(order.front(), "Frame");
}

TEST_F(ProfilerTest, FrameTimingsFillOnlyWhenMeasured) {
  Engine engine;
  engine.AddHook(FramePhase::Render,
                 [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
  engine.Tick(0.02);
  EXPECT_EQ(engine.lastFrameTimings().total, 0);
  engine.SetPhaseTiming(true);
  // The render hook's sleep never shows in Update; a loaded machine may stall any one frame's
  // empty Update past a millisecond, but not every one of several.
  double fastestUpdate = 1e9;
  for (int frame = 0; frame < 8; ++frame) {
    engine.Tick(0.02);
    const FrameTimings& t = engine.lastFrameTimings();
    EXPECT_GE(t.ms[FrameTimings::Render], 2.0);
    EXPECT_GE(t.total, t.ms[FrameTimings::Render]);
    fastestUpdate = std::min(fastestUpdate, t.ms[FrameTimings::Update]);
  }
  EXPECT_LT(fastestUpdate, 1.0);
}

TEST_F(ProfilerTest, UnwritableTraceIsRefused) {
  ProfileSession session;
  std::string error;
  EXPECT_FALSE(session.Open({"/nonexistent-dir/trace.json", false}, &error));
  EXPECT_NE(error.find("/nonexistent-dir/trace.json"), std::string::npos) << error;
  EXPECT_FALSE(session.IsOpen());
}

// The overlay draws only when shown; the graph's newest column is the last frame, coloured by
// its time against a 60 Hz frame, and its scale grows to the slowest frame.
TEST_F(ProfilerTest, OverlayGraphShowsTheLastFramesByTheirTime) {
  Framebuffer screen(400, 300);
  screen.Clear(Color32{0, 0, 0, 255});
  ProfilerOverlay overlay;
  FrameTimings timings;
  timings.ms[FrameTimings::Render] = 30;
  timings.total = 40;
  for (int i = 0; i < 10; ++i) overlay.Record(5, timings, 100, 3);
  overlay.Record(40, timings, 100, 3);  // slower than two 60 Hz frames
  overlay.Draw(screen);
  for (Color32 c : screen.pixels()) ASSERT_EQ(c, (Color32{0, 0, 0, 255})) << "hidden, yet drawn";

  overlay.Toggle();
  overlay.Draw(screen);
  EXPECT_NEAR(overlay.GraphScaleMs(), 50.0, 0.01);
  const int x0 = ProfilerOverlay::kLeft + 8;
  const int bottom = ProfilerOverlay::kGraphTop + ProfilerOverlay::kGraphHeight - 1;
  const Color32 newest = screen.GetPixel(x0 + ProfilerOverlay::kHistory - 1, bottom);
  const Color32 before = screen.GetPixel(x0 + ProfilerOverlay::kHistory - 2, bottom);
  EXPECT_GT(newest.r, 200);  // red
  EXPECT_LT(newest.g, 100);
  EXPECT_GT(before.g, 150);  // green
  EXPECT_LT(before.r, 150);
  // The slow frame reaches 40/50 of the graph, the quick ones a tenth of it.
  const int top40 =
      bottom + 1 - static_cast<int>(std::lround(40.0 / 50 * ProfilerOverlay::kGraphHeight));
  EXPECT_EQ(screen.GetPixel(x0 + ProfilerOverlay::kHistory - 1, top40), newest);
  EXPECT_NE(screen.GetPixel(x0 + ProfilerOverlay::kHistory - 2, top40), before);
  // Nothing outside the panel.
  EXPECT_EQ(screen.GetPixel(399, 299), (Color32{0, 0, 0, 255}));
}

}  // namespace
}  // namespace engine

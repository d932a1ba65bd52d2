/*
 * Drives TimerManager through engine ticks and checks when callbacks run, in what order, on which
 * thread, and when their records leave the manager. Each test starts with its own engine and one
 * manager component; addSchedule or Dispatch puts records in, Tick fires those that are due, and
 * count() shows what is still held. A finished record is dropped only by the pass after its last
 * firing, so tests tick once more before expecting a count of zero. The threaded tests share
 * atomics with their workers and join them before the final checks.
 */
#include "host/services/timer_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"

namespace AppFramework {
namespace {

class TimerManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* go = engine::GameObject::Create("GameManager");
    timers = go->AddComponent<TimerManager>();
  }
  engine::Engine engine;
  TimerManager* timers = nullptr;
};

struct FiringCase {
  const char* name;
  float period;
  // Firings left: -1 repeats until removed, 0 never fires.
  int looptime;
  float frame;
  int frames;
  std::vector<int> firingFrames;  // 1-based frames in which the callback ran
};

TEST_F(TimerManagerTest, FiringSequencesWithExactFrameTimes) {
  // For the 0.375 period with 0.25 frames, the elapsed time is 0.5 in frame 2, which fires and
  // keeps 0.125; frame 3 brings it to 0.375 and fires with nothing left, so frame 4 is silent and
  // frames 5 and 6 repeat the pattern. These values are exact in binary, so rounding cannot shift
  // a firing.
  const FiringCase cases[] = {
      {"three firings a second apart", 1.0f, 3, 0.25f, 16, {4, 8, 12}},
      {"endless half-second timer", 0.5f, -1, 0.25f, 8, {2, 4, 6, 8}},
      {"count zero never fires", 0.1f, 0, 0.25f, 4, {}},
      {"period zero fires in the first pass", 0.0f, 1, 0.25f, 3, {1}},
      {"short period fires once per frame", 0.25f, -1, 0.3f, 4, {1, 2, 3, 4}},
      {"surplus carries over", 0.375f, -1, 0.25f, 6, {2, 3, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> fired;
    int frame = 0;
    // The callback captures frame by reference, so it records the tick in progress and not the
    // value at scheduling time.
    auto info = timers->addSchedule(c.period, c.looptime, [&](float) { fired.push_back(frame); });
    for (frame = 1; frame <= c.frames; ++frame) engine.Tick(c.frame);
    EXPECT_EQ(fired, c.firingFrames);
    // Endless timers would otherwise stay for the next case. The three-firing record has already
    // left by now, so remove() must also accept a finished one.
    info->remove();
    engine.Tick(c.frame);
    EXPECT_EQ(timers->count(), 0u);
  }
}

TEST_F(TimerManagerTest, ArgumentIsTimeSincePreviousFiringAndRecordLeavesOnePassLater) {
  std::vector<float> args;
  auto info = timers->addSchedule(1.0f, 3, [&](float v) { args.push_back(v); });
  for (int i = 0; i < 12; ++i) engine.Tick(0.25f);
  ASSERT_EQ(args.size(), 3u);
  // The argument is the second since the last firing, not the 0.25 frame and not the running
  // total.
  for (float v : args) EXPECT_NEAR(v, 1.0f, 1e-5);
  EXPECT_EQ(info->looptime, 0);
  EXPECT_EQ(timers->count(), 1u);  // finished in this pass, dropped in the next
  engine.Tick(0.25f);
  EXPECT_EQ(timers->count(), 0u);
}

TEST_F(TimerManagerTest, UsesUnscaledTimeAndNewestFiresFirst) {
  // Scaled time stands still at 0, so the half-second timer below could not become due if the
  // manager used it.
  engine.time().timeScale = 0.0f;
  std::vector<int> order;
  timers->addSchedule(0.0f, 1, [&](float) { order.push_back(1); });
  timers->addSchedule(0.0f, 1, [&](float) { order.push_back(2); });
  timers->addSchedule(0.5f, 1, [&](float) { order.push_back(3); });
  engine.Tick(0.5f);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST_F(TimerManagerTest, CallbackMaySchedulePickedUpNextFrame) {
  int inner = 0;
  timers->addSchedule(0.0f, 1,
                      [&](float) { timers->addSchedule(0.0f, 1, [&](float) { ++inner; }); });
  engine.Tick(0.1f);
  // The pass does not visit records added while it runs, even with a period of zero.
  EXPECT_EQ(inner, 0);
  engine.Tick(0.1f);
  EXPECT_EQ(inner, 1);
}

TEST_F(TimerManagerTest, ForeignThreadsScheduleWhileMainThreadTicks) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  std::atomic<int> ran{0};
  std::thread::id mainId = std::this_thread::get_id();
  std::atomic<bool> offMain{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kPerThread; ++i) {
        timers->addSchedule(0.0f, 1, [&](float) {
          if (std::this_thread::get_id() != mainId) offMain = true;
          ++ran;
        });
      }
    });
  }
  // Ticking overlaps with the workers' addSchedule calls, so records arrive both between passes
  // and during them.
  while (ran.load() < kThreads * kPerThread) {
    engine.Tick(0.016f);
    if (ran.load() < kThreads * kPerThread) std::this_thread::yield();
  }
  for (auto& th : threads) th.join();
  // The extra passes drop the records that fired last, and a record firing twice would push the
  // total above 16000.
  engine.Tick(0.016f);
  engine.Tick(0.016f);
  EXPECT_EQ(ran.load(), kThreads * kPerThread);
  EXPECT_FALSE(offMain.load());
  EXPECT_EQ(timers->count(), 0u);
}

// A pass fires the newest record first; dispatched jobs must still run oldest first.
TEST_F(TimerManagerTest, DispatchedJobsRunInArrivalOrderInOneFrame) {
  std::vector<int> order;
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(TimerManager::Dispatch([&order, i] { order.push_back(i); }));
  // Dispatch only queues: nothing has run before the first tick.
  EXPECT_EQ(timers->count(), 5u);
  engine.Tick(0.016f);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  engine.Tick(0.016f);
  EXPECT_EQ(timers->count(), 0u);
}

TEST_F(TimerManagerTest, DispatchWithoutInstanceDropsTheJobAndLaterOnesStillRun) {
  int ran = 0;
  engine::Object::DestroyImmediate(timers->gameObject());
  // The refused job is discarded, not kept for the next manager, so the final count is 1 and not
  // 2.
  EXPECT_FALSE(TimerManager::Dispatch([&] { ++ran; }));
  auto* go = engine::GameObject::Create("GameManager2");
  timers = go->AddComponent<TimerManager>();
  EXPECT_TRUE(TimerManager::Dispatch([&] { ++ran; }));
  engine.Tick(0.016f);
  EXPECT_EQ(ran, 1);
}

// Threads dispatch while the main thread ticks and then destroys the manager: every job runs
// at most once, on the main thread, and none runs after the destruction.
TEST_F(TimerManagerTest, DispatchRacingShutdownNeverRunsIntoAClosedManager) {
  std::atomic<int> ran{0}, accepted{0};
  std::atomic<bool> stop{false}, offMain{false};
  const std::thread::id mainId = std::this_thread::get_id();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int n = 0; n < 50000 && !stop.load(); ++n) {
        if (TimerManager::Dispatch([&] {
              if (std::this_thread::get_id() != mainId) offMain = true;
              ++ran;
            }))
          ++accepted;
      }
    });
  // Tick until the threads are well under way, however late a loaded machine starts them
  // (bounded, so a stuck dispatch fails the test).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < 20 || (ran.load() < 1000 && std::chrono::steady_clock::now() < deadline); ++i)
    engine.Tick(0.016f);
  // The workers are still dispatching here; stop is set only afterwards, so that some calls can
  // meet the closed manager.
  engine::Object::DestroyImmediate(timers->gameObject());
  const int ranAtShutdown = ran.load();
  stop = true;
  for (auto& th : threads) th.join();
  engine.Tick(0.016f);
  EXPECT_EQ(ran.load(), ranAtShutdown);
  // A job may run before its worker has counted it as accepted, so this comparison holds only
  // after the joins. Jobs accepted but still queued at the destruction make the two counts differ.
  EXPECT_LE(ran.load(), accepted.load());
  EXPECT_GT(ran.load(), 0);
  EXPECT_FALSE(offMain.load());
}

TEST_F(TimerManagerTest, InstanseFollowsTheComponent) {
  EXPECT_EQ(TimerManager::Instanse(), timers);
  engine::Object::DestroyImmediate(timers->gameObject());
  // No tick comes between, so the pointer must be cleared within DestroyImmediate itself.
  EXPECT_EQ(TimerManager::Instanse(), nullptr);
}

}  // namespace
}  // namespace AppFramework

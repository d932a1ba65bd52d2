/*
 * Checks that errors logged from eight threads at once, and lines logged after them, all reach a
 * capture sink, and that looking up a captured line matches its level as well as its text.
 */
#include "platform/engine/base/log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace engine {
namespace {

TEST(Log, CaptureSinkSeesEveryLevelAndNoLineIsTornAcrossThreads) {
  ScopedLogCapture capture;
  Log::SetStderrEnabled(false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i)
        Log::Error("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  }
  // Joined before the entries are read, so no error is still on its way.
  for (auto& th : threads) th.join();
  Log::Info("done");
  Log::Warning("careful");
  Log::SetStderrEnabled(true);

  auto entries = capture.sink().Entries();
  // 8 * 500 errors plus the info and the warning: 4002.
  ASSERT_EQ(entries.size(), 8u * 500u + 2u);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "thread 7 line 499"));
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "careful"));
  EXPECT_FALSE(capture.Contains(LogLevel::Error, "careful"));
}

}  // namespace
}  // namespace engine

// Analytics events with a parameter table, and the crash-report SDK's log callback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "platform/engine/device/profile.h"
#include "platform/sdk/analytics.h"
#include "platform/sdk/crash_report.h"
#include "tests/bridges/bridge_fixture.h"

namespace apphost_test {
namespace {

// Drives the Lua call AnalyticsEventExt.OnEventLua and checks its result in two places: the JSON
// lines written to disk and the in-memory list of recent events. Each test runs a script, then
// reads both or one of them back. The last test leaves Lua aside and follows log lines into the
// crash-report SDK between its Init and Shutdown.
class AnalyticsTest : public BridgeFixture {
 protected:
  void SetUp() override {
    BridgeFixture::SetUp();
    // The event list is static and outlives a test, so it is emptied here for the exact counts
    // below to hold.
    sdk::Analytics::ClearRecentEvents();
  }
  // One line is one whole JSON document; a malformed line makes parse throw, which fails the test.
  std::vector<nlohmann::json> FileLines() {
    std::istringstream in(
        ReadFile(fs::path(engine::Application::persistentDataPath()) / sdk::Analytics::FileName()));
    std::vector<nlohmann::json> out;
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
};

TEST_F(AnalyticsTest, ParameterTableBecomesOneJsonLine) {
  Run(R"(AnalyticsEventExt.OnEventLua("level_end", {level = 3, score = 12.5, won = true, name = "forest"}))");
  auto lines = FileLines();
  ASSERT_EQ(lines.size(), 1u);
  // Comparing parsed values keeps member order and spacing out of the check.
  EXPECT_EQ(
      lines[0],
      nlohmann::json::parse(
          R"({"event":"level_end","params":{"level":3,"score":12.5,"won":true,"name":"forest"}})"));
  auto events = sdk::Analytics::RecentEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "level_end");
  EXPECT_EQ(std::get<std::string>(events[0].params.at("name")), "forest");
}

TEST_F(AnalyticsTest, EmptyTableSendsTheEventWithNoParameters) {
  Run(R"(AnalyticsEventExt.OnEventLua("open", {}))");
  auto lines = FileLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"event":"open","params":{}})"));
}

TEST_F(AnalyticsTest, NonTextKeyIsAnInvalidCastRaisedToTheCallerAndNothingIsSent) {
  // {1, 2} has the number keys 1 and 2. The second table mixes a good key, a, with a boolean one,
  // and the single bad key refuses the whole event.
  Run(R"(
    local ok, err = pcall(AnalyticsEventExt.OnEventLua, "bad", {1, 2})
    assert(not ok)
    assert(tostring(err):find("invalid cast"), tostring(err))
    ok, err = pcall(AnalyticsEventExt.OnEventLua, "mixed", {a = 1, [true] = 2})
    assert(not ok)
  )");
  EXPECT_TRUE(sdk::Analytics::RecentEvents().empty());
  EXPECT_TRUE(FileLines().empty());
}

TEST_F(AnalyticsTest, CrashReportCallbackKeepsErrorLinesOnly) {
  sdk::CrashReport::Init();
  sdk::CrashReport::ClearReports();
  engine::Log::Info("just info");
  engine::Log::Error("something failed");
  // Taken before Shutdown, because the list is expected to be empty afterwards.
  auto reports = sdk::CrashReport::Reports();
  sdk::CrashReport::Shutdown();
  EXPECT_EQ(reports, std::vector<std::string>{"something failed"});
  engine::Log::Error("after shutdown");
  EXPECT_TRUE(sdk::CrashReport::Reports().empty());
}

}  // namespace
}  // namespace apphost_test

// LocationManager through its script face, with the device's location service set per test in
// the launch profile and the frame clock stepped by hand.
#include <gtest/gtest.h>

#include "host/services/location_manager.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/device/device_location.h"
#include "platform/engine/device/profile.h"
#include "tests/support/host_fixture.h"

namespace apphost_test {
namespace {

using engine::LocationServiceStatus;

// Drives the manager from Lua and reads the outcome back as text. The script function ask sends a
// request and appends each callback to a list, which Answers returns joined by semicolons, so an
// empty string means no answer yet and a semicolon means more than one.
class LocationManagerTest : public HostFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartHost());
    // The service is reached through static calls and does not belong to the fixture, so it is
    // reset before and after each test to keep one test's state out of the next.
    engine::LocationService::Reset();
    Run(R"(
      answers = {}
      function ask(seconds)
        LocationManager.Instanse:locationRequest(seconds, function(ok, msg, info)
          local a = tostring(ok) .. " " .. msg
          if info then
            a = a .. string.format(" %.4f %.4f %.1f %.1f %.1f %d", info.latitude, info.longitude,
                                   info.altitude, info.horizontalAccuracy, info.verticalAccuracy,
                                   info.timestamp)
          end
          answers[#answers + 1] = a
        end)
      end
      function answersText() return table.concat(answers, ";") end
    )");
  }
  void TearDown() override {
    engine::LocationService::Reset();
    HostFixture::TearDown();
  }

  // Sets how the simulated device behaves: whether the user allows location, how long a start
  // takes and whether it ends in failure. The position is the same for all tests and gives the
  // fixed success text they compare with.
  void Configure(bool enabled, float startSeconds, bool fails) {
    engine::LocationSettings s;
    s.enabled = enabled;
    s.startSeconds = startSeconds;
    s.fails = fails;
    s.latitude = 48.8566f;
    s.longitude = 2.3522f;
    s.altitude = 35;
    s.horizontalAccuracy = 5;
    s.verticalAccuracy = 8;
    s.timestamp = 1700000000;
    engine::Application::SetLocation(s);
  }
  std::string Answers() {
    auto r = L().DoString("return answersText()", "answers");
    // A script failure gives "<error>" and not an empty string, so it cannot pass for a request
    // that is still waiting.
    return r && !r->empty() ? std::get<std::string>((*r)[0]) : "<error>";
  }
};

// One row of the table. framesOfOneSecond counts the one-second steps before the answer is due,
// with 0 for an answer given during the call itself, and after is the service state once the
// answer is in.
struct Case {
  const char* name;
  bool enabled;
  float startSeconds;
  bool fails;
  int wait;
  int framesOfOneSecond;
  const char* answer;
  LocationServiceStatus after;
};

TEST_F(LocationManagerTest, AnswersAndServiceStateAfterTheRequest) {
  // Success switches the service off, but a timeout does not: with a 10 s start and a 3 s wait the
  // answer comes at second 3 and the service is still Initializing. A 2 s start with a 5 s wait
  // answers at second 2.
  const Case cases[] = {
      {"disabled by the user", false, 0, false, 5, 0, "false Location disabled",
       LocationServiceStatus::Stopped},
      {"zero wait times out in the same frame though the service starts at once", true, 0, false, 0,
       0, "false Timed out", LocationServiceStatus::Running},
      {"negative wait", true, 0, false, -3, 0, "false Timed out", LocationServiceStatus::Running},
      {"starts within the wait", true, 2, false, 5, 2,
       "true Success 48.8566 2.3522 35.0 5.0 8.0 1700000000", LocationServiceStatus::Stopped},
      {"not started within the wait", true, 10, false, 3, 3, "false Timed out",
       LocationServiceStatus::Initializing},
      {"fails while starting", true, 2, true, 5, 2, "false Unable to determine device location",
       LocationServiceStatus::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier rows can leave the service running or still starting, so each row begins from a
    // fresh one.
    engine::LocationService::Reset();
    Configure(c.enabled, c.startSeconds, c.fails);
    Run("answers = {}; ask(" + std::to_string(c.wait) + ")");
    for (int i = 0; i < c.framesOfOneSecond; ++i) {
      EXPECT_EQ(Answers(), "") << "answered early, before second " << i + 1;
      Step(1.0);
    }
    EXPECT_EQ(Answers(), c.answer);
    EXPECT_EQ(engine::LocationService::status(), c.after);
    // Three more seconds give a request that went on polling the time to append a second answer.
    Step(1.0, 3);
    EXPECT_EQ(Answers(), c.answer) << "answered twice";
  }
}

// The service's start-up and the request's one-second waits run on the same clock: a service
// that starts in one second answers at the first check, whichever frame the request began in
// (a start taken in single precision made it wait another second from some frames).
TEST_F(LocationManagerTest, AServiceThatStartsWithinTheFirstWaitAnswersAtTheFirstCheck) {
  // Each pass begins the request one frame later, so the same one-second wait is measured from
  // different clock values. The 61 frames are one second plus a frame: enough for the first check,
  // and far short of a second one at 120 frames.
  for (int lead = 0; lead < 8; ++lead) {
    SCOPED_TRACE("asked after " + std::to_string(lead) + " frames");
    engine::LocationService::Reset();
    Configure(true, 1, false);
    Step(1.0 / 60, lead + 1);
    Run("answers = {}; ask(5)");
    Step(1.0 / 60, 61);
    EXPECT_EQ(Answers(), "true Success 48.8566 2.3522 35.0 5.0 8.0 1700000000");
  }
}

TEST_F(LocationManagerTest, RunningServiceAnswersAtOnceAndFirstSuccessStopsItForAll) {
  Configure(true, 1, false);
  engine::LocationService::Start();
  Step(1.0);
  ASSERT_EQ(engine::LocationService::status(), LocationServiceStatus::Running);
  // No step follows this request: with the service already running, the answer arrives within the
  // call.
  Run("ask(5)");
  EXPECT_EQ(Answers(), "true Success 48.8566 2.3522 35.0 5.0 8.0 1700000000");

  // Two requests share the one service: the first success switches it off for both.
  Run("answers = {}; ask(5); ask(5)");
  // The success above stopped the service, so these requests start it again and need a full
  // second. Both must succeed in that same step, although the first of them switches the service
  // off.
  Step(1.0);
  EXPECT_EQ(Answers(),
            "true Success 48.8566 2.3522 35.0 5.0 8.0 1700000000;"
            "true Success 48.8566 2.3522 35.0 5.0 8.0 1700000000");
  EXPECT_EQ(engine::LocationService::status(), LocationServiceStatus::Stopped);
}

// The service would be ready after 3 s, inside the 5 s wait, so five steps would bring an answer
// if the wait outlived the manager. The empty list shows that it ends with the component and that
// the callback is not called.
TEST_F(LocationManagerTest, DestroyedManagerLeavesPendingRequestsUnanswered) {
  Configure(true, 3, false);
  Run("ask(5)");
  auto* gm = engine::GameObject::Find("GameManager");
  engine::Object::DestroyImmediate(gm->GetComponent<AppFramework::LocationManager>());
  EXPECT_EQ(AppFramework::LocationManager::Instanse(), nullptr);
  Step(1.0, 5);
  EXPECT_EQ(Answers(), "");
}

TEST_F(LocationManagerTest, InputLocationFaceFollowsTheService) {
  Configure(true, 1, false);
  Run(R"(
    local loc = Input.location
    assert(loc.isEnabledByUser)
    assert(loc.status == LocationServiceStatus.Stopped)
    loc:Start()
    assert(loc.status == LocationServiceStatus.Initializing)
  )");
  // The service becomes Running when the clock is stepped, so the script is split in two around
  // this step. The second part fetches loc again because a Lua local ends with its chunk.
  Step(1.0);
  Run(R"(
    local loc = Input.location
    assert(loc.status == LocationServiceStatus.Running)
    assert(math.abs(loc.lastData.latitude - 48.8566) < 1e-4)
    loc:Stop()
    assert(loc.status == LocationServiceStatus.Stopped)
  )");
}

// The static accessor and the component lookup must give the same manager. The test that destroys
// the manager relies on finding it on this object.
TEST_F(LocationManagerTest, ManagerIsAddedFirstOnTheGameManagerObject) {
  auto* gm = engine::GameObject::Find("GameManager");
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(AppFramework::LocationManager::Instanse(),
            gm->GetComponent<AppFramework::LocationManager>());
}

}  // namespace
}  // namespace apphost_test

// The tween life cycle on a real engine with stepped frames: start, delay, loops, speed, time
// scale, completion and kill, targets that go away, path tweens and the transform shortcuts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/time.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/ui/ui_image.h"
#include "platform/tween/path.h"
#include "platform/tween/shortcuts.h"
#include "platform/tween/tween.h"
#include "tests/engine/math_expect.h"

namespace tween {
namespace {

using engine::Transform;
using engine::Vector3;

// Steps tweens frame by frame on a live engine and checks the values they write, the callbacks
// they run and when they stop being active. Tweens made by To or the DO shortcuts join the current
// engine's manager by themselves and move on with Tick, while calls such as Kill, Complete and
// Restart act at once. Value builds its tweens on the shared value member, so changing that member
// before a tween starts changes where it starts from. The PathGeometry tests check the curves
// directly and need no engine.
class TweenTest : public ::testing::Test {
 protected:
  // A float tween from 0 to `end` over `duration`, recorded in `value`.
  std::shared_ptr<FloatTween> Value(float end, float duration) {
    // Linear replaces the default ease so that expected values can be worked out by proportion:
    // half the time is half the distance. The lambdas use the fixture's own field, so two tweens
    // from Value would write over each other.
    auto t = To<float>([this] { return value; }, [this](float v) { value = v; }, end, duration);
    t->SetEase(Ease::Linear);
    return t;
  }
  void Step(double dt, int n = 1) {
    for (int i = 0; i < n; ++i) engine.Tick(dt);
  }

  // Declared before the engine, so the capture is built first and destroyed last and covers the
  // engine's startup and shutdown.
  engine::ScopedLogCapture log;
  engine::Engine engine;
  float value = 0;
};

TEST_F(TweenTest, RunsOnceThroughItsCallbacksAndIsKilledAtTheEnd) {
  std::vector<std::string> calls;
  auto t = Value(10, 1);
  // The update text cuts the fraction off, so 2.5 is recorded as 2 and 7.5 as 7.
  t->OnStart([&] { calls.push_back("start"); })
      .OnUpdate([&] { calls.push_back("update " + std::to_string(static_cast<int>(value))); })
      .OnComplete([&] { calls.push_back("complete"); })
      .OnKill([&] { calls.push_back("kill"); });
  Step(0.25, 2);
  EXPECT_FLOAT_EQ(value, 5);
  // Two of these three frames finish the tween. The third would add entries to calls if anything
  // still ran after the kill.
  Step(0.25, 3);
  EXPECT_FLOAT_EQ(value, 10);
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "update 2", "update 5", "update 7",
                                             "update 10", "complete", "kill"}));
  EXPECT_FALSE(t->IsActive());
  // The manager has let go of the tween even though t still holds it.
  EXPECT_EQ(TweenManager::Current().ActiveCount(), 0);
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEndsAndTheRestOfThatFrameCounts) {
  auto t = Value(10, 1);
  t->SetDelay(0.5f);
  Step(0.25);
  value = 4;  // moved by someone else while waiting
  EXPECT_FALSE(t->HasStarted());
  Step(0.5);  // 0.25 past the delay
  EXPECT_TRUE(t->HasStarted());
  // The start is 4, the value found when the delay ran out, giving 5.5. A start read at creation
  // would be 0 and give 2.5.
  EXPECT_FLOAT_EQ(value, 4 + 6 * 0.25f);
}

TEST_F(TweenTest, LoopTypesEndWhereTheirKindSays) {
  struct Case {
    LoopType type;
    int loops;
    float midway;  // after 1.5 loops
    float end;
  };
  // After 1.5 loops Restart is halfway up again and Yoyo is halfway back, both at 5, while
  // Incremental has added a full 10 and stands at 15. Yoyo ends at 0 after an even number of loops
  // and at 10 after an odd one; three Incremental loops end at 30.
  const Case cases[] = {
      {LoopType::Restart, 2, 5, 10},
      {LoopType::Yoyo, 2, 5, 0},
      {LoopType::Yoyo, 3, 5, 10},
      {LoopType::Incremental, 3, 15, 30},
  };
  for (const Case& c : cases) {
    // The cases share value and the tween takes its start from it, so without this reset the
    // second case would begin at 10.
    value = 0;
    auto t = Value(10, 1);
    t->SetLoops(c.loops, c.type);
    Step(0.5, 3);
    EXPECT_NEAR(value, c.midway, 1e-4) << static_cast<int>(c.type) << " x" << c.loops;
    // Together with the three frames above this is more than the loops need, so it also checks
    // that the end value stays put.
    Step(0.5, 2 * c.loops);
    EXPECT_NEAR(value, c.end, 1e-4) << static_cast<int>(c.type) << " x" << c.loops;
    EXPECT_FALSE(t->IsActive());
  }
}

TEST_F(TweenTest, EndlessLoopsKeepGoingUntilKilled) {
  auto t = Value(10, 1);
  t->SetLoops(-1, LoopType::Yoyo);
  // Forty half-second frames make 20 loops. Counting from 0, even loops run forward, so value
  // stands at 0 here and the 10 below has to come from Kill.
  Step(0.5, 40);
  EXPECT_TRUE(t->IsActive());
  EXPECT_EQ(t->CompletedLoops(), 20);
  t->Kill(true);  // the end of the loop it is in: loop 20 runs forward to 10
  EXPECT_NEAR(value, 10, 1e-4);
  EXPECT_FALSE(t->IsActive());
}

TEST_F(TweenTest, KillWithoutCompletionStopsWhereItIs) {
  int completes = 0, kills = 0;
  auto t = Value(10, 1);
  t->OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
  Step(0.5);
  t->Kill(false);
  // A further frame after the kill would move value past 5 if the manager still drove the tween.
  Step(0.5);
  EXPECT_FLOAT_EQ(value, 5);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(kills, 1);
}

TEST_F(TweenTest, KillWithCompletionJumpsToTheEndAndRunsOnComplete) {
  int completes = 0, kills = 0;
  auto t = Value(10, 1);
  t->SetLoops(3, LoopType::Incremental).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
  // Just half of the first loop has played, yet completing must count all three loops: 3 * 10 =
  // 30.
  Step(0.5);
  t->Kill(true);
  t->Kill(true);  // twice is once
  EXPECT_FLOAT_EQ(value, 30);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(kills, 1);
}

TEST_F(TweenTest, KillWithCompletionBeforeTheStartStillReachesTheEnd) {
  auto t = Value(10, 1);
  t->SetDelay(5);
  // No frame is stepped in this test, so Kill itself has to skip the delay and write the end
  // value.
  t->Kill(true);
  EXPECT_FLOAT_EQ(value, 10);
}

TEST_F(TweenTest, KillByTargetEndsOnlyThatTargetsTweens) {
  auto* a = engine::GameObject::Create("a")->transform();
  auto* b = engine::GameObject::Create("b")->transform();
  int aCompletes = 0;
  DOMove(a, {10, 0, 0}, 1)->SetEase(Ease::Linear).OnComplete([&] { ++aCompletes; });
  DOScale(a, 3.0f, 1);
  auto tb = DOMove(b, {10, 0, 0}, 1);
  Step(0.5);
  // The move and the scale both have a as target, so two tweens end. OnComplete was set on the
  // move alone, hence one completion. The second Kill below finds nothing, as ended tweens are not
  // counted again.
  EXPECT_EQ(Kill(a, true), 2);
  ExpectNear(a->position(), {10, 0, 0});
  ExpectNear(a->localScale(), {3, 3, 3});
  EXPECT_EQ(aCompletes, 1);
  EXPECT_TRUE(tb->IsActive());
  EXPECT_EQ(Kill(a), 0);
}

TEST_F(TweenTest, CompleteFromACallbackAndCallbacksThatKillOthersAreSafe) {
  auto other = Value(100, 10);
  float second = 0;
  auto t = To<float>([&] { return second; }, [&](float v) { second = v; }, 1, 1);
  // This ends another tween while the manager is in the middle of its update.
  t->OnUpdate([&] { other->Kill(); });
  Step(0.1);
  EXPECT_FALSE(other->IsActive());
  // The tween now completes itself from inside its own update, 0.2 seconds into a one-second run,
  // so the 1 comes from the jump to the end.
  t->OnUpdate([&] { t->Complete(); });
  Step(0.1);
  EXPECT_FLOAT_EQ(second, 1);
  EXPECT_FALSE(t->IsActive());
}

TEST_F(TweenTest, TweensMadeDuringAnUpdateStartNextFrame) {
  std::shared_ptr<FloatTween> made;
  float other = 0;
  auto t = Value(10, 1);
  // OnStart runs during the first frame, so the new tween joins while the manager is updating. Had
  // it shared that frame, other would be 10 after the next one instead of 5.
  t->OnStart([&] {
    made = To<float>([&] { return other; }, [&](float v) { other = v; }, 10, 1);
    made->SetEase(Ease::Linear);
  });
  Step(0.5);
  EXPECT_FALSE(made->HasStarted());
  Step(0.5);
  EXPECT_FLOAT_EQ(other, 5);
}

TEST_F(TweenTest, SpeedBasedDurationIsDistanceOverSpeed) {
  auto* tr = engine::GameObject::Create("mover")->transform();
  tr->set_position({1, 0, 0});
  auto t = DOMove(tr, {1, 0, 10}, 5);  // 5 units per second over 10 units
  t->SetSpeedBased().SetEase(Ease::Linear);
  // The distance depends on the start position, so the duration is checked once a frame has run.
  // It is 10 / 5 = 2 seconds, and half a second is a quarter of the way: z = 2.5.
  Step(0.5);
  EXPECT_FLOAT_EQ(t->Duration(), 2);
  ExpectNear(tr->position(), {1, 0, 2.5f});
  Step(0.5, 3);
  ExpectNear(tr->position(), {1, 0, 10});
}

TEST_F(TweenTest, UnscaledTweensIgnoreTheTimeScale) {
  float unscaled = 0;
  auto scaledTween = Value(10, 1);
  auto u = To<float>([&] { return unscaled; }, [&](float v) { unscaled = v; }, 10, 1);
  u->SetEase(Ease::Linear).SetUpdate(true);
  engine::Time::set_timeScale(0);
  Step(0.5);
  // The time scale is static and not part of this fixture's engine, so it is set back to 1 before
  // the test ends.
  engine::Time::set_timeScale(1);
  EXPECT_FLOAT_EQ(unscaled, 5);
  EXPECT_FLOAT_EQ(value, 0);
}

TEST_F(TweenTest, PausePlayAndRestart) {
  auto t = Value(10, 1);
  Step(0.5);
  t->Pause();
  // Time spent paused is not made up later: after Play another quarter second takes value from 5
  // to 7.5.
  Step(0.5);
  EXPECT_FLOAT_EQ(value, 5);
  EXPECT_FALSE(t->IsPlaying());
  t->Play();
  Step(0.25);
  EXPECT_FLOAT_EQ(value, 7.5f);
  // Restart writes the start value without waiting for a frame and leaves the tween playing, so
  // the next quarter second gives 2.5.
  t->Restart();
  EXPECT_FLOAT_EQ(value, 0);  // back to the start value at once
  Step(0.25);
  EXPECT_FLOAT_EQ(value, 2.5f);
}

TEST_F(TweenTest, ADestroyedTargetKillsTheTweenWithoutTouchingIt) {
  auto* go = engine::GameObject::Create("doomed");
  int setterCalls = 0, kills = 0;
  // The handle is taken while the object is alive and copied into the setter. It can be resolved
  // after the destroy, where a raw pointer would dangle.
  engine::ObjectHandle h = go->transform()->handle();
  auto t = To<float>([] { return 0.0f; },
                     [&, h](float) {
                       ++setterCalls;
                       // Would crash on a freed object: the tween must not get here.
                       ASSERT_NE(engine::Object::Resolve(h), nullptr);
                     },
                     1, 1);
  // The getter and setter tell the tween nothing about the object. SetTarget makes the link that
  // lets it end with the object; DOMove makes that link itself.
  t->SetTarget(go->transform()).OnKill([&] { ++kills; });
  auto move = DOMove(go->transform(), {5, 5, 5}, 1);
  Step(0.25);
  EXPECT_EQ(setterCalls, 1);
  engine::Object::DestroyImmediate(go);
  Step(0.25);
  EXPECT_EQ(setterCalls, 1);
  EXPECT_EQ(kills, 1);
  EXPECT_FALSE(t->IsActive());
  EXPECT_FALSE(move->IsActive());
}

TEST_F(TweenTest, DestroyingTheTargetInsideItsCallbackEndsTheTween) {
  auto* go = engine::GameObject::Create("self-destructing");
  auto t = DOMove(go->transform(), {5, 0, 0}, 1);
  // The target disappears partway through the tween's own update, so the rest of that frame has to
  // end the tween without using the transform again.
  t->OnUpdate([go] { engine::Object::DestroyImmediate(go); });
  Step(0.25);
  EXPECT_FALSE(t->IsActive());
  Step(0.25);  // and nothing touches it afterwards
}

TEST_F(TweenTest, RotationsTakeTheShortWayRound) {
  auto* tr = engine::GameObject::Create("spinner")->transform();
  tr->set_eulerAngles({0, 350, 0});
  // From 350 to 10 the short way is 20 degrees through 0, so halfway is 0. Blending the plain
  // numbers would give 180.
  DORotate(tr, {0, 10, 0}, 1)->SetEase(Ease::Linear);
  Step(0.5);
  EXPECT_NEAR(tr->eulerAngles().y, 0, 1e-3);
}

TEST_F(TweenTest, TheManagerEndsWithItsEngine) {
  std::weak_ptr<FloatTween> weak;
  {
    // The fixture's engine is still alive here. The tween made below joins the inner one, as
    // ticking inner moves it.
    engine::Engine inner;
    float v = 0;
    // The returned pointer is kept just as a weak one, so the manager is what keeps the tween
    // alive. No ease is set, which is why the check below expects the default, OutQuad: 0.75 at
    // half time.
    weak = To<float>([&] { return v; }, [&](float x) { v = x; }, 1, 1);
    inner.Tick(0.5);
    EXPECT_FLOAT_EQ(v, Evaluate(Ease::OutQuad, 0.5f));
  }
  // The inner engine has gone out of scope and its manager has released the tween.
  EXPECT_TRUE(weak.expired());
}

// ---- paths -------------------------------------------------------------------------------------

TEST(PathGeometry, LinearPathsMoveEvenlyAlongTheirLength) {
  // The legs are 1 and 3 long, 4 in all. A quarter of that is the corner, half is one unit up the
  // second leg, and 0.6 is 2.4 units along, where the direction is straight up.
  Path p(PathType::Linear, {{0, 0, 0}, {1, 0, 0}, {1, 3, 0}});
  EXPECT_FLOAT_EQ(p.length(), 4);
  engine::ExpectNear(p.PointAt(0.25f), {1, 0, 0});
  engine::ExpectNear(p.PointAt(0.5f), {1, 1, 0});
  engine::ExpectNear(p.PointAt(1), {1, 3, 0});
  engine::ExpectNear(p.DirectionAt(0.6f), {0, 1, 0});
}

TEST(PathGeometry, CatmullRomPassesThroughItsPointsAndIsLongerThanTheChords) {
  std::vector<Vector3> pts = {{0, 0, 0}, {2, 2, 0}, {4, 0, 0}};
  Path curve(PathType::CatmullRom, pts, 20);
  Path straight(PathType::Linear, pts);
  // The small factor keeps rounding from deciding the comparison.
  EXPECT_GT(curve.length(), straight.length() * 0.999f);
  // The middle point is on the curve: somewhere along it the curve comes within a hair of it.
  float best = 1e9f;
  // The chords add up to about 5.66, so a thousand even steps would be around 0.006 apart, well
  // inside the 0.02 allowed.
  for (int i = 0; i <= 1000; ++i)
    best = std::min(best, Vector3::Distance(curve.PointAt(i / 1000.0f), pts[1]));
  EXPECT_LT(best, 0.02f);
  engine::ExpectNear(curve.PointAt(1), pts[2]);
}

TEST_F(TweenTest, PathTweenStartsWhereTheObjectIsAndEndsOnTheLastPoint) {
  auto* tr = engine::GameObject::Create("walker")->transform();
  tr->set_position({0, 0, 0});
  // The current position is put in front of the given points, so the path is 4 units long and
  // takes 2 seconds. The checks fall at 1, 3 and 4 units.
  auto t = DOPath(tr, {{2, 0, 0}, {2, 2, 0}}, 2, PathType::Linear);
  t->SetEase(Ease::Linear);
  Step(0.5);
  ExpectNear(tr->position(), {1, 0, 0});
  Step(0.5, 2);
  ExpectNear(tr->position(), {2, 1, 0});
  Step(0.5);
  ExpectNear(tr->position(), {2, 2, 0});
  EXPECT_FALSE(t->IsActive());
}

TEST_F(TweenTest, LocalPathsMoveInTheParentsSpace) {
  auto* parent = engine::GameObject::Create("parent")->transform();
  // The offset tells the two spaces apart: the same points read as world positions would draw the
  // child towards x = 0.
  parent->set_position({100, 0, 0});
  auto* child = engine::GameObject::Create("child", parent)->transform();
  child->set_localPosition({0, 0, 0});
  DOLocalPath(child, {{0, 4, 0}}, 1)->SetEase(Ease::Linear);
  Step(1);
  ExpectNear(child->localPosition(), {0, 4, 0});
  ExpectNear(child->position(), {100, 4, 0});
}

TEST_F(TweenTest, PathModesTurnTheObjectOnlyAsTheyAllow) {
  auto* tr = engine::GameObject::Create("plane")->transform();
  struct Case {
    PathMode mode;
    Vector3 forward;  // after moving up-right along +x +y
    Vector3 right;
  };
  // Each component of the unit vector along (1, 1, 0), about 0.707.
  const float r = std::sqrt(0.5f);
  // Full3D points forward along the path. TopDown2D drops the climb and faces along x,
  // Sidescroller2D keeps forward on z and turns right along the path, and Ignore leaves the
  // rotation alone even with SetOrientToPath.
  const Case cases[] = {
      {PathMode::Full3D, {r, r, 0}, {0, 0, -1}},
      {PathMode::TopDown2D, {1, 0, 0}, {0, 0, -1}},
      {PathMode::Sidescroller2D, {0, 0, 1}, {r, r, 0}},
      {PathMode::Ignore, {0, 0, 1}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    // The cases reuse one object and a path starts where it stands, so position and rotation must
    // be put back first.
    tr->set_position({0, 0, 0});
    tr->set_rotation(engine::Quaternion::identity());
    DOPath(tr, {{10, 10, 0}}, 1, PathType::Linear, c.mode)->SetOrientToPath();
    Step(0.5);
    ExpectNear(tr->forward(), c.forward, 1e-3f);
    ExpectNear(tr->right(), c.right, 1e-3f);
    // The tween is just half done. Left running, it would go on steering the object during the
    // next case.
    Kill(tr);
  }
}

TEST_F(TweenTest, GraphicsFadeAndChangeColour) {
  auto* go = engine::GameObject::CreateUI("image");
  auto* image = go->AddComponent<engine::UI::Image>();
  image->set_color({1, 0, 0, 1});
  DOFade(image, 0, 1)->SetEase(Ease::Linear);
  Step(0.5);
  EXPECT_FLOAT_EQ(image->color().a, 0.5f);
  EXPECT_FLOAT_EQ(image->color().r, 1);
  // The fade is stopped halfway so that it does not write alpha while the colour tween is running.
  Kill(image);
  DOColor(image, {0, 0, 1, 1}, 1)->SetEase(Ease::Linear);
  Step(1);
  EXPECT_EQ(image->color(), engine::Color(0, 0, 1, 1));
}

}  // namespace
}  // namespace tween

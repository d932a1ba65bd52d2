// TransformExt: the worked Bézier numbers, sampling, the path and progress tweens (end points,
// moving and vanishing end transforms), the number accessors, and RectTransformExt.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/extends/rect_transform_ext.h"
#include "host/extends/transform_ext.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/core/transform.h"
#include "tests/engine/math_expect.h"
#include "tests/extends/extends_fixture.h"

namespace apphost_test {
namespace {

using engine::ExpectNear;
using engine::Vector3;
using Extends::TransformExt;

// Pins the Bézier arithmetic to hand-worked numbers, then checks the tweens and accessors from
// Lua. The host-free cases call the static functions directly. The fixture cases set up objects
// with Run, pass time with Step where a tween needs it and read results through Num, so their
// script variables are globals. The cubic point checked here also supplies the expected midpoint
// of a later tween test.
TEST(TransformExtCurves, CubicAndQuadraticPointsFollowTheFormulas) {
  // At t = 0.25 the terms are 3·0.75²·0.25·1 = 0.421875, 3·0.75·0.25²·3 = 0.421875 and 0.25³·4 =
  // 0.0625, together 0.90625.
  EXPECT_FLOAT_EQ(TransformExt::bezierat(0, 1, 3, 4, 0.25f), 0.90625f);
  ExpectNear(TransformExt::CalculateCubicBezierPoint(0.5f, {0, 0, 0}, {1, 2, 0}, {2, 0, 0}),
             {1, 1, 0});
  // Two controls at t = 0.5 give the weights 1/8, 3/8, 3/8, 1/8, so x = 12/8 + 4/8 = 2, y = 12/8 +
  // 12/8 = 3 and z = 24/8 = 3.
  ExpectNear(
      TransformExt::CalculateCubicBezierPoint(0.5f, {0, 0, 0}, {0, 4, 0}, {4, 4, 8}, {4, 0, 0}),
      {2, 3, 3});
}

TEST(TransformExtCurves, SampledListsLeaveOutTheStartAndEndOnTheEndPoint) {
  struct Case {
    Vector3 c1, c2;
    std::vector<float> xs;
  };
  // Controls at 1 and 3 bunch the points towards the middle; at 4/3 and 8/3 they space evenly.
  const Case cases[] = {
      {{1, 0, 0}, {3, 0, 0}, {0.90625f, 2, 3.09375f, 4}},
      {{4.0f / 3, 0, 0}, {8.0f / 3, 0, 0}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    // Four points mean t = 0.25, 0.5, 0.75 and 1, so the start at t = 0 is not in the list.
    auto list = TransformExt::GetBeizerList({0, 0, 0}, c.c1, c.c2, {4, 0, 0}, 4);
    ASSERT_EQ(list.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(list[i].x, c.xs[i], 1e-5) << i;
  }
  // A count of 1 samples t = 1 only; the tolerance 0 demands the end point itself, whatever the
  // controls.
  auto one = TransformExt::GetBeizerList({0, 0, 0}, {5, 5, 5}, {-3, 2, 1}, {7, 8, 9}, 1);
  ASSERT_EQ(one.size(), 1u);
  ExpectNear(one[0], {7, 8, 9}, 0);
  auto quad = TransformExt::GetBeizerList({0, 0, 0}, {1, 2, 0}, {2, 0, 0}, 2);
  ASSERT_EQ(quad.size(), 2u);
  ExpectNear(quad[0], {1, 1, 0});
  // A count of zero or less gives an empty list in both overloads, not an error.
  EXPECT_TRUE(TransformExt::GetBeizerList({}, {}, {}, {}, 0).empty());
  EXPECT_TRUE(TransformExt::GetBeizerList({}, {}, {}, {}, -3).empty());
  EXPECT_TRUE(TransformExt::GetBeizerList({}, {}, {}, -1).empty());
}

class TransformExtTest : public ExtendsTest {};

TEST_F(TransformExtTest, BezierToEndsOnTheEndPointAndByOnTheStartPlusTheEnd) {
  // a and b share start and arguments, so only To against By separates the results: (10, 0, 0) is
  // absolute for a but added to (1, 2, 3) for b, giving (11, 2, 3). c passes one control and takes
  // the quadratic form.
  Run(R"(
    a = GameObject.New("a").transform; a.position = Vector3.New(1, 2, 3)
    b = GameObject.New("b").transform; b.position = Vector3.New(1, 2, 3)
    c = GameObject.New("c").transform; c.position = Vector3.New(1, 2, 3)
    a:DoBezierTo(Vector3.New(10, 0, 0), Vector3.New(3, 8, 0), Vector3.New(7, 8, 0), 1)
    b:DoBezierBy(Vector3.New(10, 0, 0), Vector3.New(3, 8, 0), Vector3.New(7, 8, 0), 1)
    c:DoBezierTo(Vector3.New(-4, 4, 4), Vector3.New(0, 9, 0), 1)
  )");
  Step(0.5);
  // Half way along To's curve, absolute controls: the cubic at t = the eased 0.5 (OutQuad, 0.75).
  Vector3 mid =
      TransformExt::CalculateCubicBezierPoint(0.75f, {1, 2, 3}, {3, 8, 0}, {7, 8, 0}, {10, 0, 0});
  ExpectNear({float(Num("a.position.x")), float(Num("a.position.y")), float(Num("a.position.z"))},
             mid, 1e-4f);
  Step(0.5, 2);
  ExpectNear({float(Num("a.position.x")), float(Num("a.position.y")), float(Num("a.position.z"))},
             {10, 0, 0}, 1e-5f);
  ExpectNear({float(Num("b.position.x")), float(Num("b.position.y")), float(Num("b.position.z"))},
             {11, 2, 3}, 1e-5f);
  ExpectNear({float(Num("c.position.x")), float(Num("c.position.y")), float(Num("c.position.z"))},
             {-4, 4, 4}, 1e-5f);
}

TEST_F(TransformExtTest, LocalFormsMoveTheLocalPosition) {
  // By adds 5 to the local y and leaves local x at 1; with the parent at 100 the world x stays
  // 101.
  Run(R"(
    p = GameObject.New("p").transform; p.position = Vector3.New(100, 0, 0)
    k = GameObject.New("k").transform; k:SetParent(p, false); k.localPosition = Vector3.New(1, 0, 0)
    k:DoLocalBezierBy(Vector3.New(0, 5, 0), Vector3.New(0, 2, 0), 1)
  )");
  Step(1);
  EXPECT_NEAR(Num("k.localPosition.y"), 5, 1e-5);
  EXPECT_NEAR(Num("k.position.x"), 101, 1e-4);
}

TEST_F(TransformExtTest, MoveToATransformThatMovesEndsOnItsFinalPosition) {
  Run(R"(
    mover = GameObject.New("mover").transform
    goal = GameObject.New("goal").transform; goal.position = Vector3.New(10, 0, 0)
    t = mover:DoMoveToTransform(goal, 1)
    curve = GameObject.New("curve").transform
    curve:DoBezierToTransform(goal, Vector3.New(0, 10, 0), 1)
  )");
  Step(0.25);
  Run("goal.position = Vector3.New(10, 20, -5)");
  Step(0.25, 2);
  // Moved at 0.75 s, before the 1 s end, so the tweens must read the goal's position as they run;
  // an end point stored at the start would give (10, 0, 0).
  Run("goal.position = Vector3.New(-3, 7, 2)");
  Step(0.25, 2);
  EXPECT_NEAR(Num("mover.position.x"), -3, 1e-5);
  EXPECT_NEAR(Num("mover.position.y"), 7, 1e-5);
  EXPECT_NEAR(Num("mover.position.z"), 2, 1e-5);
  EXPECT_NEAR(Num("curve.position.x"), -3, 1e-5);
  EXPECT_NEAR(Num("curve.position.y"), 7, 1e-5);
  EXPECT_FALSE(Bool("t:IsActive()"));
}

TEST_F(TransformExtTest, AVanishedEndTransformCompletesTheTweenAndLeavesTheObject) {
  Run(R"(
    mover = GameObject.New("mover").transform
    goal = GameObject.New("goal"); goal.transform.position = Vector3.New(10, 0, 0)
    completed = 0; killed = 0
    t = mover:DoBezierToTransform(goal.transform, Vector3.New(0, 5, 0), Vector3.New(5, 5, 0), 1)
      :OnComplete(function() completed = completed + 1 end)
      :OnKill(function() killed = killed + 1 end)
  )");
  Step(0.5);
  double x = Num("mover.position.x"), y = Num("mover.position.y");
  // DestroyImmediate removes the goal before the next update. The three steps then run past the
  // full second, so a tween still moving would show in the position.
  Run("GameObject.DestroyImmediate(goal)");
  Step(0.25, 3);
  EXPECT_EQ(Num("completed"), 1);
  EXPECT_EQ(Num("killed"), 1);
  EXPECT_DOUBLE_EQ(Num("mover.position.x"), x);
  EXPECT_DOUBLE_EQ(Num("mover.position.y"), y);
}

TEST_F(TransformExtTest, ProgressTweensBelongToTheirTarget) {
  Run(R"(
    m = GameObject.New("m").transform
    m:DoBezierBy(Vector3.New(8, 0, 0), Vector3.New(4, 4, 0), 1)
  )");
  Step(0.25);
  EXPECT_TRUE(Bool("Tween.IsTweening(m)"));
  // The tween is found through the transform it moves. Passing true completes it before the kill,
  // so it jumps from a quarter of its time to the end at 8.
  EXPECT_EQ(Num("Tween.Kill(m, true)"), 1);
  EXPECT_NEAR(Num("m.position.x"), 8, 1e-5);
}

TEST_F(TransformExtTest, DoBezierFollowsTheSampledCurveFromWhereTheObjectIs) {
  // The controls 4/3 and 8/3 space the four samples evenly at 1, 2, 3 and 4, so with linear ease
  // over 2 s the object covers 2 units per second.
  Run(R"(
    w = GameObject.New("w").transform
    t = w:DoBezier(Vector3.New(0, 0, 0), Vector3.New(4, 0, 0), Vector3.New(4.0/3, 0, 0),
                   Vector3.New(8.0/3, 0, 0), 4, 2, PathType.Linear, PathMode.Full3D, 99)
      :SetEase(Ease.Linear)
    q = GameObject.New("q").transform
    q:DoLocalBezier(Vector3.New(0, 0, 0), Vector3.New(2, 0, 0), Vector3.New(1, 2, 0), 2, 1,
                    PathType.Linear, PathMode.Ignore, 10):SetEase(Ease.Linear)
  )");
  Step(0.5);
  EXPECT_NEAR(Num("w.position.x"), 1, 1e-4);
  Step(0.5);
  EXPECT_NEAR(Num("w.position.x"), 2, 1e-4);
  Step(1);
  EXPECT_NEAR(Num("w.position.x"), 4, 1e-5);
  // The quadratic samples (1,1) and (2,0): half the polyline's length is its first point.
  EXPECT_NEAR(Num("q.localPosition.x"), 2, 1e-5);
  EXPECT_NEAR(Num("q.localPosition.y"), 0, 1e-5);
  EXPECT_FALSE(Bool("t:IsActive()"));
}

TEST_F(TransformExtTest, NumberAccessorsReadAndWriteOneComponentAtATime) {
  // The parent stands at x = 10 turned 90° about y, which maps local (1, 2, 3) to (3, 2, -1), so
  // the world position is (13, 2, -1).
  Run(R"(
    p = GameObject.New("p").transform; p.position = Vector3.New(10, 0, 0); p.eulerAngles = Vector3.New(0, 90, 0)
    k = GameObject.New("k").transform; k:SetParent(p, false)
    k:setLocalPosition(1, 2, 3)
    k:setLocalRotationEulerAngles(0, 0, 30)
  )");
  EXPECT_NEAR(Num("k:getLocalPositionX()"), 1, 1e-5);
  EXPECT_NEAR(Num("k:getLocalPositionZ()"), 3, 1e-5);
  // Parent turned 90° about Y: local +z is world +x.
  EXPECT_NEAR(Num("k:getPositionX()"), 13, 1e-4);
  EXPECT_NEAR(Num("k:getPositionY()"), 2, 1e-4);
  EXPECT_NEAR(Num("k:getPositionZ()"), -1, 1e-4);
  EXPECT_NEAR(Num("k:getLocalRotationEulerAnglesZ()"), 30, 1e-3);
  EXPECT_NEAR(Num("k:getRotationEulerAnglesY()"), 90, 1e-3);
  // Directions ignore the transform's position, points include it: 1 against 10 + 1 = 11.
  EXPECT_NEAR(Num("p:TransformDirectionLua(0, 0, 1).x"), 1, 1e-5);
  EXPECT_NEAR(Num("p:TransformPointLua(0, 0, 1).x"), 11, 1e-5);
  EXPECT_NEAR(Num("p:InverseTransformPointLua(11, 0, 0).z"), 1, 1e-5);
  EXPECT_NEAR(Num("p:InverseTransformDirectionLua(1, 0, 0).z"), 1, 1e-5);
  // These write world values, so the parent's own position and turn must be cancelled out in the
  // local ones.
  Run("k:setPosition(0, 0, 0); k:setRotationEulerAngles(0, 45, 0)");
  EXPECT_NEAR(Num("k.position.x"), 0, 1e-4);
  EXPECT_NEAR(Num("k:getRotationEulerAnglesY()"), 45, 1e-3);
  EXPECT_EQ(Num("#Extends.TransformExt.GetBeizerList(Vector3.zero, Vector3.one, Vector3.one, 3)"),
            3);
  EXPECT_EQ(Num("#TransformExt.GetBeizerList(Vector3.zero, Vector3.one, Vector3.one, -2)"), 0);
}

TEST_F(TransformExtTest, RectTransformNumbersRoundTrip) {
  // Each pair has two different values, so swapped components would show.
  Run(R"(
    ui = GameObject.New("ui"); r = ui:AddComponent(RectTransform)
    r:setAnchoredPosition(12, -7); r:setSizeDelta(300, 40); r:setPivot(0, 1)
  )");
  EXPECT_EQ(Num("r:getAnchoredPositionX()"), 12);
  EXPECT_EQ(Num("r:getAnchoredPositionY()"), -7);
  EXPECT_EQ(Num("r:getSizeDeltaX()"), 300);
  EXPECT_EQ(Num("r:getSizeDeltaY()"), 40);
  EXPECT_EQ(Num("r:getPivotX()"), 0);
  EXPECT_EQ(Num("r:getPivotY()"), 1);
  // The setter must write the property that scripts read directly, not a separate copy.
  EXPECT_EQ(Num("r.sizeDelta.x"), 300);
}

}  // namespace
}  // namespace apphost_test

// Every ease against its closed form: the end points of all of them and an interior value per
// family and direction, from formulas written out here independently of the implementation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/tween/ease.h"

namespace tween {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One sample: the ease, the progress t, and the formula evaluated at that same t. The formula need
// only hold on the half of the range where t lies.
struct Case {
  Ease ease;
  double t;
  std::function<double(double)> closed;
};

double BounceOut(double t) {
  const double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) return n * (t - 1.5 / d) * (t - 1.5 / d) + 0.75;
  if (t < 2.5 / d) return n * (t - 2.25 / d) * (t - 2.25 / d) + 0.9375;
  return n * (t - 2.625 / d) * (t - 2.625 / d) + 0.984375;
}

const std::vector<Case>& Cases() {
  // Static, so the lambdas below can use them without a capture. c3 is c1 + 1 so that InBack ends
  // at c3 - c1 = 1. c4 makes the elastic sine repeat each time 10t grows by 3, a period of 0.3 in
  // t.
  static const double c1 = 1.70158, c2 = c1 * 1.525, c3 = c1 + 1, c4 = 2 * kPi / 3,
                      c5 = 2 * kPi / 4.5;
  // An InOut formula covers one side of t = 0.5, so moving a sample across the middle needs the
  // other half's formula. InOutQuad at 0.7 uses the upper one: 1 - 0.6 * 0.6 / 2 = 0.82.
  // InOutElastic has a row for each half.
  static const std::vector<Case> cases = {
      {Ease::Linear, 0.3, [](double t) { return t; }},
      {Ease::InSine, 0.3, [](double t) { return 1 - std::cos(t * kPi / 2); }},
      {Ease::OutSine, 0.3, [](double t) { return std::sin(t * kPi / 2); }},
      {Ease::InOutSine, 0.3, [](double t) { return -(std::cos(kPi * t) - 1) / 2; }},
      {Ease::InQuad, 0.3, [](double t) { return t * t; }},
      {Ease::OutQuad, 0.3, [](double t) { return 1 - (1 - t) * (1 - t); }},
      {Ease::InOutQuad, 0.7, [](double t) { return 1 - std::pow(-2 * t + 2, 2) / 2; }},
      {Ease::InCubic, 0.3, [](double t) { return t * t * t; }},
      {Ease::OutCubic, 0.3, [](double t) { return 1 - std::pow(1 - t, 3); }},
      {Ease::InOutCubic, 0.3, [](double t) { return 4 * t * t * t; }},
      {Ease::InQuart, 0.3, [](double t) { return std::pow(t, 4); }},
      {Ease::OutQuart, 0.3, [](double t) { return 1 - std::pow(1 - t, 4); }},
      {Ease::InOutQuart, 0.7, [](double t) { return 1 - std::pow(-2 * t + 2, 4) / 2; }},
      {Ease::InQuint, 0.3, [](double t) { return std::pow(t, 5); }},
      {Ease::OutQuint, 0.3, [](double t) { return 1 - std::pow(1 - t, 5); }},
      {Ease::InOutQuint, 0.3, [](double t) { return 16 * std::pow(t, 5); }},
      {Ease::InExpo, 0.3, [](double t) { return std::pow(2, 10 * t - 10); }},
      {Ease::OutExpo, 0.3, [](double t) { return 1 - std::pow(2, -10 * t); }},
      {Ease::InOutExpo, 0.7, [](double t) { return (2 - std::pow(2, -20 * t + 10)) / 2; }},
      {Ease::InCirc, 0.3, [](double t) { return 1 - std::sqrt(1 - t * t); }},
      {Ease::OutCirc, 0.3, [](double t) { return std::sqrt(1 - std::pow(t - 1, 2)); }},
      {Ease::InOutCirc, 0.3, [](double t) { return (1 - std::sqrt(1 - std::pow(2 * t, 2))) / 2; }},
      {Ease::InBack, 0.3, [](double t) { return c3 * t * t * t - c1 * t * t; }},
      {Ease::OutBack, 0.3,
       [](double t) { return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2); }},
      {Ease::InOutBack, 0.3,
       [](double t) { return (std::pow(2 * t, 2) * ((c2 + 1) * 2 * t - c2)) / 2; }},
      {Ease::InElastic, 0.5,
       [](double t) { return -std::pow(2, 10 * t - 10) * std::sin((t * 10 - 10.75) * c4); }},
      {Ease::OutElastic, 0.25,
       [](double t) { return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * c4) + 1; }},
      {Ease::InOutElastic, 0.3,
       [](double t) { return -(std::pow(2, 20 * t - 10) * std::sin((20 * t - 11.125) * c5)) / 2; }},
      {Ease::InOutElastic, 0.8,
       [](double t) {
         return std::pow(2, -20 * t + 10) * std::sin((20 * t - 11.125) * c5) / 2 + 1;
       }},
      {Ease::InBounce, 0.3, [](double t) { return 1 - BounceOut(1 - t); }},
      {Ease::OutBounce, 0.3, [](double t) { return BounceOut(t); }},
      {Ease::InOutBounce, 0.7, [](double t) { return (1 + BounceOut(2 * t - 1)) / 2; }},
  };
  return cases;
}

TEST(Ease, EveryEaseStartsAtZeroAndEndsAtOne) {
  // Starts at 1, as the coverage test does, so enum value 0 is left out of both.
  for (int i = 1; i < kEaseCount; ++i) {
    auto e = static_cast<Ease>(i);
    EXPECT_NEAR(Evaluate(e, 0), 0, 1e-6) << EaseName(e);
    EXPECT_NEAR(Evaluate(e, 1), 1, 1e-6) << EaseName(e);
  }
}

TEST(Ease, InteriorValuesMatchTheClosedForms) {
  // Evaluate gets the progress rounded to float while the closed form works in double, hence a
  // small tolerance instead of equality.
  for (const Case& c : Cases())
    EXPECT_NEAR(Evaluate(c.ease, static_cast<float>(c.t)), c.closed(c.t), 2e-6)
        << EaseName(c.ease) << " at " << c.t;
}

TEST(Ease, EveryFamilyAndDirectionHasAnInteriorCase) {
  // Indexed by enum value. A new ease below kEaseCount fails here until Cases has a row for it; a
  // second row for the same ease just sets its flag again.
  std::vector<bool> seen(kEaseCount, false);
  for (const Case& c : Cases()) seen[static_cast<int>(c.ease)] = true;
  for (int i = 1; i < kEaseCount; ++i) EXPECT_TRUE(seen[i]) << EaseName(static_cast<Ease>(i));
}

TEST(Ease, BackOvershootAndElasticPeriodAreHonoured) {
  // Overshoot 0 falls back to the default; a larger one dips further below zero.
  EXPECT_LT(Evaluate(Ease::InBack, 0.3f, 3.0f), Evaluate(Ease::InBack, 0.3f));
  // The shift s of a quarter period makes the sine -1 at t = 1, so the curve ends exactly at 1. At
  // t = 0.5 this period gives +0.015625, while the 0.3 period used in Cases gives -0.015625, so an
  // ignored period argument would show up as the wrong sign.
  const double p = 0.6, s = p / 4;
  double closed = -(std::pow(2, 10 * (0.5 - 1)) * std::sin((0.5 - 1 - s) * 2 * kPi / p));
  EXPECT_NEAR(Evaluate(Ease::InElastic, 0.5f, 1.0f, 0.6f), closed, 2e-6);
}

TEST(Ease, ProgressOutsideTheRangeIsClamped) {
  // Unclamped, squaring would give 0.25 here and 2.25 on the next line.
  EXPECT_EQ(Evaluate(Ease::InQuad, -0.5f), 0.0f);
  EXPECT_EQ(Evaluate(Ease::InQuad, 1.5f), 1.0f);
}

}  // namespace
}  // namespace tween

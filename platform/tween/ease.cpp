/*
 * Maps a tween's progress, 0 to 1, to an eased value, and ease values to their names. Evaluate
 * clamps the progress and picks a formula; the power, bounce and elastic families share helpers.
 * Several curves are built by mirroring: an out curve is 1 - in(1 - t), and an in-out curve runs
 * the two at double speed and half height so that they meet at 0.5. Back and elastic curves can
 * leave the 0 to 1 range on the way. Nothing here keeps state between calls.
 */
#include "platform/tween/ease.h"

#include <algorithm>
#include <cmath>

namespace tween {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi / 2;
constexpr float kTwoPi = kPi * 2;

float PowIn(float t, int n) {
  float r = 1;
  for (int i = 0; i < n; ++i) r *= t;
  return r;
}
float PowOut(float t, int n) {
  return 1 - PowIn(1 - t, n);
}
// For n = 2, t = 0.25 gives 0.5^2 / 2 = 0.125 and t = 0.75 gives 1 - 0.125 = 0.875.
float PowInOut(float t, int n) {
  if (t < 0.5f) return PowIn(2 * t, n) / 2;
  return 1 - PowIn(2 - 2 * t, n) / 2;
}

// Four parabolas that meet at height 1. Since n1 equals d1 squared, the first reaches 1 at t = 1 /
// d1; the others dip to 0.75, 0.9375 and 0.984375, and the last ends at 1. Changing one constant
// alone breaks the joins.
float BounceOut(float t) {
  constexpr float n1 = 7.5625f, d1 = 2.75f;
  if (t < 1 / d1) return n1 * t * t;
  if (t < 2 / d1) {
    t -= 1.5f / d1;
    return n1 * t * t + 0.75f;
  }
  if (t < 2.5f / d1) {
    t -= 2.25f / d1;
    return n1 * t * t + 0.9375f;
  }
  t -= 2.625f / d1;
  return n1 * t * t + 0.984375f;
}

// The elastic curve rising to 1 at t = 1 (the "in" half), for amplitude a >= 1 and period p.
float ElasticIn(float t, float a, float p) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // The shift s makes the sine -1 / a at u = 0, so the curve arrives at 1. For a = 2, asin(0.5) is
  // a twelfth of a turn and s = p / 12. An amplitude below 1 cannot reach the end and asin(1 / a)
  // would be NaN, so it is treated as 1.
  float s = a <= 1 ? p / 4 : p / kTwoPi * std::asin(1 / a);
  if (a < 1) a = 1;
  float u = t - 1;
  return -(a * std::exp2(10 * u) * std::sin((u - s) * kTwoPi / p));
}

}  // namespace

float Evaluate(Ease ease, float t, float overshootOrAmplitude, float period) {
  // Outside this range the circular curves would take the root of a negative number, and the exact
  // end tests below rely on it too.
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1 - std::cos(t * kHalfPi);
    case Ease::OutSine:
      return std::sin(t * kHalfPi);
    case Ease::InOutSine:
      return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad:
      return PowIn(t, 2);
    // A tween with no ease chosen moves as OutQuad.
    case Ease::Unset:
    case Ease::OutQuad:
      return PowOut(t, 2);
    case Ease::InOutQuad:
      return PowInOut(t, 2);
    case Ease::InCubic:
      return PowIn(t, 3);
    case Ease::OutCubic:
      return PowOut(t, 3);
    case Ease::InOutCubic:
      return PowInOut(t, 3);
    case Ease::InQuart:
      return PowIn(t, 4);
    case Ease::OutQuart:
      return PowOut(t, 4);
    case Ease::InOutQuart:
      return PowInOut(t, 4);
    case Ease::InQuint:
      return PowIn(t, 5);
    case Ease::OutQuint:
      return PowOut(t, 5);
    case Ease::InOutQuint:
      return PowInOut(t, 5);
    // The exponential curves are pinned at their ends: 2^-10 is not quite 0.
    case Ease::InExpo:
      return t == 0 ? 0 : std::exp2(10 * t - 10);
    case Ease::OutExpo:
      return t == 1 ? 1 : 1 - std::exp2(-10 * t);
    case Ease::InOutExpo:
      if (t == 0 || t == 1) return t;
      return t < 0.5f ? std::exp2(20 * t - 10) / 2 : (2 - std::exp2(-20 * t + 10)) / 2;
    case Ease::InCirc:
      return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc:
      return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                      : (std::sqrt(1 - (2 - 2 * t) * (2 - 2 * t)) + 1) / 2;
    case Ease::InBack: {
      // Zero or less selects the default overshoot. With s = 2, t = 0.5 gives 0.25 * (1.5 - 2) =
      // -0.125: the curve first moves backwards.
      float s = overshootOrAmplitude > 0 ? overshootOrAmplitude : kDefaultOvershoot;
      return t * t * ((s + 1) * t - s);
    }
    case Ease::OutBack: {
      float s = overshootOrAmplitude > 0 ? overshootOrAmplitude : kDefaultOvershoot;
      float u = t - 1;
      return 1 + u * u * ((s + 1) * u + s);
    }
    case Ease::InOutBack: {
      // Both halves must use the same scaled s. At t = 0.5, u is -1 and the second formula gives
      // (-(s + 1) + s + 2) / 2 = 0.5, where the first half ends.
      float s = (overshootOrAmplitude > 0 ? overshootOrAmplitude : kDefaultOvershoot) * 1.525f;
      if (t < 0.5f) return (2 * t) * (2 * t) * ((s + 1) * 2 * t - s) / 2;
      float u = 2 * t - 2;
      return (u * u * ((s + 1) * u + s) + 2) / 2;
    }
    case Ease::InElastic:
      return ElasticIn(t, overshootOrAmplitude, period > 0 ? period : 0.3f);
    case Ease::OutElastic:
      return 1 - ElasticIn(1 - t, overshootOrAmplitude, period > 0 ? period : 0.3f);
    case Ease::InOutElastic: {
      // Each half is the in (or out) curve run at double speed; the period is in its own time.
      float p = period > 0 ? period : 0.45f;
      if (t < 0.5f) return ElasticIn(2 * t, overshootOrAmplitude, p) / 2;
      return 1 - ElasticIn(2 - 2 * t, overshootOrAmplitude, p) / 2;
    }
    case Ease::InBounce:
      return 1 - BounceOut(1 - t);
    case Ease::OutBounce:
      return BounceOut(t);
    case Ease::InOutBounce:
      return t < 0.5f ? (1 - BounceOut(1 - 2 * t)) / 2 : (1 + BounceOut(2 * t - 1)) / 2;
  }
  return t;
}

const char* EaseName(Ease ease) {
  // Indexed by the enum's number, so the names must keep the enum's order, which is not the order
  // of the cases above.
  static const char* const kNames[kEaseCount] = {
      "Unset",      "Linear",       "InSine",  "OutSine",  "InOutSine",  "InQuad",
      "OutQuad",    "InOutQuad",    "InCubic", "OutCubic", "InOutCubic", "InQuart",
      "OutQuart",   "InOutQuart",   "InQuint", "OutQuint", "InOutQuint", "InExpo",
      "OutExpo",    "InOutExpo",    "InCirc",  "OutCirc",  "InOutCirc",  "InElastic",
      "OutElastic", "InOutElastic", "InBack",  "OutBack",  "InOutBack",  "InBounce",
      "OutBounce",  "InOutBounce"};
  int i = static_cast<int>(ease);
  // A value outside the table gives an empty string, not null.
  return i >= 0 && i < kEaseCount ? kNames[i] : "";
}

}  // namespace tween

// Ease functions: map the linear progress of a tween (0..1) to the eased progress.
//
// The families are the usual ones (sine, quad, cubic, quart, quint, expo, circ, back, elastic,
// bounce), each in, out and in-out; every one gives 0 at 0 and 1 at 1. Back takes an overshoot
// (1.70158 when not given), elastic an amplitude (at least 1) and a period (0.3, and 0.45 for
// in-out, when not given).
#pragma once

namespace tween {

enum class Ease : int {
  Unset = 0,  // the tween keeps its default (OutQuad)
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InElastic,
  OutElastic,
  InOutElastic,
  InBack,
  OutBack,
  InOutBack,
  InBounce,
  OutBounce,
  InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

inline constexpr float kDefaultOvershoot = 1.70158f;

// Eased progress for t in 0..1 (values outside are clamped). overshootOrAmplitude <= 0 and
// period <= 0 take the defaults above.
float Evaluate(Ease ease, float t, float overshootOrAmplitude = 0, float period = 0);

// Script-visible name of an ease ("InOutQuad"); empty for values out of range.
const char* EaseName(Ease ease);

}  // namespace tween

/*
 * Reads and writes a transform's position and angles as plain numbers, evaluates quadratic and
 * cubic Bézier curves, and moves objects along them in two ways. Path forms sample the curve up
 * front through GetBeizerList and pass the points to PathAlong, so the points are fixed at the
 * call. Progress forms go through Progress, which drives a value from 0 to 1, and compute the
 * position afresh at each update. Their start position is read once, and transforms are kept as
 * handles and looked up again on each update, since either may be destroyed while the tween runs.
 */
#include "host/extends/transform_ext.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "platform/engine/core/object.h"
#include "platform/engine/core/transform.h"
#include "platform/tween/shortcuts.h"

namespace Extends {

using engine::Transform;
using engine::Vector3;
using TweenPtr = TransformExt::TweenPtr;

// ---- accessors ---------------------------------------------------------------------------------

float TransformExt::getPositionX(Transform* target) {
  // Each single-axis getter fetches the whole vector and returns one component, so reading all
  // three axes costs three fetches.
  return target->position().x;
}
float TransformExt::getPositionY(Transform* target) {
  return target->position().y;
}
float TransformExt::getPositionZ(Transform* target) {
  return target->position().z;
}
float TransformExt::getLocalPositionX(Transform* target) {
  return target->localPosition().x;
}
float TransformExt::getLocalPositionY(Transform* target) {
  return target->localPosition().y;
}
float TransformExt::getLocalPositionZ(Transform* target) {
  return target->localPosition().z;
}
void TransformExt::setPosition(Transform* target, float x, float y, float z) {
  // All three components are replaced; a caller that wants to move along one axis must pass the
  // current values of the other two.
  target->set_position({x, y, z});
}
void TransformExt::setLocalPosition(Transform* target, float x, float y, float z) {
  target->set_localPosition({x, y, z});
}
float TransformExt::getRotationEulerAnglesX(Transform* target) {
  return target->eulerAngles().x;
}
float TransformExt::getRotationEulerAnglesY(Transform* target) {
  return target->eulerAngles().y;
}
float TransformExt::getRotationEulerAnglesZ(Transform* target) {
  return target->eulerAngles().z;
}
float TransformExt::getLocalRotationEulerAnglesX(Transform* target) {
  return target->localEulerAngles().x;
}
float TransformExt::getLocalRotationEulerAnglesY(Transform* target) {
  return target->localEulerAngles().y;
}
float TransformExt::getLocalRotationEulerAnglesZ(Transform* target) {
  return target->localEulerAngles().z;
}
void TransformExt::setRotationEulerAngles(Transform* target, float x, float y, float z) {
  target->set_eulerAngles({x, y, z});
}
void TransformExt::setLocalRotationEulerAngles(Transform* target, float x, float y, float z) {
  target->set_localEulerAngles({x, y, z});
}
Vector3 TransformExt::TransformDirectionLua(Transform* target, float x, float y, float z) {
  // The direction, point and vector helpers take three numbers but return a Vector3, unlike the
  // accessors above, which deal in single floats.
  return target->TransformDirection({x, y, z});
}
Vector3 TransformExt::TransformPointLua(Transform* target, float x, float y, float z) {
  return target->TransformPoint({x, y, z});
}
Vector3 TransformExt::TransformVectorLua(Transform* target, float x, float y, float z) {
  return target->TransformVector({x, y, z});
}
Vector3 TransformExt::InverseTransformDirectionLua(Transform* target, float x, float y, float z) {
  return target->InverseTransformDirection({x, y, z});
}
Vector3 TransformExt::InverseTransformPointLua(Transform* target, float x, float y, float z) {
  return target->InverseTransformPoint({x, y, z});
}
Vector3 TransformExt::InverseTransformVectorLua(Transform* target, float x, float y, float z) {
  return target->InverseTransformVector({x, y, z});
}

// ---- curves ------------------------------------------------------------------------------------

float TransformExt::bezierat(float a, float b, float c, float d, float t) {
  // The four weights add up to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125, so 0, 0, 10,
  // 10 gives 5. t = 0 yields a and t = 1 yields d. t is not clamped, so a value outside 0..1
  // continues the curve past its ends.
  float u = 1 - t;
  return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}

Vector3 TransformExt::CalculateCubicBezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2) {
  float u = 1 - t;
  return u * u * p0 + 2 * u * t * p1 + t * t * p2;
}

// The cubic form, told apart from the quadratic one only by its extra point. The axes are
// independent, so each goes through bezierat with the same t.
Vector3 TransformExt::CalculateCubicBezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2,
                                                Vector3 p3) {
  return {bezierat(p0.x, p1.x, p2.x, p3.x, t), bezierat(p0.y, p1.y, p2.y, p3.y, t),
          bezierat(p0.z, p1.z, p2.z, p3.z, t)};
}

namespace {

// Shared by both GetBeizerList overloads, which differ only in the curve they pass. With
// segmentNum 4 the curve is called at 0.25, 0.5, 0.75 and 1.
template <class Curve>
std::vector<Vector3> Sample(int segmentNum, Curve&& curve) {
  std::vector<Vector3> out;
  // Returning here also keeps a negative count away from the size_t cast below, where it would
  // become a huge reservation.
  if (segmentNum <= 0) return out;
  out.reserve(static_cast<size_t>(segmentNum));
  // Both operands are converted to float before dividing, as integer division would give 0 for
  // every step but the last. The last step divides a number by itself, so t is exactly 1 there.
  for (int i = 1; i <= segmentNum; ++i)
    out.push_back(curve(static_cast<float>(i) / static_cast<float>(segmentNum)));
  return out;
}

}  // namespace

std::vector<Vector3> TransformExt::GetBeizerList(Vector3 startPosition, Vector3 controlPoint1,
                                                 Vector3 controlPoint2, Vector3 endPoint,
                                                 int segmentNum) {
  // Capturing by reference is fine because Sample calls the lambda only before it returns.
  return Sample(segmentNum, [&](float t) {
    return CalculateCubicBezierPoint(t, startPosition, controlPoint1, controlPoint2, endPoint);
  });
}

std::vector<Vector3> TransformExt::GetBeizerList(Vector3 startPosition, Vector3 controlPoint1,
                                                 Vector3 endPoint, int segmentNum) {
  return Sample(segmentNum, [&](float t) {
    return CalculateCubicBezierPoint(t, startPosition, controlPoint1, endPoint);
  });
}

// ---- path tweens -------------------------------------------------------------------------------

namespace {

// The common end of the four path forms. The local flag decides whether the points are taken as
// local or world positions. Both branches move the points, but only the chosen one is evaluated.
std::shared_ptr<tween::PathTween> PathAlong(Transform* target, std::vector<Vector3> points,
                                            float duration, tween::PathType type,
                                            tween::PathMode mode, bool local) {
  // The path is measured at the package's usual resolution of 10 whatever the caller passed.
  return local ? tween::DOLocalPath(target, std::move(points), duration, type, mode,
                                    tween::kDefaultPathResolution)
               : tween::DOPath(target, std::move(points), duration, type, mode,
                               tween::kDefaultPathResolution);
}

}  // namespace

// The arguments are reordered for GetBeizerList, which wants the end after the controls. All of
// them are Vector3, so the compiler would not notice a swap. startPoint shapes the curve but is
// not itself among the points handed to the path.
std::shared_ptr<tween::PathTween> TransformExt::DoBezier(Transform* target, Vector3 startPoint,
                                                         Vector3 endPoint, Vector3 controlPoint1,
                                                         Vector3 controlPoint2, int segmentNum,
                                                         float duration, tween::PathType pathType,
                                                         tween::PathMode pathMode, int) {
  return PathAlong(target,
                   GetBeizerList(startPoint, controlPoint1, controlPoint2, endPoint, segmentNum),
                   duration, pathType, pathMode, false);
}
std::shared_ptr<tween::PathTween> TransformExt::DoBezier(Transform* target, Vector3 startPoint,
                                                         Vector3 endPoint, Vector3 controlPoint1,
                                                         int segmentNum, float duration,
                                                         tween::PathType pathType,
                                                         tween::PathMode pathMode, int) {
  return PathAlong(target, GetBeizerList(startPoint, controlPoint1, endPoint, segmentNum), duration,
                   pathType, pathMode, false);
}
// Same sampling as DoBezier, but all four points are read in the space of the target's parent.
std::shared_ptr<tween::PathTween> TransformExt::DoLocalBezier(
    Transform* target, Vector3 startPoint, Vector3 endPoint, Vector3 controlPoint1,
    Vector3 controlPoint2, int segmentNum, float duration, tween::PathType pathType,
    tween::PathMode pathMode, int) {
  return PathAlong(target,
                   GetBeizerList(startPoint, controlPoint1, controlPoint2, endPoint, segmentNum),
                   duration, pathType, pathMode, true);
}
std::shared_ptr<tween::PathTween> TransformExt::DoLocalBezier(
    Transform* target, Vector3 startPoint, Vector3 endPoint, Vector3 controlPoint1, int segmentNum,
    float duration, tween::PathType pathType, tween::PathMode pathMode, int) {
  return PathAlong(target, GetBeizerList(startPoint, controlPoint1, endPoint, segmentNum), duration,
                   pathType, pathMode, true);
}

// ---- progress tweens ---------------------------------------------------------------------------

namespace {

// A tween of a progress value from 0 to 1 whose every update calls place(progress, tween). The
// tween's target check runs first, so place never sees a destroyed target.
TweenPtr Progress(Transform* target, float duration,
                  std::function<void(float, tween::Tween&)> place) {
  // The setter needs the tween it belongs to, which does not exist until MakeTween returns, so it
  // reaches it through this holder, filled in afterwards. The pointer is weak because the tween
  // owns the setter: a strong one would form a cycle and the tween would never be freed.
  auto holder = std::make_shared<std::weak_ptr<tween::Tween>>();
  auto t = tween::MakeTween<tween::FloatTween>([] { return 0.0f; },
                                               [holder, place = std::move(place)](float progress) {
                                                 if (auto self = holder->lock())
                                                   place(progress, *self);
                                               },
                                               1.0f, duration);
  t->From(0.0f);
  t->SetTarget(target);
  *holder = t;
  // Added last, once the start value, target and holder are in place, so the manager never sees a
  // half-prepared tween.
  tween::TweenManager::Current().Add(t);
  return t;
}

// Places the target at begin + relative curve(progress), in world or local space.
TweenPtr RelativeCurve(Transform* target, Vector3 begin, Vector3 c1, std::optional<Vector3> c2,
                       Vector3 end, float duration, bool local) {
  // The lambda outlives this call, so it keeps a handle instead of the raw pointer, which would
  // dangle if the transform were destroyed.
  engine::ObjectHandle h = target->handle();
  return Progress(target, duration, [=](float p, tween::Tween&) {
    auto* t = engine::Object::ResolveAs<Transform>(h);
    if (!t) return;
    // The curve starts at zero and begin is added afterwards. With begin x = 5 and end x = 10 the
    // object runs from 5 to 15. Each update sets the position outright from begin, so nothing
    // accumulates between updates.
    Vector3 offset = c2 ? TransformExt::CalculateCubicBezierPoint(p, Vector3::zero(), c1, *c2, end)
                        : TransformExt::CalculateCubicBezierPoint(p, Vector3::zero(), c1, end);
    if (local)
      t->set_localPosition(begin + offset);
    else
      t->set_position(begin + offset);
  });
}

// Must read the same space that RelativeCurve writes; mixing the two would make an object under a
// moved parent jump at the first update.
Vector3 BeginOf(Transform* target, bool local) {
  return local ? target->localPosition() : target->position();
}

// The end and controls are offsets from where the object stands now: from x = 2, an end of 3
// arrives at 5. Note that RelativeCurve takes the controls before the end.
TweenPtr By(Transform* target, Vector3 end, Vector3 c1, std::optional<Vector3> c2, float duration,
            bool local) {
  return RelativeCurve(target, BeginOf(target, local), c1, c2, end, duration, local);
}

// The end and controls are positions, turned into offsets by subtracting begin, which
// RelativeCurve adds back. From x = 2, an end of 10 becomes an offset of 8 and the object arrives
// at 10.
TweenPtr To(Transform* target, Vector3 end, Vector3 c1, std::optional<Vector3> c2, float duration,
            bool local) {
  Vector3 begin = BeginOf(target, local);
  std::optional<Vector3> rc2;
  // An absent second control has to stay absent, since that is what selects the quadratic curve.
  if (c2) rc2 = *c2 - begin;
  return RelativeCurve(target, begin, c1 - begin, rc2, end - begin, duration, local);
}

// Towards a moving transform: curve(progress) from begin through the controls to where endTran
// is now. A lost end transform kills the tween with completion, once.
TweenPtr ToTransform(Transform* target, Transform* endTran, std::optional<Vector3> c1,
                     std::optional<Vector3> c2, float duration) {
  engine::ObjectHandle h = target->handle();
  // A null endTran is accepted and leaves a default handle; target, by contrast, is dereferenced
  // and must not be null.
  engine::ObjectHandle endH = endTran ? endTran->handle() : engine::ObjectHandle{};
  Vector3 begin = target->position();
  // Shared rather than captured as a plain bool: the lambda's own copies are const, and copies of
  // the std::function must all see the same flag.
  auto ending = std::make_shared<bool>(false);
  return Progress(target, duration, [=](float p, tween::Tween& self) {
    auto* end = engine::Object::ResolveAs<Transform>(endH);
    if (!end) {
      // The flag is set before Kill, so if completing the tween triggers another update, that
      // update returns at once instead of killing it again.
      if (!*ending) {
        *ending = true;
        self.Kill(true);
      }
      return;
    }
    auto* t = engine::Object::ResolveAs<Transform>(h);
    if (!t) return;
    // Read anew at each update so the curve follows a moving end, while begin and the controls
    // stay where they were. On a straight move from 0 at progress 0.5, a goal shifting from 10 to
    // 20 moves the object from 5 to 10.
    Vector3 goal = end->position();
    // The number of controls selects the shape: none gives a straight line, one a quadratic curve,
    // two a cubic.
    if (!c1)
      t->set_position(Vector3::Lerp(begin, goal, p));
    else if (!c2)
      t->set_position(TransformExt::CalculateCubicBezierPoint(p, begin, *c1, goal));
    else
      t->set_position(TransformExt::CalculateCubicBezierPoint(p, begin, *c1, *c2, goal));
  });
}

}  // namespace

// The By and To families are thin wrappers over the helpers of those names: the last flag selects
// local space, and std::nullopt for the second control selects the quadratic curve.
TweenPtr TransformExt::DoBezierBy(Transform* target, Vector3 endValue, Vector3 c1, Vector3 c2,
                                  float duration) {
  return By(target, endValue, c1, c2, duration, false);
}
TweenPtr TransformExt::DoBezierBy(Transform* target, Vector3 endValue, Vector3 c1, float duration) {
  return By(target, endValue, c1, std::nullopt, duration, false);
}
TweenPtr TransformExt::DoBezierTo(Transform* target, Vector3 endValue, Vector3 c1, Vector3 c2,
                                  float duration) {
  return To(target, endValue, c1, c2, duration, false);
}
TweenPtr TransformExt::DoBezierTo(Transform* target, Vector3 endValue, Vector3 c1, float duration) {
  return To(target, endValue, c1, std::nullopt, duration, false);
}
TweenPtr TransformExt::DoLocalBezierBy(Transform* target, Vector3 endValue, Vector3 c1, Vector3 c2,
                                       float duration) {
  return By(target, endValue, c1, c2, duration, true);
}
TweenPtr TransformExt::DoLocalBezierBy(Transform* target, Vector3 endValue, Vector3 c1,
                                       float duration) {
  return By(target, endValue, c1, std::nullopt, duration, true);
}
TweenPtr TransformExt::DoLocalBezierTo(Transform* target, Vector3 endValue, Vector3 c1, Vector3 c2,
                                       float duration) {
  return To(target, endValue, c1, c2, duration, true);
}
TweenPtr TransformExt::DoLocalBezierTo(Transform* target, Vector3 endValue, Vector3 c1,
                                       float duration) {
  return To(target, endValue, c1, std::nullopt, duration, true);
}
// The controls are world positions, not offsets from the object, and there is no local variant of
// the moving-end forms.
TweenPtr TransformExt::DoBezierToTransform(Transform* target, Transform* endTran, Vector3 control1,
                                           Vector3 control2, float duration) {
  return ToTransform(target, endTran, control1, control2, duration);
}
TweenPtr TransformExt::DoBezierToTransform(Transform* target, Transform* endTran, Vector3 control,
                                           float duration) {
  return ToTransform(target, endTran, control, std::nullopt, duration);
}
// With no controls, ToTransform interpolates straight from the starting position to the end's
// current one.
TweenPtr TransformExt::DoMoveToTransform(Transform* target, Transform* endTran, float duration) {
  return ToTransform(target, endTran, std::nullopt, std::nullopt, duration);
}

}  // namespace Extends

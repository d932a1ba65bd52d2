// Number-based transform accessors and Bézier movement, registered as methods of Transform.
//
// Every movement operation returns the tween it creates so scripts can chain ease, delay and
// completion settings onto it. Path forms (DoBezier, DoLocalBezier) sample the curve and hand
// the points to a path tween; progress forms tween a 0..1 value and place the object on the curve
// at each update, with the target transform as the tween's target.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/base/math.h"
#include "platform/tween/path.h"
#include "platform/tween/tween.h"

namespace engine {
class Transform;
}

namespace Extends {

class TransformExt {
 public:
  using Transform = engine::Transform;
  using Vector3 = engine::Vector3;
  using TweenPtr = std::shared_ptr<tween::Tween>;

  // --- accessors (angles in degrees) ---
  static float getPositionX(Transform* target);
  static float getPositionY(Transform* target);
  static float getPositionZ(Transform* target);
  static float getLocalPositionX(Transform* target);
  static float getLocalPositionY(Transform* target);
  static float getLocalPositionZ(Transform* target);
  static void setPosition(Transform* target, float x, float y, float z);
  static void setLocalPosition(Transform* target, float x, float y, float z);
  static float getRotationEulerAnglesX(Transform* target);
  static float getRotationEulerAnglesY(Transform* target);
  static float getRotationEulerAnglesZ(Transform* target);
  static float getLocalRotationEulerAnglesX(Transform* target);
  static float getLocalRotationEulerAnglesY(Transform* target);
  static float getLocalRotationEulerAnglesZ(Transform* target);
  static void setRotationEulerAngles(Transform* target, float x, float y, float z);
  static void setLocalRotationEulerAngles(Transform* target, float x, float y, float z);
  static Vector3 TransformDirectionLua(Transform* target, float x, float y, float z);
  static Vector3 TransformPointLua(Transform* target, float x, float y, float z);
  static Vector3 TransformVectorLua(Transform* target, float x, float y, float z);
  static Vector3 InverseTransformDirectionLua(Transform* target, float x, float y, float z);
  static Vector3 InverseTransformPointLua(Transform* target, float x, float y, float z);
  static Vector3 InverseTransformVectorLua(Transform* target, float x, float y, float z);

  // --- curves ---
  // One coordinate of the cubic curve a (start), b, c (controls), d (end).
  static float bezierat(float a, float b, float c, float d, float t);
  // Quadratic through p0, p1, p2.
  static Vector3 CalculateCubicBezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2);
  static Vector3 CalculateCubicBezierPoint(float t, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3);
  // The curve at t = i / segmentNum for i = 1..segmentNum: the start is left out, the last
  // point is the end. segmentNum <= 0 gives an empty list.
  static std::vector<Vector3> GetBeizerList(Vector3 startPosition, Vector3 controlPoint1,
                                            Vector3 controlPoint2, Vector3 endPoint,
                                            int segmentNum);
  static std::vector<Vector3> GetBeizerList(Vector3 startPosition, Vector3 controlPoint1,
                                            Vector3 endPoint, int segmentNum);

  // --- path tweens (the end point comes before the controls here; `resolution` is unused) ---
  static std::shared_ptr<tween::PathTween> DoBezier(Transform* target, Vector3 startPoint,
                                                    Vector3 endPoint, Vector3 controlPoint1,
                                                    Vector3 controlPoint2, int segmentNum,
                                                    float duration, tween::PathType pathType,
                                                    tween::PathMode pathMode, int resolution);
  static std::shared_ptr<tween::PathTween> DoBezier(Transform* target, Vector3 startPoint,
                                                    Vector3 endPoint, Vector3 controlPoint1,
                                                    int segmentNum, float duration,
                                                    tween::PathType pathType,
                                                    tween::PathMode pathMode, int resolution);
  static std::shared_ptr<tween::PathTween> DoLocalBezier(Transform* target, Vector3 startPoint,
                                                         Vector3 endPoint, Vector3 controlPoint1,
                                                         Vector3 controlPoint2, int segmentNum,
                                                         float duration, tween::PathType pathType,
                                                         tween::PathMode pathMode, int resolution);
  static std::shared_ptr<tween::PathTween> DoLocalBezier(Transform* target, Vector3 startPoint,
                                                         Vector3 endPoint, Vector3 controlPoint1,
                                                         int segmentNum, float duration,
                                                         tween::PathType pathType,
                                                         tween::PathMode pathMode, int resolution);

  // --- progress tweens (the begin position is taken at the call) ---
  static TweenPtr DoBezierBy(Transform* target, Vector3 endValue, Vector3 c1, Vector3 c2,
                             float duration);
  static TweenPtr DoBezierBy(Transform* target, Vector3 endValue, Vector3 c1, float duration);
  static TweenPtr DoBezierTo(Transform* target, Vector3 endValue, Vector3 c1, Vector3 c2,
                             float duration);
  static TweenPtr DoBezierTo(Transform* target, Vector3 endValue, Vector3 c1, float duration);
  static TweenPtr DoLocalBezierBy(Transform* target, Vector3 endValue, Vector3 c1, Vector3 c2,
                                  float duration);
  static TweenPtr DoLocalBezierBy(Transform* target, Vector3 endValue, Vector3 c1, float duration);
  static TweenPtr DoLocalBezierTo(Transform* target, Vector3 endValue, Vector3 c1, Vector3 c2,
                                  float duration);
  static TweenPtr DoLocalBezierTo(Transform* target, Vector3 endValue, Vector3 c1, float duration);
  // Towards a transform that may move; if it is destroyed the tween is killed with completion
  // and the object stays where it is.
  static TweenPtr DoBezierToTransform(Transform* target, Transform* endTran, Vector3 control1,
                                      Vector3 control2, float duration);
  static TweenPtr DoBezierToTransform(Transform* target, Transform* endTran, Vector3 control,
                                      float duration);
  static TweenPtr DoMoveToTransform(Transform* target, Transform* endTran, float duration);
};

}  // namespace Extends

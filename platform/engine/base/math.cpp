/*
 * Implements the longer operations of the engine's vector and quaternion types, working on floats
 * directly and going through GLM for quaternion products, slerp and matrices. Angles enter and
 * leave in degrees and are converted to radians at the trigonometric calls. Degenerate input, such
 * as a zero-length axis or direction, is mostly caught by a small threshold and answered with zero
 * or identity instead of a division by zero.
 */
#include "platform/engine/base/math.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

namespace Mathf {
float Clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}
float Lerp(float a, float b, float t) {
  return a + (b - a) * Clamp01(t);
}
// The tolerance is a millionth of the larger magnitude, with a tiny floor for values near zero.
// 1000 and 1000.0005 match (tolerance 0.001), while 0 and 1e-7 do not (tolerance 1e-13).
bool Approximately(float a, float b) {
  return std::fabs(b - a) <
         std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1.17549435e-38f * 8);
}
}  // namespace Mathf

// --- Vector2 ---

float Vector2::magnitude() const {
  return std::sqrt(sqrMagnitude());
}

Vector2 Vector2::normalized() const {
  float m = magnitude();
  return m > 1e-5f ? *this / m : zero();
}

float Vector2::Distance(Vector2 a, Vector2 b) {
  return (a - b).magnitude();
}
Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) {
  return LerpUnclamped(a, b, Mathf::Clamp01(t));
}
Vector2 Vector2::LerpUnclamped(Vector2 a, Vector2 b, float t) {
  return a + (b - a) * t;
}

// --- Vector3 ---

float Vector3::magnitude() const {
  return std::sqrt(sqrMagnitude());
}

Vector3 Vector3::normalized() const {
  float m = magnitude();
  return m > 1e-5f ? *this / m : zero();
}

Vector3 Vector3::Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vector3::Distance(Vector3 a, Vector3 b) {
  return (a - b).magnitude();
}

float Vector3::Angle(Vector3 from, Vector3 to) {
  float denom = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denom < 1e-15f) return 0;
  // Rounding can push the cosine of parallel vectors just past 1, where acos would return NaN.
  float c = std::clamp(Dot(from, to) / denom, -1.0f, 1.0f);
  return std::acos(c) * Mathf::Rad2Deg;
}

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) {
  return LerpUnclamped(a, b, Mathf::Clamp01(t));
}
Vector3 Vector3::LerpUnclamped(Vector3 a, Vector3 b, float t) {
  return a + (b - a) * t;
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
  Vector3 d = target - current;
  float dist = d.magnitude();
  // Returning target itself avoids overshoot and rounding drift: from 0 towards 10, a step of 3
  // gives 3 and a step of 12 gives 10. The zero test matters for a negative step, which would
  // otherwise divide by zero.
  if (dist <= maxDistanceDelta || dist == 0) return target;
  return current + d / dist * maxDistanceDelta;
}

Vector3 Vector3::Project(Vector3 v, Vector3 onNormal) {
  float sq = onNormal.sqrMagnitude();
  if (sq < 1.17549435e-38f) return zero();
  // Dividing by the squared length lets onNormal have any length: (3,4,0) onto (2,0,0) gives 6 / 4
  // = 1.5, hence (3,0,0).
  return onNormal * (Dot(v, onNormal) / sq);
}

Vector3 Vector3::Min(Vector3 a, Vector3 b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
Vector3 Vector3::Max(Vector3 a, Vector3 b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

// --- Vector4 ---

float Vector4::magnitude() const {
  return std::sqrt(sqrMagnitude());
}

Vector4 Vector4::normalized() const {
  float m = magnitude();
  return m > 1e-5f ? *this / m : zero();
}

Vector4 Vector4::Lerp(Vector4 a, Vector4 b, float t) {
  return a + (b - a) * Mathf::Clamp01(t);
}

// --- Quaternion ---

Quaternion Quaternion::Euler(float x, float y, float z) {
  glm::quat qx = glm::angleAxis(x * Mathf::Deg2Rad, glm::vec3(1, 0, 0));
  glm::quat qy = glm::angleAxis(y * Mathf::Deg2Rad, glm::vec3(0, 1, 0));
  glm::quat qz = glm::angleAxis(z * Mathf::Deg2Rad, glm::vec3(0, 0, 1));
  // The rightmost factor acts first, so the order is Z, X, Y; eulerAngles relies on the same
  // order.
  return FromGlm(qy * qx * qz);
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  Vector3 n = axis.normalized();
  // normalized() returns exactly zero for a too short axis, so the exact comparison is enough.
  if (n.sqrMagnitude() == 0) return identity();
  return FromGlm(glm::angleAxis(degrees * Mathf::Deg2Rad, ToGlm(n)));
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.normalized(), b = to.normalized();
  if (a.sqrMagnitude() == 0 || b.sqrMagnitude() == 0) return identity();
  float d = Vector3::Dot(a, b);
  if (d < -0.999999f) {
    // Opposite vectors: half a turn about any axis perpendicular to from.
    Vector3 axis = Vector3::Cross(Vector3::right(), a);
    // When from lies along X, its cross product with right vanishes, so up supplies the axis.
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  // For unit vectors at angle t, the cross product has length sin t and d is cos t, so (c, 1 + d)
  // normalizes to the half-angle quaternion. X to Y gives (0,0,1,1), which becomes 90 degrees
  // about Z.
  return Normalize({c.x, c.y, c.z, 1.0f + d});
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0) return identity();
  Vector3 r = Vector3::Cross(up, f);
  // With up parallel to forward, or zero, no right axis can be derived, so the shortest turn from
  // Z is used.
  if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), f);
  r = r.normalized();
  Vector3 u = Vector3::Cross(f, r);
  glm::mat3 m(ToGlm(r), ToGlm(u), ToGlm(f));  // columns: the rotated X, Y, Z axes
  return Normalize(FromGlm(glm::quat_cast(m)));
}

Quaternion Quaternion::Inverse(Quaternion q) {
  return FromGlm(glm::inverse(ToGlm(q)));
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  return FromGlm(glm::slerp(ToGlm(a), ToGlm(b), Mathf::Clamp01(t)));
}

Quaternion Quaternion::Normalize(Quaternion q) {
  const float d = Dot(q, q);
  // Unit already to float precision, as the rotations physics writes back for every moving body
  // each step are: dividing would move them by an ulp or two at most.
  if (std::fabs(d - 1.0f) <= 4 * std::numeric_limits<float>::epsilon()) return q;
  float m = std::sqrt(d);
  if (m < 1.17549435e-38f) return identity();
  return {q.x / m, q.y / m, q.z / m, q.w / m};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // The dot product is the cosine of half the angle, and its absolute value treats q and -q alike.
  // A 90 degree turn against identity gives 0.7071, so 45 degrees, doubled to 90.
  float d = std::min(std::fabs(Dot(a, b)), 1.0f);
  return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * Mathf::Rad2Deg;
}

namespace {
float WrapDegrees(float deg) {
  // fmod keeps the sign of its input: -90 stays -90 and becomes 270 below.
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;  // fmod of a tiny negative can round up to 360
  return r;
}
}  // namespace

Vector3 Quaternion::eulerAngles() const {
  // R = Ry * Rx * Rz; glm matrices are indexed [column][row].
  glm::mat3 m = glm::mat3_cast(ToGlm(Normalize(*this)));
  // Row 1 of column 2 is -sin(X) for this rotation order. The other entries used below carry a
  // factor cos(X), which is positive here and cancels in atan2.
  float m12 = m[2][1];
  float sx = std::clamp(-m12, -1.0f, 1.0f);
  float ex, ey, ez;
  if (std::fabs(sx) < 0.99999f) {
    ex = std::asin(sx);
    ey = std::atan2(m[2][0], m[2][2]);
    ez = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: X is +-90 degrees, Y and Z turn about the same axis; put it all in Y.
    ex = sx > 0 ? Mathf::PI / 2 : -Mathf::PI / 2;
    // With Z taken as 0, the first column is (cos Y, 0, -sin Y).
    ey = std::atan2(-m[0][2], m[0][0]);
    ez = 0;
  }
  return {WrapDegrees(ex * Mathf::Rad2Deg), WrapDegrees(ey * Mathf::Rad2Deg),
          WrapDegrees(ez * Mathf::Rad2Deg)};
}

Quaternion Quaternion::operator*(Quaternion o) const {
  return FromGlm(ToGlm(*this) * ToGlm(o));
}

Vector3 Quaternion::operator*(Vector3 v) const {
  return FromGlm(ToGlm(*this) * ToGlm(v));
}

bool Quaternion::operator==(Quaternion o) const {
  return std::fabs(Dot(*this, o)) > 1.0f - 1e-6f;
}

glm::mat4 TRS(Vector3 position, Quaternion rotation, Vector3 scale) {
  glm::mat4 m = glm::mat4_cast(ToGlm(rotation));
  // Scaling the columns applies scale before rotation, along the object's own axes.
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = glm::vec4(ToGlm(position), 1.0f);
  return m;
}

}  // namespace engine

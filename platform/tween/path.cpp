/*
 * Turns a list of points into a table of distances along a line or curve, then moves a transform
 * by fraction of that length. The Path constructor walks each segment through SegmentPoint and
 * records how far it has come; PointAt searches those records and goes back to SegmentPoint, and
 * DirectionAt compares two PointAt results. PathTween builds its Path in Startup, because the
 * first point is where the transform then stands, so Apply needs a Startup that succeeded.
 */
#include "platform/tween/path.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/transform.h"

namespace tween {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

Path::Path(PathType type, std::vector<Vector3> points, int resolution)
    : type_(type), points_(std::move(points)) {
  // Keeps points_.size() - 1 from wrapping round and gives back() an element to return.
  if (points_.empty()) points_.push_back(Vector3::zero());
  const size_t segments = points_.size() - 1;
  // Three points give 3 samples when Linear, or 21 on a curve with a resolution of 10.
  const int steps = type_ == PathType::Linear ? 1 : std::max(1, resolution);
  samples_.push_back({0, 0, 0});
  Vector3 prev = points_[0];
  float distance = 0;
  for (size_t s = 0; s < segments; ++s) {
    for (int i = 1; i <= steps; ++i) {
      float t = static_cast<float>(i) / static_cast<float>(steps);
      Vector3 p = SegmentPoint(s, t);
      distance += Vector3::Distance(prev, p);
      samples_.push_back({distance, s, t});
      prev = p;
    }
  }
  length_ = distance;
}

Vector3 Path::SegmentPoint(size_t segment, float t) const {
  const Vector3& p1 = points_[segment];
  const Vector3& p2 = points_[std::min(segment + 1, points_.size() - 1)];
  if (type_ == PathType::Linear) return Vector3::LerpUnclamped(p1, p2, t);
  // Open ends repeat their end points as the outer controls.
  const Vector3& p0 = points_[segment == 0 ? 0 : segment - 1];
  const Vector3& p3 = points_[std::min(segment + 2, points_.size() - 1)];
  float t2 = t * t, t3 = t2 * t;
  // At t = 0 this reduces to p1 and at t = 1 to p2, so neighbouring segments meet.
  return 0.5f * ((2 * p1) + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                 (3 * p1 - p0 - 3 * p2 + p3) * t3);
}

Vector3 Path::PointAt(float percentage) const {
  percentage = std::clamp(percentage, 0.0f, 1.0f);
  if (samples_.size() < 2 || length_ <= 0) return points_.back();
  if (percentage >= 1) return points_.back();
  float d = percentage * length_;
  // Finds the first sample at or past d. With Linear points at x = 0, 10 and 30, 50% gives d = 15,
  // b at 30 and a at 10; f is 5 / 20 = 0.25 and ta is 0, so the result is x = 15.
  auto it = std::lower_bound(samples_.begin(), samples_.end(), d,
                             [](const Sample& s, float v) { return s.distance < v; });
  if (it == samples_.begin()) return points_.front();
  if (it == samples_.end()) return points_.back();
  const Sample& b = *it;
  const Sample& a = *(it - 1);
  float span = b.distance - a.distance;
  float f = span > 0 ? (d - a.distance) / span : 0;
  // Samples of one segment share its parameter range; a sample that opens a segment starts at 0.
  float ta = a.segment == b.segment ? a.t : 0;
  return SegmentPoint(b.segment, ta + (b.t - ta) * f);
}

Vector3 Path::DirectionAt(float percentage) const {
  if (length_ <= 0) return Vector3::zero();
  constexpr float kLook = 0.001f;
  // Leaves room for the look-ahead: at 1 the two points are those at 0.999 and 1.
  float from = std::clamp(percentage, 0.0f, 1.0f - kLook);
  return (PointAt(from + kLook) - PointAt(from)).normalized();
}

// ---- PathTween ---------------------------------------------------------------------------------

PathTween::PathTween(Transform* target, std::vector<Vector3> waypoints, float duration,
                     PathType type, PathMode mode, int resolution, bool local)
    : Tween(duration),
      waypoints_(std::move(waypoints)),
      type_(type),
      mode_(mode),
      resolution_(resolution),
      local_(local) {
  SetTarget(target);
}

bool PathTween::Startup() {
  auto* t = static_cast<Transform*>(resolvedTarget());
  if (!t) return false;
  std::vector<Vector3> points;
  points.reserve(waypoints_.size() + 1);
  Vector3 start = local_ ? t->localPosition() : t->position();
  points.push_back(start);
  // Relative waypoints all count from the start, not from one another: start 1 with 2 and 5 gives
  // 3 and 6.
  for (const Vector3& w : waypoints_) points.push_back(relative() ? start + w : w);
  path_ = Path(type_, std::move(points), resolution_);
  return true;
}

void PathTween::Apply(float progress) {
  auto* t = static_cast<Transform*>(resolvedTarget());
  if (!t) return;
  // Incremental loops start each run where the last one ended.
  float whole = std::floor(progress);
  float frac = progress - whole;
  // An exact 1 becomes whole 0 with frac 1: the position is the same either way, but the direction
  // is then that of arrival instead of departure.
  if (whole >= 1 && frac == 0) {
    whole -= 1;
    frac = 1;
  }
  const auto& pts = path_.points();
  Vector3 offset = (pts.back() - pts.front()) * whole;
  Vector3 p = path_.PointAt(frac) + offset;
  if (local_)
    t->set_localPosition(p);
  else
    t->set_position(p);
  if (!orient_ || mode_ == PathMode::Ignore) return;
  Vector3 dir = path_.DirectionAt(frac);
  Quaternion rot;
  switch (mode_) {
    case PathMode::Full3D:
      if (dir.sqrMagnitude() == 0) return;
      rot = Quaternion::LookRotation(dir);
      break;
    case PathMode::TopDown2D:
      // Height goes before the zero test, so a vertical stretch leaves the rotation as it was.
      dir.y = 0;
      if (dir.sqrMagnitude() == 0) return;
      rot = Quaternion::LookRotation(dir);
      break;
    case PathMode::Sidescroller2D:
      if (dir.x == 0 && dir.y == 0) return;
      rot = Quaternion::Euler(0, 0, std::atan2(dir.y, dir.x) * engine::Mathf::Rad2Deg);
      break;
    case PathMode::Ignore:
      return;
  }
  if (local_)
    t->set_localRotation(rot);
  else
    t->set_rotation(rot);
}

}  // namespace tween

// Path tweens: a transform moved along a list of waypoints at constant speed.
//
// The path starts where the transform is when the tween starts and runs through the waypoints;
// Linear joins them with straight lines, CatmullRom with a curve through every point. The path
// is measured with `resolution` samples per curved segment, and the tween's eased progress is a
// fraction of its length, so the object moves evenly whatever the spacing of the points. The
// path mode says how the object turns to face along the path when orientation is asked for:
// Full3D turns freely, TopDown2D only about the Y axis, Sidescroller2D only about the Z axis
// (its X axis along the path), Ignore not at all.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/base/math.h"
#include "platform/tween/tween.h"

namespace engine {
class Transform;
}

namespace tween {

enum class PathType : int { Linear = 0, CatmullRom = 1 };
enum class PathMode : int { Ignore = 0, Full3D = 1, TopDown2D = 2, Sidescroller2D = 3 };

inline constexpr int kDefaultPathResolution = 10;

// The geometry of a path through points (at least one).
class Path {
 public:
  Path() = default;
  Path(PathType type, std::vector<engine::Vector3> points, int resolution = kDefaultPathResolution);

  PathType type() const { return type_; }
  const std::vector<engine::Vector3>& points() const { return points_; }
  float length() const { return length_; }
  // The point at a fraction of the length (clamped to 0..1).
  engine::Vector3 PointAt(float percentage) const;
  // The direction of travel at a fraction of the length (zero for a path of one point).
  engine::Vector3 DirectionAt(float percentage) const;

 private:
  engine::Vector3 SegmentPoint(size_t segment, float t) const;

  struct Sample {
    float distance;  // from the start of the path
    size_t segment;
    float t;  // parameter within the segment
  };
  PathType type_ = PathType::Linear;
  std::vector<engine::Vector3> points_;
  std::vector<Sample> samples_;
  float length_ = 0;
};

class PathTween : public Tween {
 public:
  // `local`: waypoints and movement in the parent's space (localPosition).
  PathTween(engine::Transform* target, std::vector<engine::Vector3> waypoints, float duration,
            PathType type, PathMode mode, int resolution, bool local);

  // Turns the target along the path as its mode allows.
  PathTween& SetOrientToPath(bool orient = true) {
    orient_ = orient;
    return *this;
  }
  bool orientToPath() const { return orient_; }
  PathType pathType() const { return type_; }
  PathMode pathMode() const { return mode_; }
  int resolution() const { return resolution_; }
  bool isLocal() const { return local_; }
  const std::vector<engine::Vector3>& waypoints() const { return waypoints_; }
  // The path from the start position through the waypoints (empty before the tween starts).
  const Path& path() const { return path_; }

 protected:
  bool Startup() override;
  void Apply(float progress) override;
  float Distance() const override { return path_.length(); }

 private:
  std::vector<engine::Vector3> waypoints_;
  Path path_;
  PathType type_;
  PathMode mode_;
  int resolution_;
  bool local_;
  bool orient_ = false;
};

}  // namespace tween

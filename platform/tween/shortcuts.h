// The common tweens of transforms and UI graphics, with the transform or graphic as target.
//
// Moves, scales and rotations are driven straight on the transform, without getter and setter
// calls, since games run thousands of them. Rotations tween Euler angles the short way round.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/base/color.h"
#include "platform/engine/base/math.h"
#include "platform/engine/core/transform.h"
#include "platform/tween/path.h"
#include "platform/tween/tween.h"

namespace engine {
class Transform;
namespace UI {
class Image;
class Text;
}  // namespace UI
}  // namespace engine

namespace tween {

class TransformTween : public Tween {
 public:
  enum class Property { Position, LocalPosition, Scale, Rotation, LocalRotation };

  TransformTween(engine::Transform* target, Property property, engine::Vector3 endValue,
                 float duration, bool snapping = false);

  Property property() const { return property_; }
  // The world-position step of the manager's pass (resolvedTarget() is set and live).
  void ApplyWorldMove(float progress) {
    engine::Vector3 v = start_ + change_ * progress;
    static_cast<engine::Transform*>(resolvedTarget())->set_position(snapping_ ? Snap(v) : v);
  }
  engine::Vector3 startValue() const { return start_; }
  engine::Vector3 endValue() const { return end_; }

 protected:
  bool Startup() override;
  void Apply(float progress) override;
  float Distance() const override { return change_.magnitude(); }

 private:
  // The pass's world moves read start_, change_ and snapping_: first, beside the base's fields.
  engine::Vector3 start_, change_;
  bool snapping_;
  Property property_;
  engine::Vector3 end_;
};

std::shared_ptr<TransformTween> DOMove(engine::Transform* target, engine::Vector3 endValue,
                                       float duration, bool snapping = false);
std::shared_ptr<TransformTween> DOLocalMove(engine::Transform* target, engine::Vector3 endValue,
                                            float duration, bool snapping = false);
std::shared_ptr<TransformTween> DOScale(engine::Transform* target, engine::Vector3 endValue,
                                        float duration);
std::shared_ptr<TransformTween> DOScale(engine::Transform* target, float endValue, float duration);
// Euler angles in degrees.
std::shared_ptr<TransformTween> DORotate(engine::Transform* target, engine::Vector3 endValue,
                                         float duration);
std::shared_ptr<TransformTween> DOLocalRotate(engine::Transform* target, engine::Vector3 endValue,
                                              float duration);
std::shared_ptr<PathTween> DOPath(engine::Transform* target, std::vector<engine::Vector3> path,
                                  float duration, PathType type = PathType::Linear,
                                  PathMode mode = PathMode::Full3D,
                                  int resolution = kDefaultPathResolution);
std::shared_ptr<PathTween> DOLocalPath(engine::Transform* target, std::vector<engine::Vector3> path,
                                       float duration, PathType type = PathType::Linear,
                                       PathMode mode = PathMode::Full3D,
                                       int resolution = kDefaultPathResolution);

// Alpha only, or the whole colour, of an image or a text.
std::shared_ptr<ColorTween> DOFade(engine::UI::Image* target, float endAlpha, float duration);
std::shared_ptr<ColorTween> DOFade(engine::UI::Text* target, float endAlpha, float duration);
std::shared_ptr<ColorTween> DOColor(engine::UI::Image* target, engine::Color endValue,
                                    float duration);
std::shared_ptr<ColorTween> DOColor(engine::UI::Text* target, engine::Color endValue,
                                    float duration);

}  // namespace tween

// Camera operations for scripts, registered as methods of Camera: ray casts from screen points
// and the space conversions taking the point as three numbers.
//
// Ray casts hit the 3D colliders of the scene on the default raycast layers, as Physics.Raycast
// sees them. BoundingBox volumes (platform/engine/graphics/camera.h) count as well, for objects
// that are pickable without physics; whichever of the two is nearer along the ray wins.
#pragma once

#include <optional>

#include "platform/engine/base/math.h"
#include "platform/engine/graphics/camera.h"

namespace engine {
class GameObject;
}

namespace Extends {

class CameraExt {
 public:
  using Camera = engine::Camera;
  using Vector3 = engine::Vector3;

  // The object hit first through the screen point, or null. Without maxdistance, no limit.
  static engine::GameObject* rayCast(Camera* camera, Vector3 screenposition,
                                     std::optional<float> maxdistance = std::nullopt);

  static engine::Ray ScreenPointToRayLua(Camera* target, float x, float y, float z);
  static engine::Ray ViewportPointToRayLua(Camera* target, float x, float y, float z);
  static Vector3 ScreenToViewportPointLua(Camera* target, float x, float y, float z);
  static Vector3 ScreenToWorldPointLua(Camera* target, float x, float y, float z);
  static Vector3 WorldToScreenPointLua(Camera* target, float x, float y, float z);
  static Vector3 WorldToViewportPointLua(Camera* target, float x, float y, float z);
  static Vector3 ViewportToScreenPointLua(Camera* target, float x, float y, float z);
  static Vector3 ViewportToWorldPointLua(Camera* target, float x, float y, float z);
};

}  // namespace Extends

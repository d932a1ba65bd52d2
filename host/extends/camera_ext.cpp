/*
 * Finds the nearest object under a screen point and adapts the camera's space conversions to take
 * three plain numbers. rayCast builds one ray, tests it against physics colliders and bounding
 * boxes with the same limit and layers, and compares the two distances. The other methods keep no
 * state: each packs x, y and z into a vector and forwards to the camera.
 */
#include "host/extends/camera_ext.h"

#include <limits>

#include "platform/engine/physics/physics3d.h"

namespace Extends {

using engine::Ray;
using engine::Vector3;

engine::GameObject* CameraExt::rayCast(Camera* camera, Vector3 screenposition,
                                       std::optional<float> maxdistance) {
  Ray ray = camera->ScreenPointToRay(screenposition);
  float limit = maxdistance.value_or(std::numeric_limits<float>::infinity());
  engine::PhysicsRaycastHit physics;
  engine::RaycastHit box;
  // A hit that reports no collider does not count, so hitCollider also guarantees that collider()
  // can be dereferenced below.
  const bool hitCollider = engine::Physics::Raycast(ray.origin, ray.direction, &physics, limit,
                                                    engine::kDefaultRaycastLayers) &&
                           physics.collider();
  // Tested even after a collider hit, because the box may be nearer.
  const bool hitBox = engine::Raycast(ray, &box, limit, engine::kDefaultRaycastLayers);
  // The nearer of the two wins, so a box behind a collider (or in front of one) is judged by
  // where it stands, not by its kind.
  if (hitCollider && (!hitBox || physics.distance <= box.distance))
    return physics.collider()->gameObject();
  // Reached when no collider was hit or the box is strictly nearer: collider at 5 and box at 3
  // gives the box, while 3 and 3 has already returned the collider.
  return hitBox ? box.gameObject : nullptr;
}

Ray CameraExt::ScreenPointToRayLua(Camera* target, float x, float y, float z) {
  return target->ScreenPointToRay({x, y, z});
}
Ray CameraExt::ViewportPointToRayLua(Camera* target, float x, float y, float z) {
  return target->ViewportPointToRay({x, y, z});
}
Vector3 CameraExt::ScreenToViewportPointLua(Camera* target, float x, float y, float z) {
  return target->ScreenToViewportPoint({x, y, z});
}
Vector3 CameraExt::ScreenToWorldPointLua(Camera* target, float x, float y, float z) {
  return target->ScreenToWorldPoint({x, y, z});
}
Vector3 CameraExt::WorldToScreenPointLua(Camera* target, float x, float y, float z) {
  return target->WorldToScreenPoint({x, y, z});
}
Vector3 CameraExt::WorldToViewportPointLua(Camera* target, float x, float y, float z) {
  return target->WorldToViewportPoint({x, y, z});
}
Vector3 CameraExt::ViewportToScreenPointLua(Camera* target, float x, float y, float z) {
  return target->ViewportToScreenPoint({x, y, z});
}
Vector3 CameraExt::ViewportToWorldPointLua(Camera* target, float x, float y, float z) {
  return target->ViewportToWorldPoint({x, y, z});
}

}  // namespace Extends

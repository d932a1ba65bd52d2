#include "host/extends/camera_ext.h"

#include <limits>

namespace Extends {

using engine::Ray;
using engine::Vector3;

engine::GameObject* CameraExt::rayCast(Camera* camera, Vector3 screenposition,
                                       std::optional<float> maxdistance) {
  Ray ray = camera->ScreenPointToRay(screenposition);
  engine::RaycastHit hit;
  float limit = maxdistance.value_or(std::numeric_limits<float>::infinity());
  if (!engine::Raycast(ray, &hit, limit, engine::kDefaultRaycastLayers)) return nullptr;
  return hit.gameObject;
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

/*
 * Decides whether a pointer position hits the image by testing it against a list of 2D colliders.
 * The colliders are kept as handles and resolved again on each use, so one that has been destroyed
 * drops out of the hit test. Scripts and scene files fill the same list, the first through
 * pointers and the second through handles.
 */
#include "host/presentation/collider2d_button_image.h"

#include "platform/engine/graphics/camera.h"
#include "platform/engine/physics/physics2d.h"

namespace AppFramework {

std::vector<engine::Collider2D*> Collider2DButtonImage::colliders() const {
  std::vector<engine::Collider2D*> out;
  // A handle that no longer resolves stays in the result as null, so positions match
  // areaColliders.
  for (const auto& h : areaColliders)
    out.push_back(engine::Object::ResolveAs<engine::Collider2D>(h));
  return out;
}

void Collider2DButtonImage::set_colliders(const std::vector<engine::Collider2D*>& list) {
  areaColliders.clear();
  for (auto* c : list) areaColliders.push_back(c ? c->handle() : engine::ObjectHandle{});
}

bool Collider2DButtonImage::IsRaycastLocationValid(engine::Vector2 screenPoint,
                                                   const engine::Camera* eventCamera) const {
  engine::Vector2 world = screenPoint;
  if (eventCamera) {
    const engine::Vector3 w = eventCamera->ScreenToWorldPoint({screenPoint.x, screenPoint.y, 0});
    world = {w.x, w.y};
  }
  bool inside = false;
  for (const auto& h : areaColliders) {
    auto* c = engine::Object::ResolveAs<engine::Collider2D>(h);
    if (c && c->OverlapPoint(world)) {
      inside = true;
      break;
    }
  }
  // With no live collider, inside stays false: nothing is hit normally, and every point is hit
  // when isInverse is set.
  return isInverse ? !inside : inside;
}

void Collider2DButtonImage::DeclareFields(engine::FieldDeclaration<Collider2DButtonImage>& d) {
  d.Inherit<engine::UI::Image>()
      .ReferenceList(
          "areaColliders", "", [](const Collider2DButtonImage& b) { return b.areaColliders; },
          [](Collider2DButtonImage& b, const std::vector<engine::ObjectHandle>& v) {
            b.areaColliders = v;
          })
      .Value(
          "isInverse", [](const Collider2DButtonImage& b) { return b.isInverse; },
          [](Collider2DButtonImage& b, bool v) { b.isInverse = v; });
}

}  // namespace AppFramework

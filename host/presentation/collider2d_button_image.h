// An invisible button whose hit area is the union of 2D colliders: an image that draws nothing
// but takes pointer hits where a collider of areaColliders contains the point (or, with
// isInverse, where none does). The screen point becomes a world point through the event camera;
// on canvases drawn over the screen (no event camera) screen pixels are world units already.
#pragma once

#include <vector>

#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/ui/ui_image.h"

namespace engine {
class Collider2D;
}

namespace AppFramework {

class Collider2DButtonImage final : public engine::UI::Image {
 public:
  std::string_view TypeName() const override { return "Collider2DButtonImage"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  std::vector<engine::ObjectHandle> areaColliders;  // Collider2D handles
  bool isInverse = false;

  std::vector<engine::Collider2D*> colliders() const;
  void set_colliders(const std::vector<engine::Collider2D*>& list);

  bool IsRaycastLocationValid(engine::Vector2 screenPoint,
                              const engine::Camera* eventCamera) const override;
  void Draw(engine::Framebuffer&) override {}

  static void DeclareFields(engine::FieldDeclaration<Collider2DButtonImage>& d);

 protected:
  void OnPopulateMesh(engine::UI::VertexHelper& vh) override { vh.Clear(); }
};

}  // namespace AppFramework

// A UI graphic that draws nothing: its rectangle catches pointer raycasts (when it is a raycast
// target) without rendering, so it can swallow touches.
#pragma once

#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/ui/ui_graphic.h"

namespace Extends {

class NoDrawingRayCast final : public engine::UI::Graphic {
 public:
  std::string_view TypeName() const override { return "NoDrawingRayCast"; }
  static void DeclareFields(engine::FieldDeclaration<NoDrawingRayCast>& d) {
    d.Value("raycastTarget", &NoDrawingRayCast::raycastTarget,
            &NoDrawingRayCast::set_raycastTarget);
  }
  void SetMaterialDirty() override {}
  void SetVerticesDirty() override {}
  void Draw(engine::Framebuffer&) override {}

 protected:
  void OnPopulateMesh(engine::UI::VertexHelper& vh) override { vh.Clear(); }
};

}  // namespace Extends

// A reflection under a UI graphic: each mesh rebuild appends a copy of the graphic's triangles,
// flipped about its lowest point, `scale` times as tall and `distance` below it, fading from the
// graphic's colour where it meets the graphic towards transparent at its far edge.
#pragma once

#include <memory>
#include <string_view>

#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/ui/ui_mesh_effect.h"

namespace AppFramework {

class Mirror final : public engine::UI::BaseMeshEffect {
 public:
  std::string_view TypeName() const override { return "Mirror"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  float distance = 0;
  float scale = 0.5f;

  void ModifyMesh(engine::UI::VertexHelper& vh) override;

  static void DeclareFields(engine::FieldDeclaration<Mirror>& d);
};

}  // namespace AppFramework

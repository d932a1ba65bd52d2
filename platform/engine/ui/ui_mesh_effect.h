// Mesh modifiers: behaviours beside a graphic that change its mesh each time it is rebuilt.
// After the graphic has filled its mesh, every mesh effect on the same object gets the vertex
// helper, in component order, and may replace its triangles. Enabling or disabling an effect
// marks the graphic's vertices dirty. An image whose mesh an effect changed is drawn from
// that mesh (its triangles, texture coordinates and vertex colours); texts keep their own
// glyph drawing.
#pragma once

#include "platform/engine/core/behaviour.h"
#include "platform/engine/graphics/ui_vertex.h"

namespace engine {
namespace UI {

class Graphic;

class BaseMeshEffect : public Behaviour {
 public:
  virtual void ModifyMesh(VertexHelper& vh) = 0;
  // The graphic on the same object, or null.
  Graphic* graphic() const;
  // Whether the effect should act (active and enabled).
  bool IsActive() const { return isActiveAndEnabled(); }

 protected:
  BaseMeshEffect() = default;
  BaseMeshEffect(const BaseMeshEffect& o) : Behaviour(o) {}
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace UI
}  // namespace engine

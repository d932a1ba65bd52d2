/*
 * Marks the graphic on the effect's own object for a vertex rebuild whenever the effect is enabled
 * or disabled; without an object or a graphic, nothing happens.
 */
#include "platform/engine/ui_mesh_effect.h"

#include "platform/engine/core/game_object.h"
#include "platform/engine/ui_graphic.h"

namespace engine {
namespace UI {

Graphic* BaseMeshEffect::graphic() const {
  return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr;
}

void BaseMeshEffect::OnEnable() {
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

void BaseMeshEffect::OnDisable() {
  if (Graphic* g = graphic()) g->SetVerticesDirty();
}

}  // namespace UI
}  // namespace engine

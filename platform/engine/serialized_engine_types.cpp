// The engine's own component types with serialized fields, declared once for the scene reader,
// Instantiate and variant sets. It sits above the types it lists, so the assets layer below
// them stays generic.
#include "platform/engine/camera.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/persistent_call.h"
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/engine/ui_scroll_rect.h"
#include "platform/engine/virtual_camera.h"
#include "platform/engine/ui_image.h"
#include "platform/engine/ui_text.h"

namespace engine {

void SerializedTypes::DeclareEngineTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  Declare<UI::Image>("Image");
  Declare<UI::Text>("Text");
  Declare<Camera>("Camera");
  Declare<VirtualCamera>("VirtualCamera");
  Declare<UI::ScrollRect>("ScrollRect");
  Declare<BoxCollider2D>("BoxCollider2D");
  Declare<CircleCollider2D>("CircleCollider2D");
  // What persistent calls in scene data may invoke on engine objects.
  InvokableMethods::Register("GameObject", "SetActive", CallArgKind::Bool,
                             [](Object& o, const CallArgument& a) {
                               static_cast<GameObject&>(o).SetActive(a.boolValue);
                             });
}

}  // namespace engine

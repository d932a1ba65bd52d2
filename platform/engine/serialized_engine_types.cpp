// The engine's own component types with serialized fields, declared once for the scene reader,
// Instantiate and variant sets. It sits above the types it lists, so the assets layer below
// them stays generic.
#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/ui_image.h"
#include "platform/engine/ui_text.h"

namespace engine {

void SerializedTypes::DeclareEngineTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  Declare<UI::Image>("Image");
  Declare<UI::Text>("Text");
}

}  // namespace engine

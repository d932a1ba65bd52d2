/*
 * Computes an orthographic half-height from the design size and the current screen, then writes it
 * to the cameras on the same object. Awake and scripts both go through adjust(), which leaves the
 * cameras untouched when HalfHeightFor reports an empty screen.
 */
#include "host/presentation/screen_adjust.h"

#include "platform/engine/base/log.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/graphics/camera.h"
#include "platform/engine/graphics/screen.h"
#include "platform/engine/render/virtual_camera.h"

namespace AppFramework {

bool ScreenAdjust::HalfHeightFor(int screenWidth, int screenHeight, float* out) const {
  // Prevents a division by zero; `out` is not written on this path.
  if (screenWidth <= 0 || screenHeight <= 0) return false;
  // Cast before dividing: integer division would turn 1080 / 1920 into 0.
  const float aspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
  *out = adjustwidth ? devWidth / aspect * 0.5f : devHeight * 0.5f;
  return true;
}

void ScreenAdjust::Awake() {
  adjust();
}

void ScreenAdjust::adjust() {
  float size = 0;
  if (!HalfHeightFor(engine::Screen::width(), engine::Screen::height(), &size)) {
    engine::Log::Warning("ScreenAdjust '" + name() +
                         "': the screen has no size; camera left as is");
    return;
  }
  // Either component may be absent, and each one present gets the same size.
  if (auto* vcam = GetComponent<engine::VirtualCamera>()) vcam->set_orthographicSize(size);
  if (auto* cam = GetComponent<engine::Camera>()) cam->set_orthographicSize(size);
}

void ScreenAdjust::DeclareFields(engine::FieldDeclaration<ScreenAdjust>& d) {
  // Builds the getter and setter from a member pointer, so one helper serves both the float and
  // the bool fields.
  auto field = [&d](const char* name, auto member) {
    d.Value(
        name, [member](const ScreenAdjust& s) { return s.*member; },
        [member](ScreenAdjust& s, const auto& v) { s.*member = v; });
  };
  field("devHeight", &ScreenAdjust::devHeight);
  field("devWidth", &ScreenAdjust::devWidth);
  field("adjustwidth", &ScreenAdjust::adjustwidth);
}

}  // namespace AppFramework

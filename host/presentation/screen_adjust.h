// Fits an orthographic camera to the device once, when it awakes: the design view is devWidth by
// devHeight world units (7.2 by 12.8, portrait 9:16); with adjustwidth the view always shows
// devWidth across, otherwise devHeight top to bottom. The half-height goes to the lens of a
// VirtualCamera on the same object (which then drives the camera) and to the Camera itself.
#pragma once

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"

namespace AppFramework {

class ScreenAdjust final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "ScreenAdjust"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  float devHeight = 12.8f;
  float devWidth = 7.2f;
  bool adjustwidth = true;

  // Fits the lens of the virtual camera and the camera on this object to the screen: done once
  // when the behaviour awakes, and whenever a script calls it (nothing refits by itself).
  void adjust();
  // The orthographic half-height for a screen of the given size; false for an empty screen.
  bool HalfHeightFor(int screenWidth, int screenHeight, float* out) const;

  static void DeclareFields(engine::FieldDeclaration<ScreenAdjust>& d);

 protected:
  void Awake() override;
};

}  // namespace AppFramework

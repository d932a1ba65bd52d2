// A virtual camera: a lens that drives the Camera on the same object. Whoever frames the view
// (a script, a fitting helper) writes the lens; the camera takes the lens's sizes when the lens
// is set and again in every late frame step, so the lens stays the one source of truth.
#pragma once

#include <memory>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"

namespace engine {

class Camera;

struct LensSettings {
  float OrthographicSize = 10;
  float FieldOfView = 60;
  float NearClipPlane = 0.1f;
  float FarClipPlane = 5000;
};

class VirtualCamera final : public Behaviour {
 public:
  std::string_view TypeName() const override { return "VirtualCamera"; }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }

  const LensSettings& lens() const { return lens_; }
  void set_lens(const LensSettings& lens);
  float orthographicSize() const { return lens_.OrthographicSize; }
  void set_orthographicSize(float size);

  // Writes the lens into the Camera on this object, if there is one.
  void Apply() const;

  static void DeclareFields(FieldDeclaration<VirtualCamera>& d);

 protected:
  void OnEnable() override { Apply(); }
  void LateUpdate() override { Apply(); }

 private:
  LensSettings lens_;
};

}  // namespace engine

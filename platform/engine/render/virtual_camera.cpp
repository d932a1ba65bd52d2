/*
 * Keeps a lens and pushes it into the Camera on the same object. Both setters store first and then
 * call Apply, so a change shows at once.
 */
#include "platform/engine/render/virtual_camera.h"

#include "platform/engine/core/game_object.h"
#include "platform/engine/graphics/camera.h"

namespace engine {

void VirtualCamera::set_lens(const LensSettings& lens) {
  lens_ = lens;
  Apply();
}

void VirtualCamera::set_orthographicSize(float size) {
  lens_.OrthographicSize = size;
  Apply();
}

void VirtualCamera::Apply() const {
  // While detached or disabled, the lens is only stored; OnEnable applies it later.
  if (!gameObject() || !enabled()) return;
  Camera* camera = GetComponent<Camera>();
  if (!camera) return;
  camera->set_orthographicSize(lens_.OrthographicSize);
  camera->set_fieldOfView(lens_.FieldOfView);
  camera->set_nearClipPlane(lens_.NearClipPlane);
  camera->set_farClipPlane(lens_.FarClipPlane);
}

void VirtualCamera::DeclareFields(FieldDeclaration<VirtualCamera>& d) {
  // Each field is written by changing one member in a copy of the lens and passing it to set_lens,
  // so the camera follows.
  auto field = [&d](const char* name, float LensSettings::*member) {
    d.Value(
        name, [member](const VirtualCamera& v) { return v.lens_.*member; },
        [member](VirtualCamera& v, float x) {
          LensSettings l = v.lens_;
          l.*member = x;
          v.set_lens(l);
        });
  };
  field("orthographicSize", &LensSettings::OrthographicSize);
  field("fieldOfView", &LensSettings::FieldOfView);
  field("nearClipPlane", &LensSettings::NearClipPlane);
  field("farClipPlane", &LensSettings::FarClipPlane);
}

}  // namespace engine

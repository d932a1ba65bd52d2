/*
 * Turns a wanted horizontal field of view into the vertical angle a Camera takes, and moves both
 * components' settings in and out of scene data. Awake is the one place here that writes to a
 * camera, so a later change of fixedHorizontalFOV alone does not reach it.
 */
#include "host/presentation/horizontal_fov_lock.h"

#include <cmath>

#include "platform/engine/core/game_object.h"
#include "platform/engine/graphics/camera.h"

namespace AppFramework {

float HorizontalFOVLock::VerticalFOV(float horizontalFOV, float aspect) {
  // The aspect divides the tangent of the half angle, not the angle: 90 degrees at aspect 2 gives
  // tan 45 = 1, halved to 0.5, and so about 53.13 degrees.
  return 2.0f * std::atan(std::tan(horizontalFOV * 0.017453292f * 0.5f) / aspect) * 57.29578f;
}

void HorizontalFOVLock::Awake() {
  auto* cam = GetComponent<engine::Camera>();
  // Written as a negated comparison so that a NaN aspect is refused along with zero and negative
  // ones.
  if (!cam || !(cam->aspect() > 0)) return;
  cam->set_fieldOfView(VerticalFOV(fixedHorizontalFOV, cam->aspect()));
}

void HorizontalFOVLock::DeclareFields(engine::FieldDeclaration<HorizontalFOVLock>& d) {
  d.Value(
      "fixedHorizontalFOV", [](const HorizontalFOVLock& l) { return l.fixedHorizontalFOV; },
      [](HorizontalFOVLock& l, float v) { l.fixedHorizontalFOV = v; });
}

engine::Camera* ShowCameraHorizontalFOV::cam() const {
  return engine::Object::ResolveAs<engine::Camera>(cam_);
}

void ShowCameraHorizontalFOV::set_cam(engine::Camera* c) {
  // Only a handle is kept; cam() resolves it anew at each call, and null is stored as the empty
  // handle.
  cam_ = c ? c->handle() : engine::ObjectHandle{};
}

void ShowCameraHorizontalFOV::DeclareFields(engine::FieldDeclaration<ShowCameraHorizontalFOV>& d) {
  d.Reference(
       "cam", "Camera", [](const ShowCameraHorizontalFOV& s) { return s.cam_; },
       [](ShowCameraHorizontalFOV& s, engine::ObjectHandle h) { s.cam_ = h; })
      .Value(
          "horizontalFOV", [](const ShowCameraHorizontalFOV& s) { return s.horizontalFOV; },
          [](ShowCameraHorizontalFOV& s, float v) { s.horizontalFOV = v; })
      .Value(
          "loggedFOV", [](const ShowCameraHorizontalFOV& s) { return s.loggedFOV; },
          [](ShowCameraHorizontalFOV& s, float v) { s.loggedFOV = v; });
}

}  // namespace AppFramework

// Field-of-view fitting for perspective cameras. HorizontalFOVLock sets the vertical field of
// view of the Camera on its object once, when it awakes, so that the camera always shows
// fixedHorizontalFOV degrees across whatever the aspect. ShowCameraHorizontalFOV only holds its
// settings, for tools that show a camera's horizontal field of view.
#pragma once

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"

namespace engine {
class Camera;
}

namespace AppFramework {

class HorizontalFOVLock final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "HorizontalFOVLock"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  float fixedHorizontalFOV = 60;

  // The vertical field of view (degrees) that shows horizontalFOV degrees at the aspect.
  static float VerticalFOV(float horizontalFOV, float aspect);

  static void DeclareFields(engine::FieldDeclaration<HorizontalFOVLock>& d);

 protected:
  void Awake() override;
};

class ShowCameraHorizontalFOV final : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "ShowCameraHorizontalFOV"; }
  std::unique_ptr<engine::Component> Clone() const override { return CloneByCopy(*this); }

  engine::Camera* cam() const;
  void set_cam(engine::Camera* c);
  float horizontalFOV = 0;
  float loggedFOV = 0;

  static void DeclareFields(engine::FieldDeclaration<ShowCameraHorizontalFOV>& d);

 private:
  engine::ObjectHandle cam_;
};

}  // namespace AppFramework

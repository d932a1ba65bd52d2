// Cameras: the view of the world that the render pass draws and that screen points map into.
//
// A camera looks along its transform's +Z (Y up). Its viewport `rect` is a fraction of the screen
// (0,0,1,1 by default); screen points are pixels from the bottom-left corner, viewport points are
// fractions of the camera's rectangle, and the z of both is the distance in front of the camera
// along its forward axis. Perspective cameras spread the vertical `fieldOfView` (degrees) over the
// rectangle; orthographic ones show 2 * `orthographicSize` world units from bottom to top. The
// aspect follows the rectangle's pixel size until it is set, and again after ResetAspect.
//
// Every enabled camera on an active object takes part: `allCameras` in depth order, and `main`
// is the first of them tagged "MainCamera".
//
// Rays are cast against BoundingBox volumes: world-space boxes that scene objects carry so that
// pointer and camera rays can find them without a physics world.
#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/base/color.h"
#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/enum_names.h"

namespace engine {

class GameObject;

struct Ray {
  Vector3 origin;
  Vector3 direction = Vector3::forward();  // unit length

  Ray() = default;
  Ray(Vector3 origin_, Vector3 direction_) : origin(origin_), direction(direction_.normalized()) {}
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// An axis-aligned box.
struct Bounds {
  Vector3 center;
  Vector3 extents;  // half the size

  Bounds() = default;
  Bounds(Vector3 center_, Vector3 size) : center(center_), extents(size * 0.5f) {}
  Vector3 size() const { return extents * 2; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  bool Contains(Vector3 p) const;
  void Encapsulate(Vector3 p);
  // The distance along the ray to where it enters the box (0 when it starts inside); false when
  // it misses.
  bool IntersectRay(const Ray& ray, float* distance = nullptr) const;
};

// Layer 2 ("Ignore Raycast") is left out of casts unless a mask names it.
inline constexpr int kDefaultRaycastLayers = ~(1 << 2);

struct RaycastHit {
  GameObject* gameObject = nullptr;
  Vector3 point;
  float distance = 0;
};

template <class T>
class FieldDeclaration;

// A box in its object's local space that rays can hit. Its world bounds enclose the box as the
// transform places it.
class BoundingBox : public Behaviour {
 public:
  std::string_view TypeName() const override { return "BoundingBox"; }
  static void DeclareFields(FieldDeclaration<BoundingBox>& d);
  ~BoundingBox() override;

  Vector3 center() const { return center_; }
  void set_center(Vector3 c) { center_ = c; }
  Vector3 size() const { return size_; }
  void set_size(Vector3 s) { size_ = s; }
  Bounds bounds() const;

  void OnEnable() override;
  void OnDisable() override;
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }

  // The enabled boxes on active objects, in the order they were enabled.
  static const std::vector<BoundingBox*>& all();

 private:
  Vector3 center_;
  Vector3 size_ = Vector3::one();
};

// The nearest box the ray hits within maxDistance, on a layer in layerMask. False on a miss.
bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance = 1e30f,
             int layerMask = kDefaultRaycastLayers);

// What a camera paints its rectangle with before drawing: Skybox and SolidColor fill it with the
// background colour (there is no sky to draw), Depth and Nothing leave what lies beneath.
enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };
inline constexpr EnumNames kCameraClearFlagsNames{"CameraClearFlags",
                                                  {{"Skybox", CameraClearFlags::Skybox},
                                                   {"SolidColor", CameraClearFlags::SolidColor},
                                                   {"Depth", CameraClearFlags::Depth},
                                                   {"Nothing", CameraClearFlags::Nothing}}};
constexpr const EnumNames& EnumNamesOf(CameraClearFlags) {
  return kCameraClearFlagsNames;
}

class Camera : public Behaviour {
 public:
  std::string_view TypeName() const override { return "Camera"; }
  static void DeclareFields(FieldDeclaration<Camera>& d);
  ~Camera() override;

  static Camera* main();
  static std::vector<Camera*> allCameras();
  static int allCamerasCount() { return static_cast<int>(allCameras().size()); }

  // --- lens ---
  bool orthographic() const { return orthographic_; }
  void set_orthographic(bool o) { orthographic_ = o; }
  float fieldOfView() const { return fieldOfView_; }
  void set_fieldOfView(float degrees);  // clamped to 0.00001..179
  float orthographicSize() const { return orthographicSize_; }
  void set_orthographicSize(float size) { orthographicSize_ = size; }
  float aspect() const;
  void set_aspect(float aspect);
  void ResetAspect() { aspectSet_ = false; }
  float nearClipPlane() const { return near_; }
  void set_nearClipPlane(float d) { near_ = d; }
  float farClipPlane() const { return far_; }
  void set_farClipPlane(float d) { far_ = d; }

  // --- placement on screen and drawing order ---
  Rect rect() const { return rect_; }
  void set_rect(Rect r);  // clamped into 0..1
  Rect pixelRect() const;
  int pixelWidth() const;
  int pixelHeight() const;
  float depth() const { return depth_; }
  void set_depth(float d) { depth_ = d; }
  int cullingMask() const { return cullingMask_; }
  void set_cullingMask(int mask) { cullingMask_ = mask; }
  Color backgroundColor() const { return background_; }
  void set_backgroundColor(Color c) { background_ = c; }
  CameraClearFlags clearFlags() const { return clearFlags_; }
  void set_clearFlags(CameraClearFlags f) { clearFlags_ = f; }

  // --- matrices (column vectors; camera space looks down -Z as the projection expects) ---
  glm::mat4 worldToCameraMatrix() const;
  glm::mat4 cameraToWorldMatrix() const;
  glm::mat4 projectionMatrix() const;

  // --- conversions ---
  Vector3 WorldToScreenPoint(Vector3 p) const;
  Vector3 WorldToViewportPoint(Vector3 p) const;
  Vector3 ScreenToWorldPoint(Vector3 p) const;
  Vector3 ViewportToWorldPoint(Vector3 p) const;
  Vector3 ScreenToViewportPoint(Vector3 p) const;
  Vector3 ViewportToScreenPoint(Vector3 p) const;
  // From the near plane through the point: away from the camera's position for perspective
  // cameras, along its forward axis for orthographic ones.
  Ray ScreenPointToRay(Vector3 p) const;
  Ray ViewportPointToRay(Vector3 p) const;

  void OnEnable() override;
  void OnDisable() override;
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }

 private:
  bool orthographic_ = false;
  float fieldOfView_ = 60;
  float orthographicSize_ = 5;
  float aspect_ = 1;
  bool aspectSet_ = false;
  float near_ = 0.3f;
  float far_ = 1000;
  Rect rect_{0, 0, 1, 1};
  float depth_ = 0;
  int cullingMask_ = -1;
  Color background_{0.192f, 0.302f, 0.475f, 0.0f};
  CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
};

}  // namespace engine

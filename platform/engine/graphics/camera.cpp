/*
 * Holds the box and ray geometry, the lists of enabled cameras and boxes, and the conversions
 * between world, viewport and screen coordinates. OnEnable adds an object to its list, and
 * OnDisable or the destructor takes it out. Raycast and the camera queries walk those lists in the
 * order of enabling. Screen conversions pass through viewport coordinates, where 0 to 1 spans the
 * camera's rectangle and z is the distance ahead of the camera.
 */
#include "platform/engine/graphics/camera.h"

#include "platform/engine/core/serialized_fields.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/graphics/screen.h"

namespace engine {
namespace {

// Pointers here are not owned. The order is the order of enabling, which Camera::main and the tie
// rule in allCameras depend on.
std::vector<Camera*>& Cameras() {
  static std::vector<Camera*> cameras;
  return cameras;
}
std::vector<BoundingBox*>& Boxes() {
  static std::vector<BoundingBox*> boxes;
  return boxes;
}

// Does nothing when the item is absent, so the destructor can call it after OnDisable already has.
template <class T>
void Drop(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// ---- Bounds ------------------------------------------------------------------------------------

bool Bounds::Contains(Vector3 p) const {
  // Points exactly on a face count as inside.
  Vector3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// Rebuilds centre and extents from the widened corners: an x range of -1 to 1 with a point at x =
// 3 becomes -1 to 3, so centre 1 and extent 2.
void Bounds::Encapsulate(Vector3 p) {
  Vector3 lo = Vector3::Min(min(), p), hi = Vector3::Max(max(), p);
  center = (lo + hi) * 0.5f;
  extents = (hi - lo) * 0.5f;
}

// Distances are multiples of the direction's length. From z = -5 along (0, 0, 1), a box from -1 to
// 1 is entered at 4 and left at 6, so the distance is 4. An origin inside the box gives 0.
bool Bounds::IntersectRay(const Ray& ray, float* distance) const {
  // Slabs: the ray is inside the box between the latest entry and the earliest exit.
  const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const Vector3 lo3 = min(), hi3 = max();
  const float lo[3] = {lo3.x, lo3.y, lo3.z};
  const float hi[3] = {hi3.x, hi3.y, hi3.z};
  float enter = -INFINITY, exit = INFINITY;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this pair of faces never crosses them, and dividing would blow up. It
    // misses if it starts outside them; otherwise this axis sets no limit.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
    // With a negative direction the ray meets the high face first.
    if (a > b) std::swap(a, b);
    enter = std::max(enter, a);
    exit = std::min(exit, b);
    if (enter > exit) return false;
  }
  if (exit < 0) return false;  // behind the origin
  if (distance) *distance = std::max(enter, 0.0f);
  return true;
}

// ---- BoundingBox -------------------------------------------------------------------------------

BoundingBox::~BoundingBox() {
  Drop(Boxes(), this);
}

// Returns the axis-aligned box around the transformed corners, so a rotated box grows: a unit cube
// turned 45 degrees about y becomes about 1.41 wide in x and z. Computed afresh at each call.
Bounds BoundingBox::bounds() const {
  const Transform* t = transform();
  Vector3 h = size_ * 0.5f;
  Bounds b;
  bool first = true;
  for (int i = 0; i < 8; ++i) {
    // The three low bits of i pick the signs: i = 5, binary 101, is +x, -y, +z.
    Vector3 corner = center_ + Vector3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
    Vector3 w = t ? t->TransformPoint(corner) : corner;
    // Starts from the first corner, so that the result encloses nothing but the corners.
    if (first) {
      b = Bounds(w, Vector3::zero());
      first = false;
    } else {
      b.Encapsulate(w);
    }
  }
  return b;
}

void BoundingBox::OnEnable() {
  Boxes().push_back(this);
}
void BoundingBox::OnDisable() {
  Drop(Boxes(), this);
}
const std::vector<BoundingBox*>& BoundingBox::all() {
  return Boxes();
}

// Finds the nearest enabled box along the ray, testing world-aligned bounds and not the rotated
// shape. A hit at exactly maxDistance counts. hit is written only when the result is true.
bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, int layerMask) {
  BoundingBox* best = nullptr;
  float bestDistance = maxDistance;
  for (BoundingBox* box : Boxes()) {
    GameObject* go = box->gameObject();
    // Bit n of the mask admits layer n: mask 8 lets through layer 3 alone, since 8 >> 3 is 1.
    if (!go || box->IsDestroyed() || !((layerMask >> go->layer()) & 1)) continue;
    float d = 0;
    if (box->bounds().IntersectRay(ray, &d) && d <= bestDistance) {
      if (best && d == bestDistance) continue;  // ties go to the box enabled first
      best = box;
      bestDistance = d;
    }
  }
  if (!best) return false;
  if (hit) *hit = {best->gameObject(), ray.GetPoint(bestDistance), bestDistance};
  return true;
}

// ---- Camera ------------------------------------------------------------------------------------

Camera::~Camera() {
  Drop(Cameras(), this);
}

void Camera::OnEnable() {
  Cameras().push_back(this);
}
void Camera::OnDisable() {
  Drop(Cameras(), this);
}

// The camera enabled first wins when several carry the tag; null when none does.
Camera* Camera::main() {
  for (Camera* c : Cameras())
    if (c->gameObject() && c->gameObject()->CompareTag("MainCamera")) return c;
  return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
  // Sorts a copy, so the shared list keeps its enabling order. The stable sort leaves cameras of
  // equal depth in that order too.
  std::vector<Camera*> out = Cameras();
  std::stable_sort(out.begin(), out.end(),
                   [](const Camera* a, const Camera* b) { return a->depth() < b->depth(); });
  return out;
}

void BoundingBox::DeclareFields(FieldDeclaration<BoundingBox>& d) {
  d.Value("center", &BoundingBox::center, &BoundingBox::set_center)
      .Value("size", &BoundingBox::size, &BoundingBox::set_size);
}

// Each name is paired with a getter and a setter, so a value assigned through the setter gets the
// limits of set_fieldOfView and set_rect. The aspect override is not among the declared fields.
void Camera::DeclareFields(FieldDeclaration<Camera>& d) {
  d.Value("orthographic", &Camera::orthographic, &Camera::set_orthographic)
      .Value("orthographicSize", &Camera::orthographicSize, &Camera::set_orthographicSize)
      .Value("fieldOfView", &Camera::fieldOfView, &Camera::set_fieldOfView)
      .Value("nearClipPlane", &Camera::nearClipPlane, &Camera::set_nearClipPlane)
      .Value("farClipPlane", &Camera::farClipPlane, &Camera::set_farClipPlane)
      .Value("depth", &Camera::depth, &Camera::set_depth)
      .Value("cullingMask", &Camera::cullingMask, &Camera::set_cullingMask)
      .Value("backgroundColor", &Camera::backgroundColor, &Camera::set_backgroundColor)
      .Value("clearFlags", &Camera::clearFlags, &Camera::set_clearFlags)
      .Value("rect", &Camera::rect, &Camera::set_rect);
}

void Camera::set_fieldOfView(float degrees) {
  // At 0 degrees the view has no height, and at 180 the tangent of the half angle has no finite
  // value.
  fieldOfView_ = std::clamp(degrees, 0.00001f, 179.0f);
}

// An aspect set explicitly wins over the one from the pixel rectangle. A rectangle without height
// gives 1 instead of a division by zero.
float Camera::aspect() const {
  if (aspectSet_) return aspect_;
  Rect r = pixelRect();
  return r.height > 0 ? r.width / r.height : 1.0f;
}
void Camera::set_aspect(float aspect) {
  if (aspect <= 0) return;
  aspect_ = aspect;
  aspectSet_ = true;
}

// Clamps the edges, not the size: x = 0.5 with width 1 ends up as 0.5 to 1, so width 0.5.
void Camera::set_rect(Rect r) {
  float x0 = std::clamp(r.xMin(), 0.0f, 1.0f), y0 = std::clamp(r.yMin(), 0.0f, 1.0f);
  float x1 = std::clamp(r.xMax(), 0.0f, 1.0f), y1 = std::clamp(r.yMax(), 0.0f, 1.0f);
  rect_ = Rect::MinMaxRect(x0, y0, x1, y1);
}

Rect Camera::pixelRect() const {
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  return {rect_.x * w, rect_.y * h, rect_.width * w, rect_.height * h};
}
int Camera::pixelWidth() const {
  return static_cast<int>(std::lround(pixelRect().width));
}
int Camera::pixelHeight() const {
  return static_cast<int>(std::lround(pixelRect().height));
}

// The camera looks along its transform's +z, while the projection expects to look down -z, hence
// the flip. Scale is fixed at one, so the object's own scale does not distort the view.
glm::mat4 Camera::cameraToWorldMatrix() const {
  const Transform* t = transform();
  glm::mat4 placed = t ? TRS(t->position(), t->rotation(), Vector3::one()) : glm::mat4(1.0f);
  return placed * glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1));
}

glm::mat4 Camera::worldToCameraMatrix() const {
  return glm::inverse(cameraToWorldMatrix());
}

glm::mat4 Camera::projectionMatrix() const {
  float a = aspect();
  if (orthographic_) {
    float s = orthographicSize_;
    // orthographicSize_ is half the height: size 5 with aspect 2 shows 20 by 10 units.
    return glm::ortho(-s * a, s * a, -s, s, near_, far_);
  }
  return glm::perspective(fieldOfView_ * Mathf::Deg2Rad, a, near_, far_);
}

Vector3 Camera::WorldToViewportPoint(Vector3 p) const {
  glm::vec4 view = worldToCameraMatrix() * glm::vec4(ToGlm(p), 1.0f);
  glm::vec4 clip = projectionMatrix() * view;
  float w = clip.w != 0 ? clip.w : 1e-20f;
  // Maps -1..1 to 0..1, so the centre is 0.5. View space looks down -z, so the negated z is
  // positive in front of the camera and negative behind it.
  return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, -view.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 p) const {
  return ViewportToScreenPoint(WorldToViewportPoint(p));
}

Vector3 Camera::ViewportToWorldPoint(Vector3 p) const {
  // Straight from the lens: the half height of the view at depth z, and the aspect for the width.
  float halfH =
      orthographic_ ? orthographicSize_ : std::tan(fieldOfView_ * Mathf::Deg2Rad * 0.5f) * p.z;
  float halfW = halfH * aspect();
  // With a 90 degree field of view and z = 10, halfH is 10, so viewport (0.5, 1) becomes local (0,
  // 10, 10). No z flip is needed, since this works in the transform's own axes.
  Vector3 local((p.x * 2 - 1) * halfW, (p.y * 2 - 1) * halfH, p.z);
  const Transform* t = transform();
  return t ? t->position() + t->rotation() * local : local;
}

Vector3 Camera::ScreenToWorldPoint(Vector3 p) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(p));
}

Vector3 Camera::ScreenToViewportPoint(Vector3 p) const {
  Rect r = pixelRect();
  // A rectangle with no width or height yields 0 on that axis.
  return {r.width != 0 ? (p.x - r.x) / r.width : 0, r.height != 0 ? (p.y - r.y) / r.height : 0,
          p.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 p) const {
  Rect r = pixelRect();
  return {r.x + p.x * r.width, r.y + p.y * r.height, p.z};
}

// The ray starts on the near plane and p.z is ignored. Orthographic rays all run along the
// camera's forward axis; perspective rays lead away from the eye through the near-plane point.
Ray Camera::ViewportPointToRay(Vector3 p) const {
  Vector3 origin = ViewportToWorldPoint({p.x, p.y, near_});
  const Transform* t = transform();
  if (orthographic_) return Ray(origin, t ? t->forward() : Vector3::forward());
  Vector3 eye = t ? t->position() : Vector3::zero();
  return Ray(origin, origin - eye);
}

Ray Camera::ScreenPointToRay(Vector3 p) const {
  return ViewportPointToRay(ScreenToViewportPoint(p));
}

}  // namespace engine

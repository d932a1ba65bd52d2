// Camera, Ray, Bounds and BoundingBox as scripts see them.
#include <optional>
#include <vector>

#include "platform/engine/core/game_object.h"
#include "platform/engine/graphics/camera.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {
namespace {

using engine::BoundingBox;
using engine::Bounds;
using engine::Camera;
using engine::Ray;
using engine::Rect;
using engine::Vector3;

// Gives scripts the camera together with the ray and box types used for picking and bounds tests.
// Ray and Bounds are bound as plain values through small lambdas over their fields, while
// BoundingBox and Camera derive from Behaviour and bind member functions. Those two are also
// recorded as component types after their class registration, which is what lets scripts add them
// to objects. RegisterCameras runs the four steps.
void RegisterRay(State& state) {
  // The getters return vectors by value, so changing a component of a returned vector leaves the
  // ray alone; scripts must assign the whole vector back. Assigning direction normalizes it: (0,
  // 3, 4) has length 5 and is stored as (0, 0.6, 0.8).
  Class<Ray>(state, "Engine", "Ray")
      .Constructor([](Vector3 origin, Vector3 direction) { return Ray(origin, direction); })
      .Property(
          "origin", [](Ray* r) { return r->origin; }, [](Ray* r, Vector3 o) { r->origin = o; })
      .Property(
          "direction", [](Ray* r) { return r->direction; },
          [](Ray* r, Vector3 d) { r->direction = d.normalized(); })
      .Method("GetPoint", [](Ray* r, float distance) { return r->GetPoint(distance); });
}

void RegisterBounds(State& state) {
  // The box is held as center and extents, and size is a view of the extents: assigning size (2,
  // 4, 6) stores extents (1, 2, 3) and leaves the center where it is. The min and max corners have
  // no setter, so scripts move them through center, extents, size or Encapsulate.
  Class<Bounds>(state, "Engine", "Bounds")
      .Constructor([](Vector3 center, Vector3 size) { return Bounds(center, size); })
      .Property(
          "center", [](Bounds* b) { return b->center; },
          [](Bounds* b, Vector3 c) { b->center = c; })
      .Property(
          "extents", [](Bounds* b) { return b->extents; },
          [](Bounds* b, Vector3 e) { b->extents = e; })
      .Property(
          "size", [](Bounds* b) { return b->size(); },
          [](Bounds* b, Vector3 s) { b->extents = s * 0.5f; })
      .Property("min", [](Bounds* b) { return b->min(); })
      .Property("max", [](Bounds* b) { return b->max(); })
      .Method("Contains", [](Bounds* b, Vector3 p) { return b->Contains(p); })
      .Method("Encapsulate", [](Bounds* b, Vector3 p) { b->Encapsulate(p); })
      // The distance along the ray, or nil on a miss.
      .Method("IntersectRay", [](Bounds* b, const Ray& ray) -> std::optional<float> {
        // The out-parameter becomes the return value only on a hit. A hit at distance 0 stays
        // distinct from a miss, because 0 counts as true in Lua and nil does not.
        float d = 0;
        if (!b->IntersectRay(ray, &d)) return std::nullopt;
        return d;
      });
}

void RegisterBoundingBox(State& state) {
  // bounds has no setter; scripts change the box through center and size.
  Class<BoundingBox, engine::Behaviour>(state, "Engine", "BoundingBox")
      .Property("center", &BoundingBox::center, &BoundingBox::set_center)
      .Property("size", &BoundingBox::size, &BoundingBox::set_size)
      .Property("bounds", &BoundingBox::bounds);
  // Without this call GetComponent would still find the type through its registered class, but
  // AddComponent would not work from scripts.
  RegisterComponentType<BoundingBox>(state);
}

void RegisterCamera(State& state) {
  // Names and values come from the engine's own table, so this enum needs no edit here when that
  // table grows.
  Enum(state, "Engine", "CameraClearFlags").Values(engine::kCameraClearFlagsNames);
  // The pixel properties are read-only, whereas rect can be assigned. An assigned aspect has
  // ResetAspect as its counterpart, bound as a method because it takes no value.
  Class<Camera, engine::Behaviour>(state, "Engine", "Camera")
      .Doc("Renders the scene; converts between world, viewport and screen points")
      .StaticProperty("main", &Camera::main)
      .StaticProperty("allCameras", &Camera::allCameras)
      .StaticProperty("allCamerasCount", &Camera::allCamerasCount)
      .Property("orthographic", &Camera::orthographic, &Camera::set_orthographic)
      .Property("fieldOfView", &Camera::fieldOfView, &Camera::set_fieldOfView)
      .Property("orthographicSize", &Camera::orthographicSize, &Camera::set_orthographicSize)
      .Property("aspect", &Camera::aspect, &Camera::set_aspect)
      .Method("ResetAspect", &Camera::ResetAspect)
      .Property("nearClipPlane", &Camera::nearClipPlane, &Camera::set_nearClipPlane)
      .Property("farClipPlane", &Camera::farClipPlane, &Camera::set_farClipPlane)
      .Property("rect", &Camera::rect, &Camera::set_rect)
      .Property("pixelRect", &Camera::pixelRect)
      .Property("pixelWidth", &Camera::pixelWidth)
      .Property("pixelHeight", &Camera::pixelHeight)
      .Property("depth", &Camera::depth, &Camera::set_depth)
      .Property("cullingMask", &Camera::cullingMask, &Camera::set_cullingMask)
      .Property("backgroundColor", &Camera::backgroundColor, &Camera::set_backgroundColor)
      .Property("clearFlags", &Camera::clearFlags, &Camera::set_clearFlags)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
      .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
      .Method("ViewportPointToRay", &Camera::ViewportPointToRay);
  RegisterComponentType<Camera>(state);
}

}  // namespace

// Ray comes before Bounds, whose IntersectRay takes one as its argument. The two components
// follow; both need the Behaviour class registered by the time this runs.
void RegisterCameras(State& state) {
  RegisterRay(state);
  RegisterBounds(state);
  RegisterBoundingBox(state);
  RegisterCamera(state);
}

}  // namespace lua::engine_face

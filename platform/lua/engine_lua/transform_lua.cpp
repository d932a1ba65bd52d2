// Transform and RectTransform as scripts see them, and the Space enum.
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/core/rect_transform.h"
#include "platform/engine/core/transform.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {
namespace {

using engine::Component;
using engine::Quaternion;
using engine::RectTransform;
using engine::Space;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

// Binds Transform and RectTransform, along with the Space enum that the motion methods take.
// RegisterTransforms is the entry point and calls the two helpers, base class first. Several
// methods are registered twice, for a Vector3 and for three numbers, and the number form builds
// the vector and calls the same engine method. SpaceOr supplies Self when a script leaves out the
// space, so Translate and Rotate use the object's own axes by default.
Space SpaceOr(std::optional<Space> s) {
  return s.value_or(Space::Self);
}

void RegisterTransform(State& state) {
  // A setter marked NoCallbacks must not run Lua, directly or through an event, because LuaJIT
  // cannot re-enter Lua from an FFI call made by compiled code. If such a setter starts to notify
  // listeners, its flag has to go. Assigning parent passes true for worldPositionStays, the same
  // as SetParent without its last argument.
  Class<Transform, Component>(state, "Engine", "Transform")
      .Doc("Position, rotation and scale of an object, and its place in the hierarchy")
      // --- hierarchy ---
      .Property("parent", &Transform::parent,
                [](Transform* t, Transform* parent) { t->SetParent(parent, true); })
      .Property("root", &Transform::root)
      .Property("childCount", &Transform::childCount)
      .Method("SetParent",
              [](Transform* t, Transform* parent, std::optional<bool> worldPositionStays) {
                // When omitted, the object keeps its place in the world under the new parent.
                // Passing false keeps its local values instead, so it may move in the world.
                t->SetParent(parent, worldPositionStays.value_or(true));
              })
      .Method("GetChild",
              [](Transform* t, int index) {
                Transform* child = t->GetChild(index);
                // GetChild answers a bad index with null, which becomes a Lua error here. Find
                // differs: its result is returned as it is, so scripts have to check it for nil.
                if (!child) throw Error("Transform child out of bounds");
                return child;
              })
      .Method("Find", [](Transform* t, std::string_view path) { return t->Find(path); })
      .Method("IsChildOf", [](Transform* t, Transform* parent) { return t->IsChildOf(parent); })
      .Method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .Method("SetSiblingIndex", &Transform::SetSiblingIndex)
      .Method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
      .Method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .Method("DetachChildren", &Transform::DetachChildren)
      // --- placement ---
      // Placement setters only store values (and count a change): compiled Lua may call them
      // through the FFI.
      .Property("position", &Transform::position, &Transform::set_position, NoCallbacks)
      .Property("localPosition", &Transform::localPosition, &Transform::set_localPosition,
                NoCallbacks)
      .Property("rotation", &Transform::rotation, &Transform::set_rotation, NoCallbacks)
      .Property("localRotation", &Transform::localRotation, &Transform::set_localRotation,
                NoCallbacks)
      .Property("eulerAngles", &Transform::eulerAngles, &Transform::set_eulerAngles, NoCallbacks)
      .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::set_localEulerAngles,
                NoCallbacks)
      .Property("localScale", &Transform::localScale, &Transform::set_localScale, NoCallbacks)
      .Property("lossyScale", &Transform::lossyScale)
      .Property("right", &Transform::right)
      .Property("up", &Transform::up)
      .Property("forward", &Transform::forward, &Transform::set_forward)
      .Method("SetPositionAndRotation", &Transform::SetPositionAndRotation)
      // --- space conversions: a vector, or its three components ---
      .Method("TransformPoint", &Transform::TransformPoint)
      .Method("TransformPoint",
              [](Transform* t, float x, float y, float z) {
                // The braces build a Vector3, so TransformPoint(1, 2, 3) and
                // TransformPoint(Vector3(1, 2, 3)) end in the same call. The three number forms
                // below work the same way.
                return t->TransformPoint({x, y, z});
              })
      .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
      .Method("InverseTransformPoint",
              [](Transform* t, float x, float y, float z) {
                return t->InverseTransformPoint({x, y, z});
              })
      .Method("TransformDirection", &Transform::TransformDirection)
      .Method("TransformDirection",
              [](Transform* t, float x, float y, float z) {
                return t->TransformDirection({x, y, z});
              })
      .Method("InverseTransformDirection", &Transform::InverseTransformDirection)
      .Method("InverseTransformDirection",
              [](Transform* t, float x, float y, float z) {
                return t->InverseTransformDirection({x, y, z});
              })
      .Method("TransformVector", &Transform::TransformVector)
      .Method("InverseTransformVector", &Transform::InverseTransformVector)
      // --- motion ---
      .Method("Translate", [](Transform* t, Vector3 v,
                              std::optional<Space> space) { t->Translate(v, SpaceOr(space)); })
      .Method("Translate",
              [](Transform* t, float x, float y, float z, std::optional<Space> space) {
                // The space is the fourth argument here but the second in the vector form.
                // Translate(0, 0, 1) moves along the object's own z axis, and Space.World as the
                // fourth argument selects the world's.
                t->Translate({x, y, z}, SpaceOr(space));
              })
      .Method("Rotate", [](Transform* t, Vector3 eulers,
                           std::optional<Space> space) { t->Rotate(eulers, SpaceOr(space)); })
      .Method("Rotate",
              [](Transform* t, float x, float y, float z, std::optional<Space> space) {
                // The numbers are Euler angles for x, y and z, so Rotate(0, 90, 0) turns about the
                // y axis in Self space.
                t->Rotate({x, y, z}, SpaceOr(space));
              })
      .Method("LookAt",
              [](Transform* t, Vector3 target, std::optional<Vector3> up) {
                // The target alone leaves the roll open; the up vector settles it, with
                // Vector3::up() as the default.
                t->LookAt(target, up.value_or(Vector3::up()));
              })
      .Method("LookAt", [](Transform* t, Transform& target, std::optional<Vector3> up) {
        // The target's position is read once, at the time of the call. The object does not follow
        // later moves, so a script that tracks a target has to call LookAt again.
        t->LookAt(target.position(), up.value_or(Vector3::up()));
      });
}

// Copies the corners out of a local array, so the result owns its values and does not change when
// the rectangle moves later. Both corner methods share this function and differ only in the flag.
std::vector<Vector3> Corners(const RectTransform& rt, bool world) {
  // The corner getters fill a caller's array of four, so this size must not shrink.
  Vector3 c[4];
  if (world)
    rt.GetWorldCorners(c);
  else
    rt.GetLocalCorners(c);
  // The order is passed on unchanged; scripts rely on it, and Lua's arrays start at 1, so c[0] is
  // their first entry.
  return {c[0], c[1], c[2], c[3]};
}

void RegisterRectTransform(State& state) {
  // With Transform as its base, a RectTransform also has position, parent and the other members
  // bound there. anchoredPosition3D and rect have no setter, so scripts change the rectangle
  // through the anchors, offsets, sizeDelta, pivot and anchoredPosition.
  Class<RectTransform, Transform>(state, "Engine", "RectTransform")
      .Doc("A UI element's rectangle: anchors, pivot, size and anchored position")
      .Property("anchoredPosition", &RectTransform::anchoredPosition,
                &RectTransform::set_anchoredPosition)
      .Property("anchoredPosition3D", &RectTransform::anchoredPosition3D)
      .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::set_sizeDelta)
      .Property("pivot", &RectTransform::pivot, &RectTransform::set_pivot)
      .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::set_anchorMin)
      .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::set_anchorMax)
      .Property("offsetMin", &RectTransform::offsetMin, &RectTransform::set_offsetMin)
      .Property("offsetMax", &RectTransform::offsetMax, &RectTransform::set_offsetMax)
      .Property("rect", &RectTransform::rect)
      // Corners come back as an array of four Vector3 (bottom-left, top-left, top-right,
      // bottom-right) rather than filling an argument.
      .Method("GetLocalCorners", [](RectTransform* rt) { return Corners(*rt, false); })
      .Method("GetWorldCorners", [](RectTransform* rt) { return Corners(*rt, true); });
}

}  // namespace

void RegisterTransforms(State& state) {
  Enum(state, "Engine", "Space").Value("World", Space::World).Value("Self", Space::Self);
  // Transform goes before RectTransform, whose registration names it as the base class.
  RegisterTransform(state);
  RegisterRectTransform(state);
  // go:AddComponent(RectTransform) turns a scene object into a UI object.
  RegisterComponentType<RectTransform>(state);
}

}  // namespace lua::engine_face

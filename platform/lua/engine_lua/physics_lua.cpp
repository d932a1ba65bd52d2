// 2D and 3D physics as scripts see them: colliders, bodies, collision records and queries.
#include <optional>

#include "platform/engine/physics/physics2d.h"
#include "platform/engine/physics/physics3d.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "platform/lua/engine_lua/engine_lua_private.h"

namespace lua::engine_face {
namespace {

using namespace engine;

// Binds the 2D side in three groups: collider and body components, plain records for contacts,
// collisions and ray hits, and the static queries. The component types follow at the end, so that
// scripts can name these classes in look-ups and in AddComponent.
void Register2D(State& state) {
  // Holds what the four collider shapes share, so each shape below adds only its own measurements.
  // It is registered ahead of them because they name it as their base. attachedRigidbody has no
  // setter and is read-only to scripts.
  Class<Collider2D, Behaviour>(state, "Engine", "Collider2D")
      .Property("isTrigger", &Collider2D::isTrigger, &Collider2D::set_isTrigger)
      .Property("friction", &Collider2D::friction, &Collider2D::set_friction)
      .Property("bounciness", &Collider2D::bounciness, &Collider2D::set_bounciness)
      .Property("offset", &Collider2D::offset, &Collider2D::set_offset)
      .Property("attachedRigidbody", &Collider2D::attachedRigidbody)
      .Method("OverlapPoint", &Collider2D::OverlapPoint);
  Class<BoxCollider2D, Collider2D>(state, "Engine", "BoxCollider2D")
      .Property("size", &BoxCollider2D::size, &BoxCollider2D::set_size);
  Class<CircleCollider2D, Collider2D>(state, "Engine", "CircleCollider2D")
      .Property("radius", &CircleCollider2D::radius, &CircleCollider2D::set_radius);
  Class<CapsuleCollider2D, Collider2D>(state, "Engine", "CapsuleCollider2D")
      .Property("size", &CapsuleCollider2D::size, &CapsuleCollider2D::set_size)
      .Property("direction", &CapsuleCollider2D::direction, &CapsuleCollider2D::set_direction);
  Class<PolygonCollider2D, Collider2D>(state, "Engine", "PolygonCollider2D")
      .Property("points", &PolygonCollider2D::points, &PolygonCollider2D::set_points);
  // The names come from tables on the engine's side, so the script enums follow those tables and
  // need no list of their own here.
  Enum(state, "Engine", "CapsuleDirection2D").Values(kCapsuleDirection2DNames);
  Enum(state, "Engine", "RigidbodyType2D").Values(kRigidbodyType2DNames);
  Enum(state, "Engine", "RigidbodyConstraints2D").Values(kRigidbodyConstraints2DNames);
  // position is bound without a setter, so scripts can read it but have to move the body through
  // MovePosition or through its velocity and forces.
  Class<Rigidbody2D, Behaviour>(state, "Engine", "Rigidbody2D")
      .Property("bodyType", &Rigidbody2D::bodyType, &Rigidbody2D::set_bodyType)
      .Property("isKinematic", &Rigidbody2D::isKinematic, &Rigidbody2D::set_isKinematic)
      .Property("velocity", &Rigidbody2D::velocity, &Rigidbody2D::set_velocity)
      .Property("angularVelocity", &Rigidbody2D::angularVelocity, &Rigidbody2D::set_angularVelocity)
      .Property("gravityScale", &Rigidbody2D::gravityScale, &Rigidbody2D::set_gravityScale)
      .Property("drag", &Rigidbody2D::drag, &Rigidbody2D::set_drag)
      .Property("angularDrag", &Rigidbody2D::angularDrag, &Rigidbody2D::set_angularDrag)
      .Property("freezeRotation", &Rigidbody2D::freezeRotation, &Rigidbody2D::set_freezeRotation)
      .Property("constraints", &Rigidbody2D::constraints, &Rigidbody2D::set_constraints)
      .Property("mass", &Rigidbody2D::mass, &Rigidbody2D::set_mass)
      .Property("position", &Rigidbody2D::position)
      .Method("MovePosition", &Rigidbody2D::MovePosition)
      .Method("AddForce", &Rigidbody2D::AddForce);
  // The records from here on are not engine objects: they have no base class and no component
  // type. Passing ContactPoint2D to GetComponent is therefore refused by ToComponentType. Their
  // accessors take a shared pointer and use it unchecked, so it must not be null.
  Class<ContactPoint2D>(state, "Engine", "ContactPoint2D")
      .Property("point", [](const std::shared_ptr<ContactPoint2D>& c) { return c->point; })
      .Property("normal", [](const std::shared_ptr<ContactPoint2D>& c) { return c->normal; });
  // The objects involved are fetched through calls when the script asks, while the velocity and
  // the contacts are fields stored in the record.
  Class<Collision2D>(state, "Engine", "Collision2D")
      .Property("gameObject", [](const std::shared_ptr<Collision2D>& c) { return c->gameObject(); })
      .Property("collider", [](const std::shared_ptr<Collision2D>& c) { return c->collider(); })
      .Property("otherCollider",
                [](const std::shared_ptr<Collision2D>& c) { return c->otherCollider(); })
      .Property("rigidbody", [](const std::shared_ptr<Collision2D>& c) { return c->rigidbody(); })
      .Property("transform",
                [](const std::shared_ptr<Collision2D>& c) {
                  // A collision may have no object to report, and then transform is null instead
                  // of a call through a null pointer. gameObject() is called twice, once for the
                  // test and once for the value.
                  return c->gameObject() ? c->gameObject()->transform() : nullptr;
                })
      .Property("relativeVelocity",
                [](const std::shared_ptr<Collision2D>& c) { return c->relativeVelocity; })
      .Property("contacts", [](const std::shared_ptr<Collision2D>& c) { return c->contacts; })
      .Property("contactCount", [](const std::shared_ptr<Collision2D>& c) {
        // The size is an unsigned size_t; the cast hands scripts an ordinary int.
        return static_cast<int>(c->contacts.size());
      });
  // Every property is read-only, so scripts can inspect a hit but not alter it. These accessors
  // expect the shared pointer that the Raycast binding below creates.
  Class<RaycastHit2D>(state, "Engine", "RaycastHit2D")
      .Property("collider", [](const std::shared_ptr<RaycastHit2D>& h) { return h->collider(); })
      .Property("transform", [](const std::shared_ptr<RaycastHit2D>& h) { return h->transform(); })
      .Property("point", [](const std::shared_ptr<RaycastHit2D>& h) { return h->point; })
      .Property("normal", [](const std::shared_ptr<RaycastHit2D>& h) { return h->normal; })
      .Property("distance", [](const std::shared_ptr<RaycastHit2D>& h) { return h->distance; })
      .Property("fraction", [](const std::shared_ptr<RaycastHit2D>& h) { return h->fraction; });
  Class<Physics2D>(state, "Engine", "Physics2D")
      .StaticProperty("gravity", &Physics2D::gravity, &Physics2D::set_gravity)
      // The hit, or nil when the ray meets nothing.
      .StaticFunction("Raycast",
                      [](Vector2 o, Vector2 d, std::optional<float> dist, std::optional<int> mask) {
                        // A missing distance becomes 1e30, in practice no limit, and a missing
                        // mask becomes -1, an int with every bit set. Only absent arguments are
                        // replaced: a script that passes a mask of 0 gets 0. The other queries use
                        // the same defaults.
                        RaycastHit2D h =
                            Physics2D::Raycast(o, d, dist.value_or(1e30f), mask.value_or(-1));
                        // The engine returns the hit by value, and its conversion to bool tells
                        // whether anything was met. A real hit is copied to the heap because the
                        // local ends with this call, while the script may keep its value for
                        // longer.
                        return h ? std::make_shared<RaycastHit2D>(h) : nullptr;
                      })
      .StaticFunction("RaycastAll",
                      [](Vector2 o, Vector2 d, std::optional<float> dist, std::optional<int> mask) {
                        // The engine's result is passed on as it is, with no nil case as in
                        // Raycast, so scripts must not test for a miss the same way in both.
                        return Physics2D::RaycastAll(o, d, dist.value_or(1e30f), mask.value_or(-1));
                      })
      .StaticFunction("OverlapPoint", [](Vector2 p, std::optional<int> mask) {
        return Physics2D::OverlapPoint(p, mask.value_or(-1));
      });
  // Without these entries look-ups would still match through the class chain in IsComponentOf, but
  // AddComponent would report the type as not registered. The base Collider2D has its own entry
  // too. A new collider shape needs its class above and its line here.
  RegisterComponentType<BoxCollider2D>(state);
  RegisterComponentType<CircleCollider2D>(state);
  RegisterComponentType<CapsuleCollider2D>(state);
  RegisterComponentType<PolygonCollider2D>(state);
  RegisterComponentType<Collider2D>(state);
  RegisterComponentType<Rigidbody2D>(state);
}

// Follows the same plan as Register2D, but the two faces are not mirror images: colliders have a
// center instead of an offset and add combine modes, bodies have a useGravity switch instead of a
// scale, and there is no OverlapPoint. Code shared between the two has to allow for this.
void Register3D(State& state) {
  Enum(state, "Engine", "PhysicMaterialCombine").Values(kPhysicMaterialCombineNames);
  Enum(state, "Engine", "RigidbodyConstraints").Values(kRigidbodyConstraintsNames);
  Class<Collider, Behaviour>(state, "Engine", "Collider")
      .Property("isTrigger", &Collider::isTrigger, &Collider::set_isTrigger)
      .Property("center", &Collider::center, &Collider::set_center)
      .Property("friction", &Collider::friction, &Collider::set_friction)
      .Property("bounciness", &Collider::bounciness, &Collider::set_bounciness)
      .Property("frictionCombine", &Collider::frictionCombine, &Collider::set_frictionCombine)
      .Property("bounceCombine", &Collider::bounceCombine, &Collider::set_bounceCombine)
      .Property("attachedRigidbody", &Collider::attachedRigidbody);
  Class<BoxCollider, Collider>(state, "Engine", "BoxCollider")
      .Property("size", &BoxCollider::size, &BoxCollider::set_size);
  Class<SphereCollider, Collider>(state, "Engine", "SphereCollider")
      .Property("radius", &SphereCollider::radius, &SphereCollider::set_radius);
  Class<CapsuleCollider, Collider>(state, "Engine", "CapsuleCollider")
      .Property("radius", &CapsuleCollider::radius, &CapsuleCollider::set_radius)
      .Property("height", &CapsuleCollider::height, &CapsuleCollider::set_height)
      .Property("direction", &CapsuleCollider::direction, &CapsuleCollider::set_direction);
  // As in 2D, position can only be read, and MovePosition is the way to change it.
  Class<Rigidbody, Behaviour>(state, "Engine", "Rigidbody")
      .Property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::set_isKinematic)
      .Property("useGravity", &Rigidbody::useGravity, &Rigidbody::set_useGravity)
      .Property("mass", &Rigidbody::mass, &Rigidbody::set_mass)
      .Property("velocity", &Rigidbody::velocity, &Rigidbody::set_velocity)
      .Property("constraints", &Rigidbody::constraints, &Rigidbody::set_constraints)
      .Property("freezeRotation", &Rigidbody::freezeRotation, &Rigidbody::set_freezeRotation)
      .Property("position", &Rigidbody::position)
      .Method("MovePosition", &Rigidbody::MovePosition)
      .Method("AddForce", &Rigidbody::AddForce);
  Class<ContactPoint>(state, "Engine", "ContactPoint")
      .Property("point", [](const std::shared_ptr<ContactPoint>& c) { return c->point; })
      .Property("normal", [](const std::shared_ptr<ContactPoint>& c) { return c->normal; });
  // transform comes straight from the record here, whereas the 2D version derives it from
  // gameObject() and tests for null itself.
  Class<Collision>(state, "Engine", "Collision")
      .Property("gameObject", [](const std::shared_ptr<Collision>& c) { return c->gameObject(); })
      .Property("collider", [](const std::shared_ptr<Collision>& c) { return c->collider(); })
      .Property("rigidbody", [](const std::shared_ptr<Collision>& c) { return c->rigidbody(); })
      .Property("transform", [](const std::shared_ptr<Collision>& c) { return c->transform(); })
      .Property("relativeVelocity",
                [](const std::shared_ptr<Collision>& c) { return c->relativeVelocity; })
      .Property("contacts", [](const std::shared_ptr<Collision>& c) { return c->contacts; })
      .Property("contactCount", [](const std::shared_ptr<Collision>& c) {
        return static_cast<int>(c->contacts.size());
      });
  // The script name differs from the C++ type: scripts know PhysicsRaycastHit as RaycastHit, so a
  // search for one name won't find the other.
  Class<PhysicsRaycastHit>(state, "Engine", "RaycastHit")
      .Property("collider",
                [](const std::shared_ptr<PhysicsRaycastHit>& h) { return h->collider(); })
      .Property("transform",
                [](const std::shared_ptr<PhysicsRaycastHit>& h) { return h->transform(); })
      .Property("rigidbody",
                [](const std::shared_ptr<PhysicsRaycastHit>& h) { return h->rigidbody(); })
      .Property("point", [](const std::shared_ptr<PhysicsRaycastHit>& h) { return h->point; })
      .Property("normal", [](const std::shared_ptr<PhysicsRaycastHit>& h) { return h->normal; })
      .Property("distance",
                [](const std::shared_ptr<PhysicsRaycastHit>& h) { return h->distance; });
  Class<Physics>(state, "Engine", "Physics")
      .StaticProperty("gravity", &Physics::gravity, &Physics::set_gravity)
      // Scripts get (hit, hitInfo): true and the hit, or false and nil.
      .StaticFunction(
          "Raycast",
          [](Vector3 o, Vector3 d, std::optional<float> dist, std::optional<int> mask) {
            // Filled through the pointer passed to Raycast, which comes before the distance and
            // mask, unlike the 2D call that returns its hit. It is read only when the bool result
            // is true.
            PhysicsRaycastHit h;
            const bool hit = Physics::Raycast(o, d, &h, dist.value_or(1e30f), mask.value_or(-1));
            // The tuple is what gives the script two results from one call. On a hit the local is
            // copied to the heap so that it outlives this function; on a miss its contents are
            // never used.
            return std::make_tuple(hit, hit ? std::make_shared<PhysicsRaycastHit>(h) : nullptr);
          })
      .StaticFunction("RaycastAll",
                      [](Vector3 o, Vector3 d, std::optional<float> dist, std::optional<int> mask) {
                        return Physics::RaycastAll(o, d, dist.value_or(1e30f), mask.value_or(-1));
                      });
  // The 3D counterpart of the list in Register2D, again with the base Collider included. The
  // records and Physics itself are left out because they are not components.
  RegisterComponentType<BoxCollider>(state);
  RegisterComponentType<SphereCollider>(state);
  RegisterComponentType<CapsuleCollider>(state);
  RegisterComponentType<Collider>(state);
  RegisterComponentType<Rigidbody>(state);
}

}  // namespace

// Both halves derive their components from Behaviour, so RegisterObjects has to run first. Neither
// half names a class of the other, so their order here doesn't matter.
void RegisterPhysics(State& state) {
  Register2D(state);
  Register3D(state);
}

}  // namespace lua::engine_face

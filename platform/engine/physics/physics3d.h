// 3D physics: colliders, rigid bodies, collision records and ray queries, simulated by the
// engine's 3D world (one per engine) at each fixed step, with the same contact rules as 2D
// (physics2d.h): collisions need a non-kinematic body on one side, triggers a body on one side;
// messages go to CollisionReceiver on both objects; moving a transform moves its collider.
// The solid colliders of an object with a Rigidbody form that body's shape; its triggers ride
// along as shapes of their own, so they never push anything. Rays meet triggers too.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/serialized_fields.h"

namespace engine {

class Rigidbody;

// How a contact joins the two surfaces' friction or bounciness. When the two colliders ask for
// different rules, the later one in this list wins (Maximum over Multiply over Minimum over
// Average).
enum class PhysicMaterialCombine { Average = 0, Minimum = 2, Multiply = 1, Maximum = 3 };
inline constexpr EnumNames kPhysicMaterialCombineNames{
    "PhysicMaterialCombine",
    {{"Average", PhysicMaterialCombine::Average},
     {"Minimum", PhysicMaterialCombine::Minimum},
     {"Multiply", PhysicMaterialCombine::Multiply},
     {"Maximum", PhysicMaterialCombine::Maximum}}};
constexpr const EnumNames& EnumNamesOf(PhysicMaterialCombine) {
  return kPhysicMaterialCombineNames;
}
float CombineMaterial(float a, PhysicMaterialCombine ruleA, float b, PhysicMaterialCombine ruleB);

class Collider : public Behaviour {
 public:
  static void DeclareFields(FieldDeclaration<Collider>& d) {
    d.Value("isTrigger", &Collider::isTrigger, &Collider::set_isTrigger)
        .Value("center", &Collider::center, &Collider::set_center)
        .Value("friction", &Collider::friction, &Collider::set_friction)
        .Value("bounciness", &Collider::bounciness, &Collider::set_bounciness)
        .Value("frictionCombine", &Collider::frictionCombine, &Collider::set_frictionCombine)
        .Value("bounceCombine", &Collider::bounceCombine, &Collider::set_bounceCombine);
  }
  bool isTrigger() const { return isTrigger_; }
  void set_isTrigger(bool v) {
    isTrigger_ = v;
    MarkShapeDirty();
  }
  Vector3 center() const { return center_; }
  void set_center(Vector3 c) {
    center_ = c;
    MarkShapeDirty();
  }
  // The surface's material: friction (0 slides, 0.6 by default) and bounciness (0 dead, 1 keeps
  // all its speed), each joined with the other surface's by its combine rule. Read at each new
  // contact, so a change applies from the next touch.
  float friction() const { return friction_; }
  void set_friction(float f) { friction_ = std::max(f, 0.0f); }
  float bounciness() const { return bounciness_; }
  void set_bounciness(float b) { bounciness_ = std::clamp(b, 0.0f, 1.0f); }
  PhysicMaterialCombine frictionCombine() const { return frictionCombine_; }
  void set_frictionCombine(PhysicMaterialCombine c) { frictionCombine_ = c; }
  PhysicMaterialCombine bounceCombine() const { return bounceCombine_; }
  void set_bounceCombine(PhysicMaterialCombine c) { bounceCombine_ = c; }
  Rigidbody* attachedRigidbody() const;

  void MarkShapeDirty() {
    shapeDirty_ = true;
    ++shapeChanges_;
  }
  bool shapeDirty() const { return shapeDirty_; }
  void ClearShapeDirty() { shapeDirty_ = false; }
  // Shape marks made so far, by any collider: the world looks at shapes again only after one.
  static uint64_t shapeChanges() { return shapeChanges_; }

 protected:
  Collider() = default;
  Collider(const Collider& o)
      : Behaviour(o),
        isTrigger_(o.isTrigger_),
        center_(o.center_),
        friction_(o.friction_),
        bounciness_(o.bounciness_),
        frictionCombine_(o.frictionCombine_),
        bounceCombine_(o.bounceCombine_) {}
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool isTrigger_ = false;
  Vector3 center_;
  float friction_ = 0.6f;
  float bounciness_ = 0;
  PhysicMaterialCombine frictionCombine_ = PhysicMaterialCombine::Average;
  PhysicMaterialCombine bounceCombine_ = PhysicMaterialCombine::Average;
  bool shapeDirty_ = true;
  static inline uint64_t shapeChanges_ = 0;
};

class BoxCollider final : public Collider {
 public:
  std::string_view TypeName() const override { return "BoxCollider"; }
  static void DeclareFields(FieldDeclaration<BoxCollider>& d) {
    d.Inherit<Collider>().Value("size", &BoxCollider::size, &BoxCollider::set_size);
  }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  Vector3 size() const { return size_; }
  void set_size(Vector3 s) {
    size_ = s;
    MarkShapeDirty();
  }

 private:
  Vector3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
 public:
  std::string_view TypeName() const override { return "SphereCollider"; }
  static void DeclareFields(FieldDeclaration<SphereCollider>& d) {
    d.Inherit<Collider>().Value("radius", &SphereCollider::radius, &SphereCollider::set_radius);
  }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  float radius() const { return radius_; }
  void set_radius(float r) {
    radius_ = r;
    MarkShapeDirty();
  }

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
 public:
  std::string_view TypeName() const override { return "CapsuleCollider"; }
  static void DeclareFields(FieldDeclaration<CapsuleCollider>& d) {
    d.Inherit<Collider>()
        .Value("radius", &CapsuleCollider::radius, &CapsuleCollider::set_radius)
        .Value("height", &CapsuleCollider::height, &CapsuleCollider::set_height)
        .Value("direction", &CapsuleCollider::direction, &CapsuleCollider::set_direction);
  }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  float radius() const { return radius_; }
  void set_radius(float r) {
    radius_ = r;
    MarkShapeDirty();
  }
  float height() const { return height_; }
  void set_height(float h) {
    height_ = h;
    MarkShapeDirty();
  }
  int direction() const { return direction_; }  // 0 x, 1 y, 2 z
  void set_direction(int d) {
    direction_ = d;
    MarkShapeDirty();
  }

 private:
  float radius_ = 0.5f;
  float height_ = 2;
  int direction_ = 1;
};

// The axes a body may not move along or turn about; bits that combine.
enum class RigidbodyConstraints {
  None = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126,
};
inline constexpr EnumNames kRigidbodyConstraintsNames{
    "RigidbodyConstraints",
    {{"None", RigidbodyConstraints::None},
     {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
     {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
     {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
     {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
     {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
     {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
     {"FreezePosition", RigidbodyConstraints::FreezePosition},
     {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
     {"FreezeAll", RigidbodyConstraints::FreezeAll}},
    true};
constexpr const EnumNames& EnumNamesOf(RigidbodyConstraints) {
  return kRigidbodyConstraintsNames;
}

class Rigidbody final : public Behaviour {
 public:
  std::string_view TypeName() const override { return "Rigidbody"; }
  static void DeclareFields(FieldDeclaration<Rigidbody>& d) {
    d.Value("isKinematic", &Rigidbody::isKinematic, &Rigidbody::set_isKinematic)
        .Value("useGravity", &Rigidbody::useGravity, &Rigidbody::set_useGravity)
        .Value("mass", &Rigidbody::mass, &Rigidbody::set_mass)
        .Value("velocity", &Rigidbody::velocity, &Rigidbody::set_velocity)
        .Value("constraints", &Rigidbody::constraints, &Rigidbody::set_constraints);
  }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }

  bool isKinematic() const { return isKinematic_; }
  void set_isKinematic(bool k);
  bool useGravity() const { return useGravity_; }
  void set_useGravity(bool g);
  float mass() const { return mass_; }
  void set_mass(float m);
  Vector3 velocity() const;
  void set_velocity(Vector3 v);
  RigidbodyConstraints constraints() const { return constraints_; }
  void set_constraints(RigidbodyConstraints c);
  // All three rotation axes frozen.
  bool freezeRotation() const;
  void set_freezeRotation(bool freeze);
  Vector3 position() const;
  void MovePosition(Vector3 position);
  void AddForce(Vector3 force);

  void MarkDirty() { dirty_ = true; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Physics3DWorld;
  bool isKinematic_ = false;
  bool useGravity_ = true;
  float mass_ = 1;
  Vector3 velocity_;
  RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
  bool hasMoveTarget_ = false;
  Vector3 moveTarget_;
  bool dirty_ = false;
};

struct ContactPoint {
  Vector3 point;
  Vector3 normal;
};

struct Collision {
  ObjectHandle gameObjectHandle, colliderHandle, rigidbodyHandle;
  Vector3 relativeVelocity;
  std::vector<ContactPoint> contacts;

  GameObject* gameObject() const;
  Collider* collider() const;
  Rigidbody* rigidbody() const;
  Transform* transform() const;
};

// A hit of a physics ray (scripts see it as RaycastHit).
struct PhysicsRaycastHit {
  ObjectHandle colliderHandle;
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  Collider* collider() const;
  Transform* transform() const;
  Rigidbody* rigidbody() const;
};

class Physics {
 public:
  static Vector3 gravity();
  static void set_gravity(Vector3 g);
  static bool Raycast(Vector3 origin, Vector3 direction, PhysicsRaycastHit* hit,
                      float maxDistance = 1e30f, int layerMask = -1);
  // Every hit along the ray, nearest first.
  static std::vector<PhysicsRaycastHit> RaycastAll(Vector3 origin, Vector3 direction,
                                                   float maxDistance = 1e30f, int layerMask = -1);
};

}  // namespace engine

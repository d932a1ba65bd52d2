// 3D physics: colliders, rigid bodies, collision records and ray queries, simulated by the
// engine's 3D world (one per engine) at each fixed step, with the same contact rules as 2D
// (physics2d.h): collisions need a non-kinematic body on one side, triggers a body on one side;
// messages go to CollisionReceiver on both objects; moving a transform moves its collider.
// The solid colliders of an object with a Rigidbody form that body's shape; its triggers ride
// along as shapes of their own, so they never push anything. Rays meet triggers too.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/core/serialized_fields.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/base/math.h"

namespace engine {

class Rigidbody;

class Collider : public Behaviour {
 public:
  static void DeclareFields(FieldDeclaration<Collider>& d) {
    d.Value("isTrigger", &Collider::isTrigger, &Collider::set_isTrigger)
        .Value("center", &Collider::center, &Collider::set_center);
  }
  bool isTrigger() const { return isTrigger_; }
  void set_isTrigger(bool v) { isTrigger_ = v; MarkShapeDirty(); }
  Vector3 center() const { return center_; }
  void set_center(Vector3 c) { center_ = c; MarkShapeDirty(); }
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
  Collider(const Collider& o) : Behaviour(o), isTrigger_(o.isTrigger_), center_(o.center_) {}
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool isTrigger_ = false;
  Vector3 center_;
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
  void set_size(Vector3 s) { size_ = s; MarkShapeDirty(); }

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
  void set_radius(float r) { radius_ = r; MarkShapeDirty(); }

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
  void set_radius(float r) { radius_ = r; MarkShapeDirty(); }
  float height() const { return height_; }
  void set_height(float h) { height_ = h; MarkShapeDirty(); }
  int direction() const { return direction_; }  // 0 x, 1 y, 2 z
  void set_direction(int d) { direction_ = d; MarkShapeDirty(); }

 private:
  float radius_ = 0.5f;
  float height_ = 2;
  int direction_ = 1;
};

class Rigidbody final : public Behaviour {
 public:
  std::string_view TypeName() const override { return "Rigidbody"; }
  static void DeclareFields(FieldDeclaration<Rigidbody>& d) {
    d.Value("isKinematic", &Rigidbody::isKinematic, &Rigidbody::set_isKinematic)
        .Value("useGravity", &Rigidbody::useGravity, &Rigidbody::set_useGravity)
        .Value("mass", &Rigidbody::mass, &Rigidbody::set_mass)
        .Value("velocity", &Rigidbody::velocity, &Rigidbody::set_velocity);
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

// 2D physics: colliders, rigid bodies, collision records and queries, simulated by the engine's
// 2D world (one per engine) at each fixed step.
//
// A collider simulates with the Rigidbody2D on its own object, or as a static shape when there is
// none. Moving a transform moves its collider (bodies without simulation follow their transform
// at each step; a moved dynamic body is placed where the transform now is). After each step the
// contacts are diffed into enter / stay / exit messages to both objects (CollisionReceiver2D):
// collisions need a dynamic body on one side and two non-trigger colliders; triggers need a body
// (of any type) on one side. A collider that goes away (destroyed, disabled) ends its contacts:
// the other side gets its exit messages at the next step. A world at rest (no body awake) that
// nothing has touched since its last step is not stepped again, and its touching pairs stay as
// they were: their stay messages go out without a new search.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine/base/math.h"
#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/enum_names.h"
#include "platform/engine/core/serialized_fields.h"

namespace engine {

class Rigidbody2D;
template <class T>
class FieldDeclaration;

class Collider2D : public Behaviour {
 public:
  static void DeclareFields(FieldDeclaration<Collider2D>& d) {
    d.Value("isTrigger", &Collider2D::isTrigger, &Collider2D::set_isTrigger)
        .Value("offset", &Collider2D::offset, &Collider2D::set_offset)
        .Value("friction", &Collider2D::friction, &Collider2D::set_friction)
        .Value("bounciness", &Collider2D::bounciness, &Collider2D::set_bounciness);
  }
  bool isTrigger() const { return isTrigger_; }
  void set_isTrigger(bool v);
  Vector2 offset() const { return offset_; }
  void set_offset(Vector2 v);
  // The surface's material: friction (0 slides, 0.4 by default) and bounciness (0 dead, 1 keeps
  // all its speed).
  float friction() const { return friction_; }
  void set_friction(float f) {
    friction_ = f;
    MarkShapeDirty();
  }
  float bounciness() const { return bounciness_; }
  void set_bounciness(float b) {
    bounciness_ = b;
    MarkShapeDirty();
  }
  // The body this collider simulates with, or null (a static collider).
  Rigidbody2D* attachedRigidbody() const;
  // Whether the world point lies inside the collider.
  bool OverlapPoint(Vector2 point) const;

  // Shape changed: rebuilt at the next step.
  void MarkShapeDirty();
  bool shapeDirty() const { return shapeDirty_; }
  void ClearShapeDirty() { shapeDirty_ = false; }

 protected:
  Collider2D() = default;
  Collider2D(const Collider2D& o)
      : Behaviour(o),
        isTrigger_(o.isTrigger_),
        offset_(o.offset_),
        friction_(o.friction_),
        bounciness_(o.bounciness_) {}
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool isTrigger_ = false;
  Vector2 offset_;
  float friction_ = 0.4f;
  float bounciness_ = 0;
  bool shapeDirty_ = true;
};

class BoxCollider2D final : public Collider2D {
 public:
  std::string_view TypeName() const override { return "BoxCollider2D"; }
  static void DeclareFields(FieldDeclaration<BoxCollider2D>& d);
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  Vector2 size() const { return size_; }
  void set_size(Vector2 s) {
    size_ = s;
    MarkShapeDirty();
  }

 private:
  Vector2 size_{1, 1};
};

class CircleCollider2D final : public Collider2D {
 public:
  std::string_view TypeName() const override { return "CircleCollider2D"; }
  static void DeclareFields(FieldDeclaration<CircleCollider2D>& d);
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  float radius() const { return radius_; }
  void set_radius(float r) {
    radius_ = r;
    MarkShapeDirty();
  }

 private:
  float radius_ = 0.5f;
};

enum class CapsuleDirection2D { Vertical = 0, Horizontal = 1 };
inline constexpr EnumNames kCapsuleDirection2DNames{
    "CapsuleDirection2D",
    {{"Vertical", CapsuleDirection2D::Vertical}, {"Horizontal", CapsuleDirection2D::Horizontal}}};
constexpr const EnumNames& EnumNamesOf(CapsuleDirection2D) {
  return kCapsuleDirection2DNames;
}

class CapsuleCollider2D final : public Collider2D {
 public:
  std::string_view TypeName() const override { return "CapsuleCollider2D"; }
  static void DeclareFields(FieldDeclaration<CapsuleCollider2D>& d) {
    d.Inherit<Collider2D>()
        .Value("size", &CapsuleCollider2D::size, &CapsuleCollider2D::set_size)
        .Value("direction", &CapsuleCollider2D::direction, &CapsuleCollider2D::set_direction);
  }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  Vector2 size() const { return size_; }
  void set_size(Vector2 s) {
    size_ = s;
    MarkShapeDirty();
  }
  CapsuleDirection2D direction() const { return direction_; }
  void set_direction(CapsuleDirection2D d) {
    direction_ = d;
    MarkShapeDirty();
  }

 private:
  Vector2 size_{0.5f, 1};
  CapsuleDirection2D direction_ = CapsuleDirection2D::Vertical;
};

class PolygonCollider2D final : public Collider2D {
 public:
  std::string_view TypeName() const override { return "PolygonCollider2D"; }
  // points: x, y pairs.
  static void DeclareFields(FieldDeclaration<PolygonCollider2D>& d) {
    d.Inherit<Collider2D>().Value(
        "points",
        [](const PolygonCollider2D& c) {
          std::vector<float> out;
          for (Vector2 p : c.points()) out.insert(out.end(), {p.x, p.y});
          return out;
        },
        [](PolygonCollider2D& c, const std::vector<float>& xy) {
          std::vector<Vector2> points;
          for (size_t i = 0; i + 1 < xy.size(); i += 2) points.push_back({xy[i], xy[i + 1]});
          c.set_points(std::move(points));
        });
  }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }
  // A convex outline of 3 to 8 points in the object's space; other outlines use their hull.
  const std::vector<Vector2>& points() const { return points_; }
  void set_points(std::vector<Vector2> p) {
    points_ = std::move(p);
    MarkShapeDirty();
  }

 private:
  std::vector<Vector2> points_{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

enum class RigidbodyType2D { Dynamic = 0, Kinematic = 1, Static = 2 };
inline constexpr EnumNames kRigidbodyType2DNames{"RigidbodyType2D",
                                                 {{"Dynamic", RigidbodyType2D::Dynamic},
                                                  {"Kinematic", RigidbodyType2D::Kinematic},
                                                  {"Static", RigidbodyType2D::Static}}};
constexpr const EnumNames& EnumNamesOf(RigidbodyType2D) {
  return kRigidbodyType2DNames;
}

// The axes a 2D body may not move along, and its rotation; bits that combine.
enum class RigidbodyConstraints2D {
  None = 0,
  FreezePositionX = 1,
  FreezePositionY = 2,
  FreezeRotation = 4,
  FreezePosition = 3,
  FreezeAll = 7,
};
inline constexpr EnumNames kRigidbodyConstraints2DNames{
    "RigidbodyConstraints2D",
    {{"None", RigidbodyConstraints2D::None},
     {"FreezePositionX", RigidbodyConstraints2D::FreezePositionX},
     {"FreezePositionY", RigidbodyConstraints2D::FreezePositionY},
     {"FreezeRotation", RigidbodyConstraints2D::FreezeRotation},
     {"FreezePosition", RigidbodyConstraints2D::FreezePosition},
     {"FreezeAll", RigidbodyConstraints2D::FreezeAll}},
    true};
constexpr const EnumNames& EnumNamesOf(RigidbodyConstraints2D) {
  return kRigidbodyConstraints2DNames;
}

class Rigidbody2D final : public Behaviour {
 public:
  std::string_view TypeName() const override { return "Rigidbody2D"; }
  static void DeclareFields(FieldDeclaration<Rigidbody2D>& d) {
    d.Value("bodyType", &Rigidbody2D::bodyType, &Rigidbody2D::set_bodyType)
        .Value("mass", &Rigidbody2D::mass, &Rigidbody2D::set_mass)
        .Value("gravityScale", &Rigidbody2D::gravityScale, &Rigidbody2D::set_gravityScale)
        .Value("drag", &Rigidbody2D::drag, &Rigidbody2D::set_drag)
        .Value("angularDrag", &Rigidbody2D::angularDrag, &Rigidbody2D::set_angularDrag)
        .Value("velocity", &Rigidbody2D::velocity, &Rigidbody2D::set_velocity)
        .Value("angularVelocity", &Rigidbody2D::angularVelocity, &Rigidbody2D::set_angularVelocity)
        .Value("constraints", &Rigidbody2D::constraints, &Rigidbody2D::set_constraints)
        .Value("freezeRotation", &Rigidbody2D::freezeRotation, &Rigidbody2D::set_freezeRotation)
        .SharesStateWith("constraints");
  }
  std::unique_ptr<Component> Clone() const override { return CloneByCopy(*this); }

  RigidbodyType2D bodyType() const { return bodyType_; }
  void set_bodyType(RigidbodyType2D t);
  bool isKinematic() const { return bodyType_ == RigidbodyType2D::Kinematic; }
  void set_isKinematic(bool k) {
    set_bodyType(k ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
  }
  Vector2 velocity() const;
  void set_velocity(Vector2 v);
  float angularVelocity() const;
  void set_angularVelocity(float degreesPerSecond);
  float gravityScale() const { return gravityScale_; }
  void set_gravityScale(float g);
  float mass() const { return mass_; }
  void set_mass(float m);
  // How fast the body slows of itself, in each second a fraction of its speed (of its spin for
  // angularDrag) as the step's damping takes it; 0 keeps it, values below 0 count as 0.
  float drag() const { return drag_; }
  void set_drag(float d);
  float angularDrag() const { return angularDrag_; }
  void set_angularDrag(float d);
  // The body keeps its angle: contacts and forces turn it no more.
  bool freezeRotation() const { return freezeRotation_; }
  void set_freezeRotation(bool f);
  // Frozen axes (and the rotation, which freezeRotation also sets): the body keeps its x or y
  // whatever gravity, contacts or a velocity set on it do.
  RigidbodyConstraints2D constraints() const;
  void set_constraints(RigidbodyConstraints2D c);
  Vector2 position() const;
  // Moves the body to the point at the next step; a kinematic body ends exactly on it.
  void MovePosition(Vector2 position);
  void AddForce(Vector2 force);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Physics2DWorld;
  RigidbodyType2D bodyType_ = RigidbodyType2D::Dynamic;
  float gravityScale_ = 1;
  float mass_ = 1;
  float drag_ = 0;
  float angularDrag_ = 0.05f;
  bool freezeRotation_ = false;
  int frozenAxes_ = 0;  // RigidbodyConstraints2D's position bits
  Vector2 velocity_;    // kept while the body is not in a world
  float angularVelocity_ = 0;
  bool hasMoveTarget_ = false;
  Vector2 moveTarget_;
};

struct ContactPoint2D {
  Vector2 point;
  Vector2 normal;  // from the other collider towards this one's object, as received
};

// What one side of a 2D collision receives: the other object, its collider and body.
struct Collision2D {
  ObjectHandle gameObjectHandle, colliderHandle, otherColliderHandle, rigidbodyHandle;
  Vector2 relativeVelocity;
  std::vector<ContactPoint2D> contacts;

  GameObject* gameObject() const;
  Collider2D* collider() const;
  Collider2D* otherCollider() const;
  Rigidbody2D* rigidbody() const;
};

struct RaycastHit2D {
  ObjectHandle colliderHandle;
  Vector2 point;
  Vector2 normal;
  float distance = 0;
  float fraction = 0;
  Collider2D* collider() const;
  Transform* transform() const;
  explicit operator bool() const { return !colliderHandle.IsNull(); }
};

class Physics2D {
 public:
  static Vector2 gravity();
  static void set_gravity(Vector2 g);
  // The nearest hit along the ray within distance (layerMask: bit per object layer), or an
  // empty hit.
  static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = 1e30f,
                              int layerMask = -1);
  static std::vector<RaycastHit2D> RaycastAll(Vector2 origin, Vector2 direction,
                                              float distance = 1e30f, int layerMask = -1);
  // The first collider containing the point.
  static Collider2D* OverlapPoint(Vector2 point, int layerMask = -1);
  static std::vector<Collider2D*> OverlapPointAll(Vector2 point, int layerMask = -1);
};

}  // namespace engine

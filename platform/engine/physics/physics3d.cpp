/*
 * Runs a Bullet world on behalf of the engine's colliders and rigidbodies. Components register
 * when enabled and mark what changed; Sync turns those marks into Bullet objects before a step or
 * a ray cast looks at them. Step feeds move targets in, simulates, and writes the poses back to
 * the transforms, while DiffContacts compares touching pairs with its previous run and sends
 * enter, stay and exit messages. Solid colliders on a registered body become children of its
 * compound shape; triggers and bodiless colliders get an object of their own. User pointers and a
 * user index lead from Bullet objects back to components.
 */
#include "platform/engine/physics/physics3d.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/messages.h"
#include "platform/engine/core/time.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/physics/contact_pairs.h"

namespace engine {

namespace {

btVector3 B(Vector3 v) {
  return {v.x, v.y, v.z};
}
Vector3 V(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}

// The same key comes out for either order of arguments: ids 7 and 3 both give 3 in the high half
// and 7 in the low. Casting to 32 bits first keeps a negative id from spreading its sign into the
// other half.
uint64_t PairKey(const Collider* a, const Collider* b) {
  uint64_t x = static_cast<uint32_t>(a->GetInstanceID()),
           y = static_cast<uint32_t>(b->GetInstanceID());
  if (x > y) std::swap(x, y);
  return (x << 32) | y;
}

// Leaves the scale out, because a btTransform used as a pose holds rotation and origin; MakeShape
// works the scale into the shape instead.
btTransform PoseOf(const Transform* t) {
  const Quaternion q = t->rotation();
  return btTransform(btQuaternion(q.x, q.y, q.z, q.w), B(t->position()));
}

// Within float rounding: origins under 1e-6 apart and rotations whose quaternions (q and -q
// being the same turn) differ by under 1e-6, about 2e-6 radians. A tolerance on the dot product
// would have to sit within float's step below 1 and reads a turn of 0.03 degrees as none.
bool SamePose(const btTransform& a, const btTransform& b) {
  // Written as a negated less-than so that a NaN position counts as a different pose. The limit is
  // the square of 1e-6, since length2 is a squared length.
  if (!((a.getOrigin() - b.getOrigin()).length2() < 1e-12f)) return false;
  const btQuaternion p = a.getRotation(), q = b.getRotation();
  return std::min((p - q).length2(), (p + q).length2()) < 1e-12f;
}

// A shape in the object's frame, scaled by the transform, centred at the collider's center.
std::unique_ptr<btCollisionShape> MakeShape(const Collider* c, Vector3 s) {
  // A mirrored scale of -2 gives the same shape as 2, and an axis flattened to 0 keeps a tiny
  // extent so the shape does not degenerate.
  s = {std::max(std::fabs(s.x), 1e-4f), std::max(std::fabs(s.y), 1e-4f),
       std::max(std::fabs(s.z), 1e-4f)};
  // Bullet takes half extents: a size of 2 under a scale of 3 becomes 3.
  if (auto* box = dynamic_cast<const BoxCollider*>(c))
    return std::make_unique<btBoxShape>(B(Vector3::Scale(box->size(), s) * 0.5f));
  // A sphere cannot be stretched, so the largest axis decides: radius 0.5 under scale (1, 2, 3)
  // becomes 1.5.
  if (auto* sphere = dynamic_cast<const SphereCollider*>(c))
    return std::make_unique<btSphereShape>(sphere->radius() * std::max({s.x, s.y, s.z}));
  if (auto* cap = dynamic_cast<const CapsuleCollider*>(c)) {
    const int d = std::clamp(cap->direction(), 0, 2);
    const float along = d == 0 ? s.x : d == 1 ? s.y : s.z;
    // The capsule's own axis is entered as 0, so the radius follows the larger of the two axes
    // across it.
    const float r =
        cap->radius() * std::max({d == 0 ? 0 : s.x, d == 1 ? 0 : s.y, d == 2 ? 0 : s.z});
    // The collider's height includes both caps, while Bullet wants the distance between the cap
    // centres. Height 2 with radius 0.5 at scale 1 gives 1; a height below twice the radius gives
    // 0, which is a plain sphere.
    const float h = std::max(cap->height() * along - 2 * r, 0.0f);
    if (d == 0) return std::make_unique<btCapsuleShapeX>(r, h);
    if (d == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
    return std::make_unique<btCapsuleShape>(r, h);
  }
  // A collider type not handled above has no shape; BuildBody skips it and BuildStatic leaves its
  // entry without an object.
  return nullptr;
}

// Bits for Bullet's broadphase filter: two objects can meet when the group of each is in the mask
// of the other.
constexpr int kBodyGroup = 1, kStaticGroup = 2;

// Each shape made for a collider carries it, so a new contact can read both surfaces.
bool CombineContactMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) {
  // For a compound this is the child shape that was hit, not the compound, so the pointer names
  // the exact collider.
  const auto* a = static_cast<const Collider*>(w0->getCollisionShape()->getUserPointer());
  const auto* b = static_cast<const Collider*>(w1->getCollisionShape()->getUserPointer());
  // Without both colliders, the friction and restitution Bullet has already worked out for the
  // point stand.
  if (!a || !b) return false;
  cp.m_combinedFriction =
      CombineMaterial(a->friction(), a->frictionCombine(), b->friction(), b->frictionCombine());
  cp.m_combinedRestitution =
      CombineMaterial(a->bounciness(), a->bounceCombine(), b->bounciness(), b->bounceCombine());
  return true;
}

// Decides which rule wins when two surfaces ask for different ones: the higher rank is used by
// CombineMaterial.
int Rank(PhysicMaterialCombine c) {
  switch (c) {
    case PhysicMaterialCombine::Average:
      return 0;
    case PhysicMaterialCombine::Minimum:
      return 1;
    case PhysicMaterialCombine::Multiply:
      return 2;
    case PhysicMaterialCombine::Maximum:
      return 3;
  }
  // A value outside the enumeration ranks as Average, in line with the fallback at the end of
  // CombineMaterial.
  return 0;
}

// Reads three neighbouring bits as x, y and z and turns a set bit into factor 0 (frozen) and a
// clear one into 1 (free). With firstBit 1, a value of 4 has just bit 2 set and gives (1, 0, 1),
// holding y.
btVector3 Factors(RigidbodyConstraints c, int firstBit) {
  const int bits = static_cast<int>(c);
  return btVector3((bits >> firstBit) & 1 ? 0 : 1, (bits >> (firstBit + 1)) & 1 ? 0 : 1,
                   (bits >> (firstBit + 2)) & 1 ? 0 : 1);
}

// The solver keeps a frozen axis still only when it starts still: velocities given by scripts
// or scene data lose their frozen parts.
void MaskVelocity(btRigidBody& body) {
  body.setLinearVelocity(body.getLinearVelocity() * body.getLinearFactor());
  body.setAngularVelocity(body.getAngularVelocity() * body.getAngularFactor());
}

// Position bits start at 1 and rotation bits at 4. The factors must be set before MaskVelocity,
// which reads them back from the body.
void ApplyConstraints(btRigidBody& body, RigidbodyConstraints c) {
  body.setLinearFactor(Factors(c, 1));
  body.setAngularFactor(Factors(c, 4));
  MaskVelocity(body);
}

}  // namespace

// Uses the higher-ranked of the two rules, so swapping the surfaces gives the same result.
// Friction 0.4 with Average against 0.8 with Minimum gives 0.4, as Minimum outranks Average.
float CombineMaterial(float a, PhysicMaterialCombine ruleA, float b, PhysicMaterialCombine ruleB) {
  switch (Rank(ruleA) >= Rank(ruleB) ? ruleA : ruleB) {
    case PhysicMaterialCombine::Average:
      return (a + b) * 0.5f;
    case PhysicMaterialCombine::Minimum:
      return std::min(a, b);
    case PhysicMaterialCombine::Multiply:
      return a * b;
    case PhysicMaterialCombine::Maximum:
      return std::max(a, b);
  }
  return (a + b) * 0.5f;
}

// Owns the Bullet world and the maps from components to Bullet objects. Adding a component just
// records it and sets dirty marks, so many changes between two steps are built together at the
// next Sync. Removing one takes its own Bullet object out of the world at once.
class Physics3DWorld final : public EngineSubsystem {
 public:
  explicit Physics3DWorld(Engine& engine)
      : engine_(&engine),
        dispatcher_(&config_),
        world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    world_.setGravity(btVector3(0, -9.81f, 0));
    // This is a Bullet global shared by the whole process. The function keeps no state, so setting
    // it again for another world changes nothing.
    gContactAddedCallback = CombineContactMaterials;
    hooks_[0] = engine.AddHook(FramePhase::Physics, [this] { Step(Time::fixedDeltaTime()); });
    hooks_[1] = engine.AddHook(FramePhase::Collisions, [this] { DiffContacts(); });
  }
  ~Physics3DWorld() override {
    // The hooks captured this object, so they go before its parts are torn down.
    engine_->RemoveHook(hooks_[0]);
    engine_->RemoveHook(hooks_[1]);
    // Bullet keeps raw pointers to its objects, so each is taken out of the world while it still
    // exists.
    for (auto& [rb, e] : bodies_) DropBody(*e);
    for (auto& [c, e] : statics_) DropStatic(e);
  }
  static Physics3DWorld* Current() {
    Engine* e = Engine::Current();
    return e ? &e->Subsystem<Physics3DWorld>() : nullptr;
  }
  // May be null even with an engine running. Callers then change just the component's own fields,
  // which are read when a body is built later.
  static Physics3DWorld* Existing() {
    Engine* e = Engine::Current();
    return e ? e->FindSubsystem<Physics3DWorld>() : nullptr;
  }

  // Every enabled collider is registered; where it simulates is decided at each sync.
  void Add(Collider* c) {
    // Registering a collider twice keeps its first entry and its place in the build order.
    colliders_.try_emplace(c);
    dirty_ = true;
  }
  void Remove(Collider* c) {
    colliders_.erase(c);
    if (auto it = statics_.find(c); it != statics_.end()) {
      DropStatic(it->second);
      statics_.erase(it);
    }
    // A shape inside a body's compound is not taken out here; the body is marked and the next Sync
    // rebuilds it from the remaining colliders.
    for (auto& [rb, e] : bodies_)
      if (std::find(e->children.begin(), e->children.end(), c) != e->children.end())
        rb->dirty_ = true;
    dirty_ = true;
  }
  // A body's settings changed: the next sync rebuilds it.
  void NoteDirty() { dirty_ = true; }
  // Creates the entry without a Bullet body. Until the next Sync builds one, BodyOf returns null
  // and the component answers from its stored values.
  void AddBody(Rigidbody* rb) {
    auto [it, inserted] = bodies_.try_emplace(rb);
    if (inserted) it->second = std::make_unique<BodyEntry>();
    rb->dirty_ = true;
    dirty_ = true;
  }
  void RemoveBody(Rigidbody* rb) {
    auto it = bodies_.find(rb);
    if (it == bodies_.end()) return;
    // The simulated velocity is saved in the component before the body goes, so a dynamic body
    // that is disabled and enabled again carries on with it.
    if (it->second->body) rb->velocity_ = V(it->second->body->getLinearVelocity());
    DropBody(*it->second);
    bodies_.erase(it);
    dirty_ = true;
  }
  btRigidBody* BodyOf(const Rigidbody* rb) {
    // The map is keyed by non-const pointers; the cast serves the look-up and the component is not
    // changed.
    const auto* e = bodies_.get(const_cast<Rigidbody*>(rb));
    return e ? (*e)->body.get() : nullptr;
  }

  void Sync();
  void Step(float dt);
  void DiffContacts();
  std::vector<PhysicsRaycastHit> RaycastAll(Vector3 origin, Vector3 dir, float dist, int mask);
  btDiscreteDynamicsWorld& world() { return world_; }

 private:
  // A body's user pointer is its entry (entries stay put in the map), so a contact finds the
  // body's component and colliders without a look-up.
  struct BodyEntry {
    Rigidbody* rb = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    // A btCompoundShape points at its children without owning them, so they are kept alive here.
    // When the body has no solid collider, this holds a small sphere instead.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    // The collider at index i is child i of the compound. ColliderAt relies on this to turn a
    // child index into a collider.
    std::vector<Collider*> children;
    // The pose last agreed between body and transform. A transform that differs from it was moved
    // by something other than the simulation.
    btTransform written;
    // The velocity before the solver ran. Collision messages report this one, because the impact
    // has already changed the body's current velocity.
    btVector3 preVelocity{0, 0, 0};
  };
  // A collider simulated on its own: a static shape, or a trigger that rides on its object's
  // body (so it never pushes anything).
  struct StaticEntry {
    // The body whose object the trigger rides on, or null for a collider without a registered
    // body.
    Rigidbody* owner = nullptr;
    std::unique_ptr<btCollisionObject> object;
    // The inner shape is the collider's own; the outer one is a compound that exists when the
    // collider's center is off the origin, and it points at the inner one.
    std::unique_ptr<btCollisionShape> shape, inner;
    // The scale the shape was built with; Sync rebuilds when the transform's scale no longer
    // equals it.
    Vector3 scale;
  };
  struct Side : ReceiverSide<CollisionReceiver> {
    Collider* collider = nullptr;
  };
  struct Pair {
    Side sides[2];
    // Handles rather than pointers, since a pair can outlast its objects: an exit may be due after
    // one of them was destroyed.
    ObjectHandle a, b, objA, objB, rbA, rbB;
    bool trigger = false;
    bool record = false;  // this step's points and velocities were taken
    uint64_t stamp = 0;   // the last step that found the pair touching
    Vector3 velA, velB;
    std::vector<ContactPoint> points;  // normal from B towards A
  };

  void DropBody(BodyEntry& e) {
    // The order matters: the body leaves the world before it is freed, and it goes before the
    // compound it points at, which in turn goes before its child shapes.
    if (e.body) world_.removeRigidBody(e.body.get());
    e.body.reset();
    e.compound.reset();
    e.shapes.clear();
    e.children.clear();
  }
  void DropStatic(StaticEntry& e) {
    if (e.object) world_.removeCollisionObject(e.object.get());
    e = StaticEntry{};
  }
  void BuildBody(Rigidbody* rb, BodyEntry& e);
  void BuildStatic(Collider* c, StaticEntry& e, Rigidbody* owner);
  Rigidbody* BodyAt(const btCollisionObject* o, const Collider* c) const;
  Collider* ColliderAt(const btCollisionObject* o, int child) const;
  // Records the pair of two touching shapes for this step (null when no message is due), with
  // its event; its points are added by the caller when a record is wanted.
  Pair* Touch(const btCollisionObject* o0, int child0, const btCollisionObject* o1, int child1);
  void Dispatch(Pair& p, int kind);
  // One side's receivers (null when its object is gone or has none).
  Side* Receivers(Pair& p, int side);

  Engine* engine_;
  // The world is built from the four members above it and uses them until it is destroyed, so they
  // must stay declared before it.
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  int hooks_[2] = {0, 0};
  // Starts true, and the marks below start at the highest value, so the first Sync does a full
  // pass.
  bool dirty_ = true;
  // What the last sync saw: components made or destroyed, shape marks, transform moves.
  uint64_t syncedComponents_ = ~uint64_t{0}, syncedShapes_ = ~uint64_t{0},
           syncedMoves_ = ~uint64_t{0};
  size_t ridingShapes_ = 0;  // triggers simulated apart, on a body's object
  // In the order they came, so the simulation is built in the same order at every run: the
  // same scene moves the same way.
  DenseMap<Collider*, bool> colliders_;
  // Entries stay put (bodies point at theirs).
  DenseMap<Rigidbody*, std::unique_ptr<BodyEntry>> bodies_;
  std::unordered_map<Collider*, StaticEntry> statics_;
  DenseMap<uint64_t, Pair> pairs_;
  struct Event {
    size_t index;  // into pairs_, which nothing changes until the exits are erased
    int kind;      // 0 enter, 1 stay, 2 exit
  };
  std::vector<Event> events_;
  // Keys rather than indices, because erasing one pair may move others to a new place.
  std::vector<uint64_t> ended_;
  // Counts the runs of DiffContacts; comparing it with a pair's stamp tells whether the pair is
  // new, continuing or over.
  uint64_t stamp_ = 0;
};

// Throws the old body away and builds a new one from the component's current settings and the
// solid colliders on its object.
void Physics3DWorld::BuildBody(Rigidbody* rb, BodyEntry& e) {
  DropBody(e);
  e.compound = std::make_unique<btCompoundShape>();
  const Vector3 scale = rb->transform()->lossyScale();
  for (Collider* c : rb->gameObject()->GetComponents<Collider>()) {
    // Triggers are left out, as BuildStatic gives them an object of their own.
    if (!c->isActiveAndEnabled() || c->isTrigger()) continue;
    auto shape = MakeShape(c, scale);
    if (!shape) continue;
    shape->setUserPointer(c);
    btTransform local;
    local.setIdentity();
    // The center is scaled like the shape: an offset of 0.5 under a scale of 2 sits 1 unit away.
    local.setOrigin(B(Vector3::Scale(c->center(), scale)));
    // Adding the child and pushing the collider must stay paired, or the child indices would name
    // the wrong colliders.
    e.compound->addChildShape(local, shape.get());
    e.shapes.push_back(std::move(shape));
    e.children.push_back(c);
    c->ClearShapeDirty();
  }
  // A body with only triggers still falls and moves; it just meets nothing itself.
  const bool solid = e.compound->getNumChildShapes() > 0;
  // Bullet needs some shape and a usable inertia, so a body without solid colliders gets a tiny
  // sphere.
  if (!solid) e.shapes.push_back(std::make_unique<btSphereShape>(0.01f));
  // Bullet treats mass 0 as immovable, which is right for a kinematic body; the lower limit keeps
  // a dynamic body with mass 0 from becoming one.
  const float mass = rb->isKinematic_ ? 0.0f : std::max(rb->mass_, 1e-4f);
  btVector3 inertia(0, 0, 0);
  if (mass > 0 && e.compound->getNumChildShapes() > 0)
    e.compound->calculateLocalInertia(mass, inertia);
  if (!solid) e.shapes.back()->calculateLocalInertia(mass, inertia);
  // No motion state is given, because Sync and Step exchange the poses themselves.
  btRigidBody::btRigidBodyConstructionInfo info(
      mass, nullptr, solid ? e.compound.get() : e.shapes.back().get(), inertia);
  info.m_startWorldTransform = PoseOf(rb->transform());
  e.body = std::make_unique<btRigidBody>(info);
  e.rb = rb;
  e.body->setUserPointer(&e);
  // A non-zero index says that the user pointer is a BodyEntry; on a standalone object, index 0
  // says it is a Collider.
  e.body->setUserIndex(1);
  int flags = e.body->getCollisionFlags();
  if (rb->isKinematic_) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (!solid) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  // Bullet calls the contact-added callback just for contacts where an object has this flag, so
  // without it the colliders' combine rules would have no effect.
  e.body->setCollisionFlags(flags | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  // A sleeping body would not respond to velocities and forces given by scripts until something
  // woke it.
  e.body->setActivationState(DISABLE_DEACTIVATION);
  world_.addRigidBody(e.body.get(), solid ? kBodyGroup : 0, solid ? -1 : 0);
  // This must follow addRigidBody, which gives the body the world's gravity. The flag also keeps
  // later changes to the world's gravity away from it.
  if (!rb->useGravity_) {
    e.body->setFlags(e.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    e.body->setGravity(btVector3(0, 0, 0));
  }
  if (!rb->isKinematic_) e.body->setLinearVelocity(B(rb->velocity_));
  // Comes after the velocity is set, so that its frozen parts are removed too.
  ApplyConstraints(*e.body, rb->constraints_);
  e.written = e.body->getWorldTransform();
  rb->dirty_ = false;
}

// Builds the separate object for a collider that is not part of a body's compound, and records the
// owner and scale that Sync later checks.
void Physics3DWorld::BuildStatic(Collider* c, StaticEntry& e, Rigidbody* owner) {
  DropStatic(e);
  e.owner = owner;
  e.scale = c->transform()->lossyScale();
  e.inner = MakeShape(c, e.scale);
  // The entry stays without an object, so Sync skips its pose and tries to build it again at the
  // next structural pass.
  if (!e.inner) return;
  e.inner->setUserPointer(c);
  // The object's transform is the game object's pose, so an offset center needs a compound to hold
  // the shift; otherwise the plain shape is used directly.
  if (!(c->center() == Vector3{})) {
    auto compound = std::make_unique<btCompoundShape>();
    btTransform local;
    local.setIdentity();
    local.setOrigin(B(Vector3::Scale(c->center(), e.scale)));
    compound->addChildShape(local, e.inner.get());
    e.shape = std::move(compound);
  }
  e.object = std::make_unique<btCollisionObject>();
  e.object->setCollisionShape(e.shape ? e.shape.get() : e.inner.get());
  e.object->setWorldTransform(PoseOf(c->transform()));
  e.object->setUserPointer(c);
  // Bullet starts this index at -1, which BodyAt and ColliderAt would take for a body, so the 0
  // has to be set.
  e.object->setUserIndex(0);
  e.object->setCollisionFlags(e.object->getCollisionFlags() |
                              btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  if (c->isTrigger())
    e.object->setCollisionFlags(e.object->getCollisionFlags() |
                                btCollisionObject::CF_NO_CONTACT_RESPONSE);
  // A trigger on a body joins the bodies' group so that it can meet static shapes as well. Shapes
  // with no body leave out their own group, as Touch drops pairs in which neither side has a body.
  if (owner)
    world_.addCollisionObject(e.object.get(), kBodyGroup, -1);
  else
    world_.addCollisionObject(e.object.get(), kStaticGroup, ~kStaticGroup);
  c->ClearShapeDirty();
}

void Physics3DWorld::Sync() {
  // Which shapes simulate where changes only with a collider, body or component coming or going
  // or a shape mark; without one, only moved transforms need a look, and without a move nothing.
  const bool structure = dirty_ || GameObject::componentChanges() != syncedComponents_ ||
                         Collider::shapeChanges() != syncedShapes_;
  if (!structure && Transform::changeCount() == syncedMoves_) return;
  // Static shapes first, then bodies, each in the order they came.
  for (auto& [c, unused] : colliders_) {
    if (!structure) break;
    Rigidbody* rb = c->GetComponent<Rigidbody>();
    // A disabled Rigidbody is not in the map, so its object's colliders are simulated as standing
    // still.
    Rigidbody* owner = rb && bodies_.count(rb) ? rb : nullptr;
    auto it = statics_.find(c);
    if (owner && !c->isTrigger()) {
      // The collider now belongs to the body's compound; a separate object left from before would
      // make it count twice.
      if (it != statics_.end()) {
        DropStatic(it->second);
        statics_.erase(it);
      }
      continue;
    }
    StaticEntry& e = statics_[c];
    if (!e.object || e.owner != owner || c->shapeDirty() ||
        !(c->transform()->lossyScale() == e.scale))
      BuildStatic(c, e, owner);
    if (!e.object) continue;
    const btTransform pose = PoseOf(c->transform());
    if (!SamePose(pose, e.object->getWorldTransform())) e.object->setWorldTransform(pose);
  }
  for (auto& [rb, owned] : bodies_) {
    BodyEntry& e = *owned;
    bool rebuild = rb->dirty_ || !e.body;
    if (structure)
      for (Collider* c : rb->gameObject()->GetComponents<Collider>())
        if (c->isActiveAndEnabled() && !c->isTrigger() &&
            (c->shapeDirty() ||
             std::find(e.children.begin(), e.children.end(), c) == e.children.end()))
          rebuild = true;
    if (rebuild) BuildBody(rb, e);
    const btTransform pose = PoseOf(rb->transform());
    // Only a transform moved from outside repositions the body. Otherwise Bullet keeps its own
    // pose, free of the rounding from a trip through the transform.
    if (!SamePose(pose, e.written)) {
      e.body->setWorldTransform(pose);
      // Bullet derives a kinematic body's velocity from the gap between these two transforms, so
      // setting both makes the change a jump without speed.
      e.body->setInterpolationWorldTransform(pose);
      e.written = pose;
    }
  }
  // Does the work of the first loop when nothing structural changed: it looks at scale and pose of
  // the objects that exist.
  for (auto& [c, e] : statics_) {
    if (structure || !e.object) continue;
    // The owner is passed by value, so it survives BuildStatic clearing the entry first.
    if (!(c->transform()->lossyScale() == e.scale)) BuildStatic(c, e, e.owner);
    if (!e.object) continue;
    const btTransform pose = PoseOf(c->transform());
    if (!SamePose(pose, e.object->getWorldTransform())) e.object->setWorldTransform(pose);
  }
  if (structure) {
    ridingShapes_ = 0;
    for (auto& [c, e] : statics_) ridingShapes_ += e.owner != nullptr;
  }
  dirty_ = false;
  syncedComponents_ = GameObject::componentChanges();
  syncedShapes_ = Collider::shapeChanges();
  syncedMoves_ = Transform::changeCount();
}

void Physics3DWorld::Step(float dt) {
  APPHOST_PROFILE_SCOPE("Physics3D.Step");
  Sync();
  // Also stops a NaN. With no time to simulate, move targets stay pending and the divisions by dt
  // below are not reached.
  if (!(dt > 0)) return;
  for (auto& [rb, owned] : bodies_) {
    BodyEntry& e = *owned;
    e.preVelocity = e.body->getLinearVelocity();
    if (!rb->hasMoveTarget_) continue;
    rb->hasMoveTarget_ = false;
    btTransform t = e.body->getWorldTransform();
    if (rb->isKinematic_) {
      // The pose is set directly, so the speed for collision messages is worked out by hand: 0.1
      // units in a step of 0.02 seconds is 5 units per second.
      e.preVelocity = (B(rb->moveTarget_) - t.getOrigin()) / dt;
      t.setOrigin(B(rb->moveTarget_));
      e.body->setWorldTransform(t);
      e.body->setInterpolationWorldTransform(t);
    } else {
      // A dynamic body gets the velocity that would reach the target in this step, so obstacles
      // can still stop it on the way.
      e.body->setLinearVelocity((B(rb->moveTarget_) - t.getOrigin()) / dt);
      MaskVelocity(*e.body);
      e.preVelocity = e.body->getLinearVelocity();
    }
  }
  // With 0 substeps Bullet advances once by exactly dt, instead of saving up time for steps of its
  // own fixed length.
  world_.stepSimulation(dt, 0);
  // When the poses written here are the only moves since the sync, no written object has
  // children and no shape rides on a body, the next sync has nothing to look at.
  bool onlyOurs = Transform::changeCount() == syncedMoves_ && ridingShapes_ == 0;
  for (auto& [rb, owned] : bodies_) {
    BodyEntry& e = *owned;
    const btTransform& t = e.body->getWorldTransform();
    Transform* tr = rb->transform();
    // A body at rest leaves its transform alone, so the change count stays put and the next Sync
    // can return early.
    if (!SamePose(t, PoseOf(tr))) {
      const btQuaternion q = t.getRotation();
      tr->SetPositionAndRotation(V(t.getOrigin()), Quaternion(q.x(), q.y(), q.z(), q.w()));
      // Children move along with the transform and may carry colliders, which the next Sync then
      // has to look at.
      onlyOurs = onlyOurs && tr->childCount() == 0;
    }
    // Read back from the transform rather than taken from Bullet, so rounding in the transform is
    // not mistaken for an outside move.
    e.written = PoseOf(tr);
  }
  if (onlyOurs) syncedMoves_ = Transform::changeCount();
}

// A body answers from its entry; a separate object answers with the owner of its trigger, or null
// when it has none.
Rigidbody* Physics3DWorld::BodyAt(const btCollisionObject* o, const Collider* c) const {
  if (o->getUserIndex()) return static_cast<const BodyEntry*>(o->getUserPointer())->rb;
  auto it = statics_.find(const_cast<Collider*>(c));
  return it == statics_.end() ? nullptr : it->second.owner;
}

Collider* Physics3DWorld::ColliderAt(const btCollisionObject* o, int child) const {
  if (o->getUserIndex() == 0) return static_cast<Collider*>(o->getUserPointer());
  const auto& ch = static_cast<const BodyEntry*>(o->getUserPointer())->children;
  if (ch.empty()) return nullptr;
  // An index outside the list, such as Bullet's -1 for no child, is pulled to the nearest valid
  // one.
  return ch[static_cast<size_t>(std::clamp(child, 0, static_cast<int>(ch.size()) - 1))];
}

// Touch stamps the pairs that are touching now and queues enters and stays; pairs left with an
// older stamp become exits. Messages go out after the collecting is finished, so callbacks cannot
// disturb the walk over Bullet's manifolds.
void Physics3DWorld::DiffContacts() {
  APPHOST_PROFILE_SCOPE("Physics3D.Contacts");
  ++stamp_;
  events_.clear();
  ended_.clear();
  const int n = dispatcher_.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    // A manifold's points mostly share their pair: the last one found is tried first.
    int last0 = -1, last1 = -1;
    Pair* p = nullptr;
    for (int k = 0; k < m->getNumContacts(); ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      // A positive distance is a gap: Bullet also keeps points for shapes that are merely close.
      if (pt.getDistance() > 1e-3f) continue;
      if (!p || pt.m_index0 != last0 || pt.m_index1 != last1) {
        p = Touch(o0, pt.m_index0, o1, pt.m_index1);
        last0 = pt.m_index0;
        last1 = pt.m_index1;
        if (!p) continue;
      }
      if (p->record) p->points.push_back({V(pt.getPositionWorldOnB()), V(pt.m_normalWorldOnB)});
    }
  }
  for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
    if (it->second.stamp == stamp_) continue;
    events_.push_back({static_cast<size_t>(it - pairs_.begin()), 2});
    ended_.push_back(it->first);
  }
  // Callbacks may add and remove colliders but never touch the pairs; ended pairs leave after.
  for (const Event& ev : events_) Dispatch(pairs_.at(ev.index).second, ev.kind);
  // Waits until the messages are out, since the events hold indices into this map and the exit
  // message still needs its pair.
  for (uint64_t key : ended_) pairs_.erase(key);
}

Physics3DWorld::Pair* Physics3DWorld::Touch(const btCollisionObject* o0, int child0,
                                            const btCollisionObject* o1, int child1) {
  Collider* a = ColliderAt(o0, child0);
  Collider* b = ColliderAt(o1, child1);
  if (!a || !b || a->gameObject() == b->gameObject()) return nullptr;
  Rigidbody* ra = BodyAt(o0, a);
  Rigidbody* rbb = BodyAt(o1, b);
  const bool trigger = a->isTrigger() || b->isTrigger();
  if (!ra && !rbb) return nullptr;
  // Two solid shapes report when a dynamic body takes part; for a trigger, a kinematic body is
  // enough.
  if (!trigger && !((ra && !ra->isKinematic_) || (rbb && !rbb->isKinematic_))) return nullptr;
  auto [it, inserted] = pairs_.try_emplace(PairKey(a, b));
  Pair& p = it->second;
  if (p.stamp == stamp_) return &p;  // met already this step, through another manifold
  if (inserted) {
    p.a = a->handle();
    p.b = b->handle();
    p.objA = a->gameObject()->handle();
    p.objB = b->gameObject()->handle();
    p.rbA = ra ? ra->handle() : ObjectHandle{};
    p.rbB = rbb ? rbb->handle() : ObjectHandle{};
    p.trigger = trigger;
  }
  // A pair stamped in the run just before continues: stamp 7 in run 8 gives 1, a stay. A newly
  // inserted pair gives 0, an enter.
  const int kind = inserted || p.stamp + 1 != stamp_ ? 0 : 1;
  p.stamp = stamp_;
  // Points and velocities only for a record some receiver will get, at this event or the exit.
  p.record = false;
  if (!trigger) {
    for (int side = 0; side < 2 && !p.record; ++side)
      if (const Side* me = Receivers(p, side)) p.record = (me->wants & (1u << kind | 4u)) != 0;
  }
  if (p.record) {
    p.points.clear();
    // Riding shapes are triggers, so a body here is the one the object simulates with.
    p.velA = o0->getUserIndex()
                 ? V(static_cast<const BodyEntry*>(o0->getUserPointer())->preVelocity)
                 : Vector3{};
    p.velB = o1->getUserIndex()
                 ? V(static_cast<const BodyEntry*>(o1->getUserPointer())->preVelocity)
                 : Vector3{};
  }
  events_.push_back({static_cast<size_t>(it - pairs_.begin()), kind});
  return &p;
}

Physics3DWorld::Side* Physics3DWorld::Receivers(Pair& p, int side) {
  Side& me = p.sides[side];
  // Looked up from the handle while the side has no object yet; Dispatch checks the pointer
  // against the handle before using it.
  if (!me.object) me.collider = Object::ResolveAs<Collider>(side == 0 ? p.a : p.b);
  const bool live = me.Refresh(side == 0 ? p.objA : p.objB,
                               [](const CollisionReceiver& r) { return r.CollisionsWanted(); });
  return live ? &me : nullptr;
}

// Tells both sides of a pair about one event, each from its own point of view: the other object's
// handles, its own velocity minus the other's, and normals turned towards itself.
void Physics3DWorld::Dispatch(Pair& p, int kind) {
  for (int side = 0; side < 2; ++side) {
    Side* found = Receivers(p, side);
    if (!found) continue;
    Side& me = *found;
    const ObjectHandle other = side == 0 ? p.b : p.a;
    Collision col;
    if (!p.trigger) {
      // Bits 1, 2 and 4 stand for enter, stay and exit. Trigger pairs skip this test and carry no
      // Collision.
      if (!(me.wants & 1u << kind)) continue;
      col.gameObjectHandle = side == 0 ? p.objB : p.objA;
      col.colliderHandle = other;
      col.rigidbodyHandle = side == 0 ? p.rbB : p.rbA;
      col.relativeVelocity = side == 0 ? p.velA - p.velB : p.velB - p.velA;
      for (const ContactPoint& cp : p.points)
        col.contacts.push_back({cp.point, side == 0 ? cp.normal : -cp.normal});
    }
    // Receivers may add or destroy components (never touching this list); each is checked
    // before its call.
    for (size_t i = 0; i < me.receivers.size(); ++i) {
      const Side::Receiver rec = me.receivers[i];
      // An earlier callback in this loop may have destroyed the component, in which case it is
      // passed over.
      if (Object::Resolve(rec.handle) != rec.component) continue;
      CollisionReceiver& r = *rec.receiver;
      ProfileContext context(rec.component);
      if (p.trigger) {
        const Side& them = p.sides[1 - side];
        // The stored pointer is used while its handle still resolves to it. If the collider has
        // been destroyed, the receiver can be handed null.
        Collider* o = them.collider && Object::Resolve(other) == them.collider
                          ? them.collider
                          : Object::ResolveAs<Collider>(other);
        if (kind == 0)
          r.OnTriggerEnter(o);
        else if (kind == 1)
          r.OnTriggerStay(o);
        else
          r.OnTriggerExit(o);
      } else {
        if (kind == 0)
          r.OnCollisionEnter(col);
        else if (kind == 1)
          r.OnCollisionStay(col);
        else
          r.OnCollisionExit(col);
      }
    }
  }
}

std::vector<PhysicsRaycastHit> Physics3DWorld::RaycastAll(Vector3 origin, Vector3 dir, float dist,
                                                          int mask) {
  std::vector<PhysicsRaycastHit> hits;
  const float len = dir.magnitude();
  // A zero direction has no length to divide by, so it hits nothing.
  if (len <= 0) return hits;
  // Brings in changes made since the last step. The bounding boxes are then refreshed too, because
  // the ray finds its candidates through them.
  Sync();
  world_.updateAabbs();
  const Vector3 d = dir / len;
  // An infinite distance would give an end point that is not finite, so the length is capped.
  const float reach = std::min(dist, 1e6f);
  struct Cb : btCollisionWorld::RayResultCallback {
    Physics3DWorld* self;
    std::vector<PhysicsRaycastHit>* out;
    int mask;
    float reach;
    btVector3 from, to;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
      // For a compound, Bullet puts the child index in this field; without shape info there is a
      // single shape and 0 will do.
      const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
      Collider* c = self->ColliderAt(r.m_collisionObject, child);
      // Layer 5 passes when the mask contains 32. Returning the fraction unchanged rejects the hit
      // without shortening the ray.
      if (!c || !((mask >> (c->gameObject()->layer() & 31)) & 1)) return m_closestHitFraction;
      PhysicsRaycastHit h;
      h.colliderHandle = c->handle();
      h.point = V(from.lerp(to, r.m_hitFraction));
      // A normal given in the object's frame is turned into world space by the object's rotation.
      h.normal = V(normalInWorld
                       ? r.m_hitNormalLocal
                       : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal);
      // The fraction runs from 0 to 1 along the ray: 0.25 of a reach of 40 is a distance of 10.
      h.distance = r.m_hitFraction * reach;
      out->push_back(h);
      // The fraction keeps its starting value, so the ray stays at full length and farther hits
      // are reported as well.
      return m_closestHitFraction;
    }
  } cb;
  cb.self = this;
  cb.out = &hits;
  cb.mask = mask;
  cb.reach = reach;
  cb.from = B(origin);
  cb.to = B(origin + d * reach);
  world_.rayTest(cb.from, cb.to, cb);
  // Bullet reports hits in the order it visits objects, not by distance, and Raycast takes the
  // first entry as the nearest.
  std::sort(hits.begin(), hits.end(), [](const PhysicsRaycastHit& a, const PhysicsRaycastHit& b) {
    return a.distance < b.distance;
  });
  return hits;
}

// ---- components ----------------------------------------------------------------------------

void Collider::OnEnable() {
  if (auto* w = Physics3DWorld::Current()) w->Add(this);
}
void Collider::OnDisable() {
  if (auto* w = Physics3DWorld::Existing()) w->Remove(this);
}
// Counts a Rigidbody on the same object, and just while it is active and enabled.
Rigidbody* Collider::attachedRigidbody() const {
  Rigidbody* rb = GetComponent<Rigidbody>();
  return rb && rb->isActiveAndEnabled() ? rb : nullptr;
}
void Rigidbody::OnEnable() {
  if (auto* w = Physics3DWorld::Current()) w->AddBody(this);
}
void Rigidbody::OnDisable() {
  if (auto* w = Physics3DWorld::Existing()) w->RemoveBody(this);
}
// Both marks are needed: the one on the component picks the body to rebuild, and the world's gets
// Sync past its early return. The change reaches the simulation at the next Sync.
void Rigidbody::set_isKinematic(bool k) {
  isKinematic_ = k;
  dirty_ = true;
  if (auto* w = Physics3DWorld::Existing()) w->NoteDirty();
}
void Rigidbody::set_useGravity(bool g) {
  useGravity_ = g;
  dirty_ = true;
  if (auto* w = Physics3DWorld::Existing()) w->NoteDirty();
}
void Rigidbody::set_mass(float m) {
  mass_ = m;
  dirty_ = true;
  if (auto* w = Physics3DWorld::Existing()) w->NoteDirty();
}
Vector3 Rigidbody::velocity() const {
  auto* w = Physics3DWorld::Existing();
  btRigidBody* b = w ? w->BodyOf(this) : nullptr;
  // The simulated body knows the current value; the stored one serves while no body is built.
  return b ? V(b->getLinearVelocity()) : velocity_;
}
void Rigidbody::set_velocity(Vector3 v) {
  // Stored as well, so a body built later starts with it.
  velocity_ = v;
  auto* w = Physics3DWorld::Existing();
  if (btRigidBody* b = w ? w->BodyOf(this) : nullptr) {
    b->setLinearVelocity(B(v));
    MaskVelocity(*b);
  }
}
void Rigidbody::set_constraints(RigidbodyConstraints c) {
  // Drops bits outside FreezeAll. A live body takes the new factors at once, without a rebuild.
  constraints_ = static_cast<RigidbodyConstraints>(
      static_cast<int>(c) & static_cast<int>(RigidbodyConstraints::FreezeAll));
  auto* w = Physics3DWorld::Existing();
  if (btRigidBody* b = w ? w->BodyOf(this) : nullptr) ApplyConstraints(*b, constraints_);
}
bool Rigidbody::freezeRotation() const {
  const int rotation = static_cast<int>(RigidbodyConstraints::FreezeRotation);
  // True when all the rotation bits are set; freezing a single axis is not enough.
  return (static_cast<int>(constraints_) & rotation) == rotation;
}
void Rigidbody::set_freezeRotation(bool freeze) {
  const int rotation = static_cast<int>(RigidbodyConstraints::FreezeRotation);
  const int bits = static_cast<int>(constraints_);
  // Changes the rotation bits and leaves the position bits as they were.
  set_constraints(static_cast<RigidbodyConstraints>(freeze ? bits | rotation : bits & ~rotation));
}
Vector3 Rigidbody::position() const {
  return transform()->position();
}
// Only notes the target. The next Step with a positive dt uses it and clears it, and a second call
// before then replaces the first.
void Rigidbody::MovePosition(Vector3 p) {
  hasMoveTarget_ = true;
  moveTarget_ = p;
}
void Rigidbody::AddForce(Vector3 f) {
  auto* w = Physics3DWorld::Existing();
  // Bullet clears applied forces after a step, so a lasting push needs a call per step. Without a
  // built body the force is dropped.
  if (btRigidBody* b = w ? w->BodyOf(this) : nullptr) b->applyCentralForce(B(f));
}

GameObject* Collision::gameObject() const {
  // Resolved at each call, so the result can be null once the object has been destroyed.
  return Object::ResolveAs<GameObject>(gameObjectHandle);
}
Collider* Collision::collider() const {
  return Object::ResolveAs<Collider>(colliderHandle);
}
Rigidbody* Collision::rigidbody() const {
  return Object::ResolveAs<Rigidbody>(rigidbodyHandle);
}
Transform* Collision::transform() const {
  GameObject* g = gameObject();
  return g ? g->transform() : nullptr;
}
Collider* PhysicsRaycastHit::collider() const {
  return Object::ResolveAs<Collider>(colliderHandle);
}
Transform* PhysicsRaycastHit::transform() const {
  Collider* c = collider();
  return c ? c->transform() : nullptr;
}
Rigidbody* PhysicsRaycastHit::rigidbody() const {
  Collider* c = collider();
  return c ? c->attachedRigidbody() : nullptr;
}

Vector3 Physics::gravity() {
  auto* w = Physics3DWorld::Current();
  // Without an engine, this answers with the same default that the world is created with.
  return w ? V(w->world().getGravity()) : Vector3{0, -9.81f, 0};
}
void Physics::set_gravity(Vector3 g) {
  // Bullet hands the new value on to the bodies it simulates, except those that switched world
  // gravity off.
  if (auto* w = Physics3DWorld::Current()) w->world().setGravity(B(g));
}
std::vector<PhysicsRaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction,
                                                   float maxDistance, int layerMask) {
  auto* w = Physics3DWorld::Current();
  return w ? w->RaycastAll(origin, direction, maxDistance, layerMask)
           : std::vector<PhysicsRaycastHit>{};
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, PhysicsRaycastHit* hit, float maxDistance,
                      int layerMask) {
  std::vector<PhysicsRaycastHit> all = RaycastAll(origin, direction, maxDistance, layerMask);
  // On a miss, hit is left as the caller set it. On success it gets the nearest entry, as the list
  // is sorted by distance.
  if (all.empty()) return false;
  if (hit) *hit = all.front();
  return true;
}

}  // namespace engine

// The engine's 2D world: Box2D bodies and fixtures for the enabled colliders and bodies, the
// sync between transforms and bodies around each step, and the contact diff after it.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/core/engine.h"
#include "platform/engine/core/messages.h"
#include "platform/engine/physics/contact_pairs.h"
#include "platform/engine/physics/physics2d.h"

namespace engine {

// What a fixture points back to: the collider and its id, read on every contact without
// touching the collider itself.
struct Collider2DInfo {
  Collider2D* collider = nullptr;
  uint32_t id = 0;
};

class Physics2DWorld final : public EngineSubsystem {
 public:
  explicit Physics2DWorld(Engine& engine);
  ~Physics2DWorld() override;
  // The running engine's world (made on first use); null without an engine.
  static Physics2DWorld* Current();

  void Add(Collider2D* c);
  void Remove(Collider2D* c);
  void AddBody(Rigidbody2D* rb);
  void RemoveBody(Rigidbody2D* rb);
  b2Body* BodyOf(const Rigidbody2D* rb) const;
  // Brings fixtures and bodies in line with their components and transforms (queries call it
  // too, so they see where objects are now).
  void Sync();
  void Step(float dt);
  void DiffContacts();
  b2Fixture* FixtureOf(const Collider2D* c) const;

  b2World& world() { return world_; }
  size_t contactCount() const { return pairs_.size(); }
  // A collider's shape or kind changed, or a collider or body came or went: Sync must look.
  void NoteSyncNeeded() { syncNeeded_ = true; }
  // Something the solver must see changed outside it (a body set, moved or woken).
  void NoteChange() { changed_ = true; }
  // The last fixed step found the world at rest and untouched, and skipped the solver (tests).
  bool lastStepSkipped() const { return quiet_; }

 private:
  // The transform as last seen, so unchanged transforms cost a comparison per step.
  struct Seen {
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    bool Matches(const Transform* t) const;
    void Take(const Transform* t);
  };
  // A transform kept by pointer and checked against its handle: swapping an object's transform
  // for a RectTransform destroys the old one.
  struct TransformRef {
    Transform* transform = nullptr;
    ObjectHandle handle;
    Transform* Get(const Component* owner);
  };
  using ColliderInfo = Collider2DInfo;
  struct ColliderEntry {
    std::unique_ptr<ColliderInfo> info;  // stable while the collider is registered
    TransformRef transform;
    b2Body* body = nullptr;
    bool ownBody = false;  // a static body made for a collider without a Rigidbody2D
    b2Fixture* fixture = nullptr;
    Rigidbody2D* rb = nullptr;
    Seen seen;
    bool trigger = false;
  };
  struct BodyEntry {
    TransformRef transform;
    b2Body* body = nullptr;
    Seen seen;
    b2Vec2 preVelocity;
  };
  struct Side : ReceiverSide<CollisionReceiver2D> {
    Collider2D* collider = nullptr;
  };
  struct Pair {
    Side sides[2];
    ObjectHandle a, b;        // colliders
    ObjectHandle objA, objB;  // their objects
    ObjectHandle rbA, rbB;
    bool trigger = false;
    uint64_t stamp = 0;  // the last step that found the pair touching
    Vector2 velA, velB;
    std::vector<ContactPoint2D> points;  // normal from A towards B
  };

  void Rebuild(Collider2D* c, ColliderEntry& e);
  // Records a touching pair for this step; new pairs are filled in. Returns its index in pairs_.
  size_t Touch(Collider2D* a, Collider2D* b, uint64_t key, bool trigger, bool* isNew);
  void DropFixture(ColliderEntry& e);
  // Box2D leaves sleeping bodies asleep when a static shape moves or appears beside them, so
  // their contacts would neither begin nor end: wakes what the shape touched and touches now.
  void WakeAround(const ColliderEntry& e);
  void Dispatch(Pair& p, int kind);  // 0 enter, 1 stay, 2 exit
  // One side's receivers, looked up again when its object's components changed; null when the
  // object is gone or has none.
  Side* Receivers(Pair& p, int side);
  // Whether a receiver on either side wants the collision record of either event.
  bool WantsRecord(Pair& p, int kind, int orKind);
  // The stays of a diff that found nothing changed: every pair stays.
  void DispatchStays();
  void BuildStayCalls();

  Engine* engine_;
  b2World world_;
  int hooks_[2] = {0, 0};
  DenseMap<Collider2D*, ColliderEntry> colliders_;
  DenseMap<Rigidbody2D*, BodyEntry> bodies_;
  DenseMap<uint64_t, Pair> pairs_;
  // The stay messages of a world at rest, in pair order, made once from the pairs' receivers and
  // kept while no object gains, loses or releases a component: a stay of a world at rest is then
  // one call per receiver, with no look-ups. Collision stays carry a fresh record each time and
  // go through Dispatch (receiver null).
  struct StayCall {
    CollisionReceiver2D* receiver;
    Component* component;
    ObjectHandle componentHandle;
    Collider2D* other;
    ObjectHandle otherHandle;
    uint32_t pair;
    CollisionReceiver2D::StayReads reads;
  };
  std::vector<StayCall> stayCalls_;
  std::vector<b2Contact*> contactScratch_;
  struct Event {
    size_t index;  // into pairs_, which nothing changes until the exits are erased
    int kind;
  };
  std::vector<Event> events_;
  std::vector<uint64_t> ended_;
  bool stayCallsReady_ = false;
  uint64_t stayComponents_ = 0, stayReleases_ = 0;  // the counters the calls were made under
  uint64_t stamp_ = 0;
  int nonDynamicBodies_ = 0;  // kinematic and static-type bodies: triggers need overlap tests
  bool syncNeeded_ = true;
  uint64_t syncedMoves_ = ~uint64_t{0};  // Transform::changeCount() at the last full sync
  bool changed_ = true;                  // since the last solver step
  int awake_ = 0;                        // bodies awake after the last solver step
  bool quiet_ = false;                   // the current fixed step skipped the solver
};

}  // namespace engine

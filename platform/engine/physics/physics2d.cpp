#include "platform/engine/physics/physics2d.h"

#include "platform/engine/core/serialized_fields.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/game_object.h"
#include "platform/engine/core/messages.h"
#include "platform/engine/core/time.h"
#include "platform/engine/core/transform.h"
#include "platform/engine/physics/physics2d_private.h"

namespace engine {

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

b2Vec2 V(Vector2 v) {
  return {v.x, v.y};
}
Vector2 V(b2Vec2 v) {
  return {v.x, v.y};
}

using FixtureInfo = Collider2DInfo;

const FixtureInfo& InfoOf(b2Fixture* f) {
  return *reinterpret_cast<const FixtureInfo*>(f->GetUserData().pointer);
}
Collider2D* ColliderOf(b2Fixture* f) {
  return InfoOf(f).collider;
}

uint64_t PairKey(uint32_t a, uint32_t b) {
  uint64_t x = a, y = b;
  if (x > y) std::swap(x, y);
  return (x << 32) | y;
}
uint64_t PairKey(const Collider2D* a, const Collider2D* b) {
  return PairKey(static_cast<uint32_t>(a->GetInstanceID()),
                 static_cast<uint32_t>(b->GetInstanceID()));
}

bool LayerIn(const Component* c, int mask) {
  return (mask >> (c->gameObject()->layer() & 31)) & 1;
}

// Builds the Box2D shape of a collider, scaled by its transform, in its body's frame (the
// collider sits at its body's origin: same object).
// Box2D asserts (ending the process) on a position, angle or shape that is not finite, which a
// transform can reach (an infinite scale, a NaN from inf * 0 down the hierarchy). What reaches the
// world is held to finite values: NaN as `nan`, the rest clamped into [-limit, limit].
float Held(float v, float limit, float nan) {
  if (std::isnan(v)) return nan;
  return std::clamp(v, -limit, limit);
}
// Far outside any level, still far inside the float range so extents added to it stay finite.
constexpr float kFar = 1e18f;
constexpr float kLargestScale = 1e6f;

std::unique_ptr<b2Shape> MakeShape(const Collider2D* c, Vector3 scale) {
  const float sx = std::max(std::fabs(Held(scale.x, kLargestScale, 1)), 1e-4f),
              sy = std::max(std::fabs(Held(scale.y, kLargestScale, 1)), 1e-4f);
  const Vector2 o = Vector2::Scale(
      {Held(c->offset().x, kLargestScale, 0), Held(c->offset().y, kLargestScale, 0)}, {sx, sy});
  // Extents as the shape is given, held the same way.
  auto extent = [](float v) { return Held(v, kLargestScale, 1); };
  if (auto* box = dynamic_cast<const BoxCollider2D*>(c)) {
    auto s = std::make_unique<b2PolygonShape>();
    s->SetAsBox(std::max(extent(box->size().x) * sx * 0.5f, 1e-3f),
                std::max(extent(box->size().y) * sy * 0.5f, 1e-3f), V(o), 0);
    return s;
  }
  if (auto* circle = dynamic_cast<const CircleCollider2D*>(c)) {
    auto s = std::make_unique<b2CircleShape>();
    s->m_radius = std::max(extent(circle->radius()) * std::max(sx, sy), 1e-3f);
    s->m_p = V(o);
    return s;
  }
  if (auto* cap = dynamic_cast<const CapsuleCollider2D*>(c)) {
    // A capsule as a polygon hull of its two end circles (8 points): Box2D has no capsule shape.
    const float w = extent(cap->size().x) * sx, h = extent(cap->size().y) * sy;
    const bool vertical = cap->direction() == CapsuleDirection2D::Vertical;
    const float r = std::max((vertical ? w : h) * 0.5f, 1e-3f);
    const float half = std::max((vertical ? h : w) * 0.5f - r, 0.0f);
    b2Vec2 pts[8];
    for (int i = 0; i < 8; ++i) {
      const float a = (i < 4 ? 0.0f : 3.14159265f) + (i % 4) * 3.14159265f / 3.0f;
      const float along = i < 4 ? half : -half;
      const float cx = std::cos(a) * r, cy = std::sin(a) * r;
      pts[i] = vertical ? b2Vec2(o.x + cx, o.y + along + cy) : b2Vec2(o.x + along + cy, o.y - cx);
    }
    auto s = std::make_unique<b2PolygonShape>();
    s->Set(pts, 8);
    return s;
  }
  if (auto* poly = dynamic_cast<const PolygonCollider2D*>(c)) {
    std::vector<b2Vec2> pts;
    for (Vector2 p : poly->points())
      pts.push_back({extent(p.x) * sx + o.x, extent(p.y) * sy + o.y});
    if (pts.size() > b2_maxPolygonVertices) pts.resize(b2_maxPolygonVertices);
    auto s = std::make_unique<b2PolygonShape>();
    if (pts.size() < 3 || !(s->Set(pts.data(), static_cast<int>(pts.size())), true)) return nullptr;
    return s;
  }
  return nullptr;
}

struct Pose {
  b2Vec2 p;
  float angle;
};

// A rotation about Z alone, as a 2D body's object has, turns into the body's angle and back
// without Euler angles.
bool IsAboutZ(const Quaternion& q) {
  return std::fabs(q.x) < 1e-6f && std::fabs(q.y) < 1e-6f;
}

// An object whose place is not a number takes part far away from everything.
Pose PoseOf(const Transform* t) {
  const Vector3 pos = t->position();
  const Quaternion q = t->rotation();
  const float angle = IsAboutZ(q) ? 2 * std::atan2(q.z, q.w) : t->eulerAngles().z * kDegToRad;
  return {{Held(pos.x, kFar, kFar), Held(pos.y, kFar, kFar)}, Held(angle, 1e6f, 0)};
}

// Writes the body's angle to the transform when it turned. The body keeps the sine and cosine of
// its angle; the quaternion's half angle comes from them by the half-angle identities, taking the
// root on the side away from zero.
void TakeAngle(Transform* t, const b2Body* body) {
  const Quaternion q = t->rotation();
  if (!IsAboutZ(q)) {
    const float angle = body->GetAngle();
    Vector3 euler = t->eulerAngles();
    if (std::fabs(angle - euler.z * kDegToRad) <= 1e-6f) return;
    euler.z = angle / kDegToRad;
    t->set_eulerAngles(euler);
    return;
  }
  const b2Rot& r = body->GetTransform().q;
  Quaternion turned;
  if (r.c > 0) {
    turned.w = std::sqrt((1 + r.c) / 2);
    turned.z = r.s / (2 * turned.w);
  } else {
    turned.z = std::copysign(std::sqrt((1 - r.c) / 2), r.s);
    turned.w = r.s / (2 * turned.z);
  }
  // q and -q are the same rotation.
  const float same = std::fabs(turned.z - q.z) + std::fabs(turned.w - q.w);
  const float opposite = std::fabs(turned.z + q.z) + std::fabs(turned.w + q.w);
  if (std::min(same, opposite) > 1e-7f) t->set_rotation(turned);
}

bool Differs(b2Vec2 a, b2Vec2 b) {
  return std::fabs(a.x - b.x) > 1e-6f || std::fabs(a.y - b.y) > 1e-6f;
}

b2BodyType B2Type(RigidbodyType2D t) {
  switch (t) {
    case RigidbodyType2D::Kinematic:
      return b2_kinematicBody;
    case RigidbodyType2D::Static:
      return b2_staticBody;
    default:
      return b2_dynamicBody;
  }
}

}  // namespace

// ---- world ---------------------------------------------------------------------------------

Physics2DWorld::Physics2DWorld(Engine& engine) : engine_(&engine), world_(b2Vec2(0, -9.81f)) {
  hooks_[0] = engine.AddHook(FramePhase::Physics, [this] { Step(Time::fixedDeltaTime()); });
  hooks_[1] = engine.AddHook(FramePhase::Collisions, [this] { DiffContacts(); });
}

Physics2DWorld::~Physics2DWorld() {
  engine_->RemoveHook(hooks_[0]);
  engine_->RemoveHook(hooks_[1]);
}

Physics2DWorld* Physics2DWorld::Current() {
  Engine* e = Engine::Current();
  return e ? &e->Subsystem<Physics2DWorld>() : nullptr;
}

void Physics2DWorld::Add(Collider2D* c) {
  auto [it, inserted] = colliders_.try_emplace(c);
  if (inserted) {
    it->second.info =
        std::make_unique<ColliderInfo>(ColliderInfo{c, static_cast<uint32_t>(c->GetInstanceID())});
  }
  syncNeeded_ = true;
}

void Physics2DWorld::Remove(Collider2D* c) {
  auto it = colliders_.find(c);
  if (it == colliders_.end()) return;
  DropFixture(it->second);
  colliders_.erase(it);
}

void Physics2DWorld::DropFixture(ColliderEntry& e) {
  changed_ = true;
  syncNeeded_ = true;
  if (e.fixture && e.body) e.body->DestroyFixture(e.fixture);
  if (e.ownBody && e.body) world_.DestroyBody(e.body);
  std::unique_ptr<ColliderInfo> info = std::move(e.info);
  e = ColliderEntry{};
  e.info = std::move(info);
}

void Physics2DWorld::AddBody(Rigidbody2D* rb) {
  if (bodies_.count(rb)) return;
  b2BodyDef def;
  const Pose pose = PoseOf(rb->transform());
  def.type = B2Type(rb->bodyType_);
  def.position = pose.p;
  def.angle = pose.angle;
  def.gravityScale = rb->gravityScale_;
  def.linearDamping = rb->drag_;
  def.angularDamping = rb->angularDrag_;
  def.fixedRotation = rb->freezeRotation_;
  def.linearVelocity = V(rb->velocity_);
  def.angularVelocity = rb->angularVelocity_ * kDegToRad;
  def.userData.pointer = reinterpret_cast<uintptr_t>(rb);
  BodyEntry entry;
  entry.body = world_.CreateBody(&def);
  changed_ = true;
  syncNeeded_ = true;
  entry.seen.Take(rb->transform());
  bodies_[rb] = entry;
  // Colliders of the object move onto the body at the next sync.
  for (Collider2D* c : rb->gameObject()->GetComponents<Collider2D>())
    if (auto it = colliders_.find(c); it != colliders_.end()) DropFixture(it->second);
}

void Physics2DWorld::RemoveBody(Rigidbody2D* rb) {
  auto it = bodies_.find(rb);
  if (it == bodies_.end()) return;
  rb->velocity_ = V(it->second.body->GetLinearVelocity());
  for (Collider2D* c : rb->gameObject()->GetComponents<Collider2D>()) {
    auto ce = colliders_.find(c);
    if (ce == colliders_.end() || ce->second.body != it->second.body) continue;
    ce->second.fixture = nullptr;  // destroyed with the body
    ce->second.body = nullptr;
    ce->second.rb = nullptr;
  }
  world_.DestroyBody(it->second.body);
  bodies_.erase(it);
  changed_ = true;
  syncNeeded_ = true;
}

b2Body* Physics2DWorld::BodyOf(const Rigidbody2D* rb) const {
  const BodyEntry* e = bodies_.get(const_cast<Rigidbody2D*>(rb));
  return e ? e->body : nullptr;
}

b2Fixture* Physics2DWorld::FixtureOf(const Collider2D* c) const {
  const ColliderEntry* e = colliders_.get(const_cast<Collider2D*>(c));
  return e ? e->fixture : nullptr;
}

void Physics2DWorld::Rebuild(Collider2D* c, ColliderEntry& e) {
  DropFixture(e);  // marks the world changed
  Rigidbody2D* rb = c->GetComponent<Rigidbody2D>();
  b2Body* body = rb ? BodyOf(rb) : nullptr;
  if (!body) {
    rb = nullptr;
    b2BodyDef def;
    const Pose pose = PoseOf(c->transform());
    def.position = pose.p;
    def.angle = pose.angle;
    body = world_.CreateBody(&def);
    e.ownBody = true;
  }
  e.body = body;
  e.rb = rb;
  e.seen.Take(c->transform());
  e.trigger = c->isTrigger();
  std::unique_ptr<b2Shape> shape = MakeShape(c, c->transform()->lossyScale());
  if (!shape) return;
  b2FixtureDef fd;
  fd.shape = shape.get();
  fd.isSensor = c->isTrigger();
  fd.density = 1;
  fd.friction = c->friction();
  fd.restitution = c->bounciness();
  fd.userData.pointer = reinterpret_cast<uintptr_t>(e.info.get());
  e.fixture = body->CreateFixture(&fd);
  if (e.ownBody)
    WakeAround(e);
  else
    body->SetAwake(true);
  if (rb) body->ResetMassData();
  if (rb && rb->mass_ > 0 && body->GetType() == b2_dynamicBody) {
    b2MassData md;
    body->GetMassData(&md);
    if (md.mass > 0) {
      const float k = rb->mass_ / md.mass;
      md.I *= k;
      md.mass = rb->mass_;
      body->SetMassData(&md);
    }
  }
  c->ClearShapeDirty();
}

void Physics2DWorld::WakeAround(const ColliderEntry& e) {
  for (b2ContactEdge* edge = e.body->GetContactList(); edge; edge = edge->next)
    edge->other->SetAwake(true);
  if (!e.fixture) return;
  struct Wake : b2QueryCallback {
    bool ReportFixture(b2Fixture* f) override {
      f->GetBody()->SetAwake(true);
      return true;
    }
  } wake;
  world_.QueryAABB(&wake, e.fixture->GetAABB(0));
}

bool Physics2DWorld::Seen::Matches(const Transform* t) const {
  const Quaternion q = t->rotation();
  return t->position() == position && q.x == rotation.x && q.y == rotation.y && q.z == rotation.z &&
         q.w == rotation.w && t->lossyScale() == scale;
}

void Physics2DWorld::Seen::Take(const Transform* t) {
  position = t->position();
  rotation = t->rotation();
  scale = t->lossyScale();
}

Transform* Physics2DWorld::TransformRef::Get(const Component* owner) {
  if (transform && Object::Resolve(handle) == transform) return transform;
  transform = owner->transform();
  handle = transform->handle();
  return transform;
}

void Physics2DWorld::Sync() {
  // Nothing added, reshaped or moved since the last look: every body is where it was.
  const uint64_t moves = Transform::changeCount();
  if (!syncNeeded_ && moves == syncedMoves_) return;
  syncNeeded_ = false;
  syncedMoves_ = moves;
  for (auto& [c, e] : colliders_) {
    // A body added to or taken from the object drops the fixture, so it is rebuilt here.
    if (!e.body || c->shapeDirty() || e.trigger != c->isTrigger()) {
      Rebuild(c, e);
      continue;
    }
    Transform* t = e.transform.Get(c);
    if (e.seen.Matches(t)) continue;
    if (!(t->lossyScale() == e.seen.scale)) {
      Rebuild(c, e);
      continue;
    }
    e.seen.Take(t);
    if (e.ownBody) {
      const Pose pose = PoseOf(t);
      e.body->SetTransform(pose.p, pose.angle);
      WakeAround(e);
      changed_ = true;
    }
  }
  for (auto& [rb, e] : bodies_) {
    Transform* t = e.transform.Get(rb);
    if (e.seen.Matches(t)) continue;
    const Pose pose = PoseOf(t);
    e.body->SetTransform(pose.p, pose.angle);
    e.body->SetAwake(true);
    e.seen.Take(t);
    changed_ = true;
  }
  // Rebuilds above may have marked the sync again; what they did is done.
  syncNeeded_ = false;
}

void Physics2DWorld::Step(float dt) {
  APPHOST_PROFILE_SCOPE("Physics2D.Step");
  quiet_ = false;
  Sync();
  if (!(dt > 0)) return;
  // With every body asleep and nothing set, moved, added or removed since the last step, the
  // solver would only walk the contacts and bodies and change nothing: the contact set stands.
  if (!changed_ && awake_ == 0) {
    quiet_ = true;
    return;
  }
  struct Move {
    Rigidbody2D* rb;
    b2Vec2 velocity, target;
  };
  std::vector<Move> restore;
  struct Pin {
    b2Body* body;
    int axes;
    b2Vec2 at;
  };
  std::vector<Pin> pins;
  for (auto& [rb, e] : bodies_) {
    // Box2D has no frozen axes: a frozen coordinate starts the step still and is put back after.
    if (rb->frozenAxes_ != 0 && e.body->GetType() != b2_staticBody) {
      b2Vec2 v = e.body->GetLinearVelocity();
      if (rb->frozenAxes_ & 1) v.x = 0;
      if (rb->frozenAxes_ & 2) v.y = 0;
      e.body->SetLinearVelocity(v);
      pins.push_back({e.body, rb->frozenAxes_, e.body->GetPosition()});
    }
    e.preVelocity = e.body->GetLinearVelocity();
    // Box2D still turns a body of fixed rotation by an angular velocity it was given.
    if (rb->freezeRotation_ && e.body->GetAngularVelocity() != 0) e.body->SetAngularVelocity(0);
    if (rb->hasMoveTarget_) {
      restore.push_back({rb, e.body->GetLinearVelocity(), V(rb->moveTarget_)});
      const b2Vec2 d = V(rb->moveTarget_) - e.body->GetPosition();
      e.body->SetLinearVelocity(b2Vec2(d.x / dt, d.y / dt));
      e.body->SetAwake(true);
      e.preVelocity = e.body->GetLinearVelocity();
      rb->hasMoveTarget_ = false;
    }
  }
  world_.Step(dt, 8, 3);
  for (const Move& m : restore) {
    auto it = bodies_.find(m.rb);
    if (it == bodies_.end() || !m.rb->isKinematic()) continue;
    // The solver caps a step's travel; a moved kinematic body ends exactly where it was sent.
    b2Body* body = it->second.body;
    body->SetLinearVelocity(m.velocity);
    if (Differs(body->GetPosition(), m.target)) body->SetTransform(m.target, body->GetAngle());
  }
  for (const Pin& pin : pins) {
    b2Vec2 p = pin.body->GetPosition(), v = pin.body->GetLinearVelocity();
    if (pin.axes & 1) p.x = pin.at.x, v.x = 0;
    if (pin.axes & 2) p.y = pin.at.y, v.y = 0;
    if (Differs(p, pin.body->GetPosition())) pin.body->SetTransform(p, pin.body->GetAngle());
    pin.body->SetLinearVelocity(v);
  }
  changed_ = false;
  awake_ = 0;
  // When the poses written here are the only moves since the sync and no written object has
  // children, the next sync has nothing to look at: the bodies already are where they are.
  bool onlyOurs = Transform::changeCount() == syncedMoves_;
  for (auto& [rb, e] : bodies_) {
    if (e.body->GetType() == b2_staticBody || !e.body->IsAwake()) continue;
    ++awake_;
    Transform* t = e.transform.Get(rb);
    const b2Vec2 p = e.body->GetPosition();
    const Vector3 before = t->position();
    if (Differs(p, {before.x, before.y})) t->set_position({p.x, p.y, before.z});
    TakeAngle(t, e.body);
    e.seen.Take(t);
    onlyOurs = onlyOurs && t->childCount() == 0;
  }
  if (onlyOurs) syncedMoves_ = Transform::changeCount();
}

size_t Physics2DWorld::Touch(Collider2D* a, Collider2D* b, uint64_t key, bool trigger,
                             bool* isNew) {
  auto [it, inserted] = pairs_.try_emplace(key);
  Pair& p = it->second;
  *isNew = inserted || p.stamp + 1 != stamp_;
  if (inserted) {
    // The rest of a pair stays as found on its first step; collisions refresh their points.
    p.a = a->handle();
    p.b = b->handle();
    p.objA = a->gameObject()->handle();
    p.objB = b->gameObject()->handle();
    auto* ra = reinterpret_cast<Rigidbody2D*>(FixtureOf(a)->GetBody()->GetUserData().pointer);
    auto* rb = reinterpret_cast<Rigidbody2D*>(FixtureOf(b)->GetBody()->GetUserData().pointer);
    p.rbA = ra ? ra->handle() : ObjectHandle{};
    p.rbB = rb ? rb->handle() : ObjectHandle{};
    p.trigger = trigger;
    auto vel = [this](Rigidbody2D* r) {
      auto e = r ? bodies_.find(r) : bodies_.end();
      return e == bodies_.end() ? Vector2{} : V(e->second.preVelocity);
    };
    p.velA = vel(ra);
    p.velB = vel(rb);
  }
  p.stamp = stamp_;
  return static_cast<size_t>(it - pairs_.begin());
}

void Physics2DWorld::DiffContacts() {
  APPHOST_PROFILE_SCOPE("Physics2D.Contacts");
  if (quiet_ && !changed_ && !syncNeeded_) {
    // The solver was skipped and nothing changed since the last diff: every pair it kept still
    // touches, with the same points. The stamp stays too, so the pairs need no visit.
    DispatchStays();
    return;
  }
  ++stamp_;
  stayCallsReady_ = false;
  std::vector<Event>& events = events_;
  events.clear();
  bool isNew = false;
  // Oldest contact first (Box2D lists the newest first), so pairs keep the order they began in.
  contactScratch_.clear();
  for (b2Contact* c = world_.GetContactList(); c; c = c->GetNext())
    if (c->IsTouching() && c->IsEnabled()) contactScratch_.push_back(c);
  for (auto it = contactScratch_.rbegin(); it != contactScratch_.rend(); ++it) {
    b2Contact* c = *it;
    b2Fixture* fa = c->GetFixtureA();
    b2Fixture* fb = c->GetFixtureB();
    const FixtureInfo& ia = InfoOf(fa);
    const FixtureInfo& ib = InfoOf(fb);
    const bool trigger = fa->IsSensor() || fb->IsSensor();
    const size_t index = Touch(ia.collider, ib.collider, PairKey(ia.id, ib.id), trigger, &isNew);
    Pair& p = pairs_.at(index).second;
    // Contact points only for a record some receiver will get, at this event or at the exit.
    if (!trigger && WantsRecord(p, isNew ? 0 : 1, 2)) {
      p.points.clear();
      b2WorldManifold wm;
      c->GetWorldManifold(&wm);
      for (int i = 0; i < c->GetManifold()->pointCount; ++i)
        p.points.push_back({V(wm.points[i]), V(wm.normal)});
    }
    events.push_back({index, isNew ? 0 : 1});
  }
  // Box2D pairs shapes only when one body is dynamic; a trigger on a kinematic or static body
  // meets the other non-dynamic shapes through overlap tests.
  nonDynamicBodies_ = 0;
  for (auto& [rb, e] : bodies_) nonDynamicBodies_ += e.body->GetType() != b2_dynamicBody;
  if (nonDynamicBodies_ > 0) {
    for (auto& [c, e] : colliders_) {
      if (!e.trigger || !e.fixture || e.body->GetType() == b2_dynamicBody) continue;
      struct Query : b2QueryCallback {
        Physics2DWorld* self;
        Collider2D* trigger;
        const ColliderEntry* entry;
        std::vector<Collider2D*> hits;
        bool ReportFixture(b2Fixture* f) override {
          Collider2D* other = ColliderOf(f);
          if (other == trigger || f->GetBody()->GetType() == b2_dynamicBody) return true;
          if (!entry->rb && !f->GetBody()->GetUserData().pointer)
            return true;  // a body on one side
          if (b2TestOverlap(entry->fixture->GetShape(), 0, f->GetShape(), 0,
                            entry->body->GetTransform(), f->GetBody()->GetTransform()))
            hits.push_back(other);
          return true;
        }
      } q;
      q.self = this;
      q.trigger = c;
      q.entry = &e;
      world_.QueryAABB(&q, e.fixture->GetAABB(0));
      for (Collider2D* other : q.hits) {
        // Two such triggers find each other twice.
        const uint64_t key = PairKey(c, other);
        if (auto seen = pairs_.find(key); seen != pairs_.end() && seen->second.stamp == stamp_)
          continue;
        events.push_back({Touch(c, other, key, true, &isNew), isNew ? 0 : 1});
      }
    }
  }
  std::vector<uint64_t>& ended = ended_;
  ended.clear();
  for (auto it = pairs_.begin(); it != pairs_.end(); ++it) {
    if (it->second.stamp == stamp_) continue;
    events.push_back({static_cast<size_t>(it - pairs_.begin()), 2});
    ended.push_back(it->first);
  }
  // Callbacks may add and remove colliders but never touch the pairs; ended pairs leave after.
  for (const Event& ev : events) Dispatch(pairs_.at(ev.index).second, ev.kind);
  for (uint64_t key : ended) pairs_.erase(key);
}

void Physics2DWorld::DispatchStays() {
  // Callbacks may add and remove colliders but never touch the pairs.
  const uint64_t components = GameObject::componentChanges(), releases = Object::releaseCount();
  if (!stayCallsReady_ || stayComponents_ != components || stayReleases_ != releases) {
    for (size_t i = 0; i < pairs_.size(); ++i) Dispatch(pairs_.at(i).second, 1);
    // The receivers found above are current when no callback changed the objects meanwhile.
    if (GameObject::componentChanges() == components && Object::releaseCount() == releases)
      BuildStayCalls();
    return;
  }
  const size_t n = stayCalls_.size();
  for (size_t i = 0; i < n; ++i) {
    // What a stay reads first (the script function's record) lies all over the heap: fetched a
    // few calls ahead (see CollisionReceiver2D::StayReadsAhead).
    if (i + 4 < n) {
      const StayCall& ahead = stayCalls_[i + 4];
      __builtin_prefetch(ahead.reads.first);
      __builtin_prefetch(ahead.reads.second);
    }
    const StayCall& call = stayCalls_[i];
    ProfileContext context(call.component);
    if (call.receiver)
      call.receiver->OnTriggerStay2D(call.other);
    else
      Dispatch(pairs_.at(call.pair).second, 1);
    if (GameObject::componentChanges() == components && Object::releaseCount() == releases)
      continue;
    // A callback changed the objects: the rest of this pair's calls with their checks, then the
    // other pairs one by one, as a diff does.
    stayCallsReady_ = false;
    const uint32_t pair = call.pair;
    for (++i; i < n && stayCalls_[i].pair == pair; ++i) {
      const StayCall& c = stayCalls_[i];
      if (Object::Resolve(c.componentHandle) == c.component &&
          Object::Resolve(c.otherHandle) == c.other) {
        c.receiver->OnTriggerStay2D(c.other);
      }
    }
    for (size_t k = pair + 1; k < pairs_.size(); ++k) Dispatch(pairs_.at(k).second, 1);
    return;
  }
}

void Physics2DWorld::BuildStayCalls() {
  stayCalls_.clear();
  for (size_t i = 0; i < pairs_.size(); ++i) {
    Pair& p = pairs_.at(i).second;
    const auto index = static_cast<uint32_t>(i);
    if (!p.trigger) {
      stayCalls_.push_back({nullptr, nullptr, {}, nullptr, {}, index, {}});
      continue;
    }
    for (int side = 0; side < 2; ++side) {
      const Side& me = p.sides[side];
      if (!me.object || Object::Resolve(side == 0 ? p.objA : p.objB) != me.object) continue;
      if (me.version != me.object->componentVersion()) continue;  // no receivers looked up
      const ObjectHandle otherHandle = side == 0 ? p.b : p.a;
      auto* other = Object::ResolveAs<Collider2D>(otherHandle);
      if (!other) continue;
      for (const Side::Receiver& rec : me.receivers)
        if (Object::Resolve(rec.handle) == rec.component)
          stayCalls_.push_back({rec.receiver, rec.component, rec.handle, other, otherHandle, index,
                                rec.receiver->StayReadsAhead()});
    }
  }
  stayCallsReady_ = true;
  stayComponents_ = GameObject::componentChanges();
  stayReleases_ = Object::releaseCount();
}

Physics2DWorld::Side* Physics2DWorld::Receivers(Pair& p, int side) {
  Side& me = p.sides[side];
  if (!me.object) me.collider = Object::ResolveAs<Collider2D>(side == 0 ? p.a : p.b);
  const bool live = me.Refresh(side == 0 ? p.objA : p.objB,
                               [](const CollisionReceiver2D& r) { return r.Collisions2DWanted(); });
  return live ? &me : nullptr;
}

bool Physics2DWorld::WantsRecord(Pair& p, int kind, int orKind) {
  const unsigned bits = 1u << kind | 1u << orKind;
  for (int side = 0; side < 2; ++side)
    if (const Side* me = Receivers(p, side); me && (me->wants & bits)) return true;
  return false;
}

void Physics2DWorld::Dispatch(Pair& p, int kind) {
  for (int side = 0; side < 2; ++side) {
    Side* found = Receivers(p, side);
    if (!found) continue;
    Side& me = *found;
    const Side& them = p.sides[1 - side];
    const ObjectHandle otherHandle = side == 0 ? p.b : p.a;
    Collider2D* other = them.collider;
    if (!other || Object::Resolve(otherHandle) != other)
      other = Object::ResolveAs<Collider2D>(otherHandle);
    // A collider destroyed by an earlier callback of this diff no longer stays; its exit follows.
    if (kind == 1 && !other) continue;
    Collision2D col;
    if (!p.trigger) {
      if (!(me.wants & 1u << kind)) continue;
      col.gameObjectHandle = side == 0 ? p.objB : p.objA;
      col.colliderHandle = otherHandle;
      col.otherColliderHandle = side == 0 ? p.a : p.b;
      col.rigidbodyHandle = side == 0 ? p.rbB : p.rbA;
      col.relativeVelocity = side == 0 ? p.velA - p.velB : p.velB - p.velA;
      for (const ContactPoint2D& cp : p.points)
        col.contacts.push_back({cp.point, side == 0 ? cp.normal * -1.0f : cp.normal});
    }
    // Receivers may add or destroy components (never touching this list); each is checked
    // before its call.
    for (size_t i = 0; i < me.receivers.size(); ++i) {
      const Side::Receiver rec = me.receivers[i];
      if (Object::Resolve(rec.handle) != rec.component) continue;
      CollisionReceiver2D* r = rec.receiver;
      ProfileContext context(rec.component);
      if (p.trigger) {
        if (kind == 0)
          r->OnTriggerEnter2D(other);
        else if (kind == 1)
          r->OnTriggerStay2D(other);
        else
          r->OnTriggerExit2D(other);
      } else {
        if (kind == 0)
          r->OnCollisionEnter2D(col);
        else if (kind == 1)
          r->OnCollisionStay2D(col);
        else
          r->OnCollisionExit2D(col);
      }
    }
  }
}

// ---- components ----------------------------------------------------------------------------

namespace {
// The running engine's 2D world if it was made; setters never make one.
Physics2DWorld* ExistingWorld() {
  Engine* e = Engine::Current();
  return e ? e->FindSubsystem<Physics2DWorld>() : nullptr;
}
}  // namespace

void Collider2D::set_isTrigger(bool v) {
  isTrigger_ = v;
  if (auto* w = ExistingWorld()) w->NoteSyncNeeded();
}
void Collider2D::MarkShapeDirty() {
  shapeDirty_ = true;
  if (auto* w = ExistingWorld()) w->NoteSyncNeeded();
}
void Collider2D::set_offset(Vector2 v) {
  offset_ = v;
  MarkShapeDirty();
}
void Collider2D::OnEnable() {
  if (auto* w = Physics2DWorld::Current()) w->Add(this);
}
void Collider2D::OnDisable() {
  if (Engine* e = Engine::Current())
    if (auto* w = e->FindSubsystem<Physics2DWorld>()) w->Remove(this);
}
Rigidbody2D* Collider2D::attachedRigidbody() const {
  Rigidbody2D* rb = GetComponent<Rigidbody2D>();
  return rb && rb->isActiveAndEnabled() ? rb : nullptr;
}
void BoxCollider2D::DeclareFields(FieldDeclaration<BoxCollider2D>& d) {
  d.Inherit<Collider2D>().Value("size", &BoxCollider2D::size, &BoxCollider2D::set_size);
}

void CircleCollider2D::DeclareFields(FieldDeclaration<CircleCollider2D>& d) {
  d.Inherit<Collider2D>().Value("radius", &CircleCollider2D::radius, &CircleCollider2D::set_radius);
}

bool Collider2D::OverlapPoint(Vector2 point) const {
  auto* w = Physics2DWorld::Current();
  if (!w || !isActiveAndEnabled()) return false;
  w->Sync();
  b2Fixture* f = w->FixtureOf(this);
  return f && f->TestPoint(V(point));
}

void Rigidbody2D::OnEnable() {
  if (auto* w = Physics2DWorld::Current()) w->AddBody(this);
}
void Rigidbody2D::OnDisable() {
  if (Engine* e = Engine::Current())
    if (auto* w = e->FindSubsystem<Physics2DWorld>()) w->RemoveBody(this);
}

namespace {
b2Body* LiveBody(const Rigidbody2D* rb) {
  auto* w = ExistingWorld();
  return w ? w->BodyOf(rb) : nullptr;
}
// The body for a setter: the world must step again to see what is set.
b2Body* BodyToChange(const Rigidbody2D* rb) {
  auto* w = ExistingWorld();
  if (!w) return nullptr;
  w->NoteChange();
  return w->BodyOf(rb);
}
}  // namespace

void Rigidbody2D::set_bodyType(RigidbodyType2D t) {
  bodyType_ = t;
  if (b2Body* b = BodyToChange(this)) {
    b->SetType(B2Type(t));
    b->SetAwake(true);
  }
}
Vector2 Rigidbody2D::velocity() const {
  b2Body* b = LiveBody(this);
  return b ? V(b->GetLinearVelocity()) : velocity_;
}
void Rigidbody2D::set_velocity(Vector2 v) {
  velocity_ = v;
  if (b2Body* b = BodyToChange(this)) {
    b->SetLinearVelocity(V(v));
    b->SetAwake(true);
  }
}
float Rigidbody2D::angularVelocity() const {
  b2Body* b = LiveBody(this);
  return b ? b->GetAngularVelocity() / kDegToRad : angularVelocity_;
}
void Rigidbody2D::set_angularVelocity(float d) {
  angularVelocity_ = d;
  if (b2Body* b = BodyToChange(this)) b->SetAngularVelocity(d * kDegToRad);
}
void Rigidbody2D::set_gravityScale(float g) {
  gravityScale_ = g;
  if (b2Body* b = BodyToChange(this)) b->SetGravityScale(g);
}
void Rigidbody2D::set_drag(float d) {
  drag_ = std::isfinite(d) ? std::max(d, 0.0f) : 0.0f;
  if (b2Body* b = BodyToChange(this)) b->SetLinearDamping(drag_);
}
void Rigidbody2D::set_angularDrag(float d) {
  angularDrag_ = std::isfinite(d) ? std::max(d, 0.0f) : 0.0f;
  if (b2Body* b = BodyToChange(this)) b->SetAngularDamping(angularDrag_);
}
void Rigidbody2D::set_freezeRotation(bool f) {
  freezeRotation_ = f;
  if (b2Body* b = BodyToChange(this)) b->SetFixedRotation(f);
}
RigidbodyConstraints2D Rigidbody2D::constraints() const {
  return static_cast<RigidbodyConstraints2D>(frozenAxes_ | (freezeRotation_ ? 4 : 0));
}
void Rigidbody2D::set_constraints(RigidbodyConstraints2D c) {
  const int bits = static_cast<int>(c);
  frozenAxes_ = bits & 3;
  set_freezeRotation((bits & 4) != 0);
}
void Rigidbody2D::set_mass(float m) {
  mass_ = m;
  // The mass is applied when the object's fixtures are rebuilt.
  for (Collider2D* c : gameObject()->GetComponents<Collider2D>()) c->MarkShapeDirty();
}
Vector2 Rigidbody2D::position() const {
  b2Body* b = LiveBody(this);
  if (b) return V(b->GetPosition());
  const Vector3 p = transform()->position();
  return {p.x, p.y};
}
void Rigidbody2D::MovePosition(Vector2 p) {
  hasMoveTarget_ = true;
  moveTarget_ = p;
  if (auto* w = ExistingWorld()) w->NoteChange();
}
void Rigidbody2D::AddForce(Vector2 f) {
  if (b2Body* b = BodyToChange(this)) b->ApplyForceToCenter(V(f), true);
}

// ---- records and queries -------------------------------------------------------------------

GameObject* Collision2D::gameObject() const {
  return Object::ResolveAs<GameObject>(gameObjectHandle);
}
Collider2D* Collision2D::collider() const {
  return Object::ResolveAs<Collider2D>(colliderHandle);
}
Collider2D* Collision2D::otherCollider() const {
  return Object::ResolveAs<Collider2D>(otherColliderHandle);
}
Rigidbody2D* Collision2D::rigidbody() const {
  return Object::ResolveAs<Rigidbody2D>(rigidbodyHandle);
}
Collider2D* RaycastHit2D::collider() const {
  return Object::ResolveAs<Collider2D>(colliderHandle);
}
Transform* RaycastHit2D::transform() const {
  Collider2D* c = collider();
  return c ? c->transform() : nullptr;
}

Vector2 Physics2D::gravity() {
  auto* w = Physics2DWorld::Current();
  return w ? V(w->world().GetGravity()) : Vector2{0, -9.81f};
}
void Physics2D::set_gravity(Vector2 g) {
  if (auto* w = Physics2DWorld::Current()) w->world().SetGravity(V(g));
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(Vector2 origin, Vector2 direction, float distance,
                                                int layerMask) {
  std::vector<RaycastHit2D> hits;
  auto* w = Physics2DWorld::Current();
  const float len = direction.magnitude();
  if (!w || len <= 0) return hits;
  w->Sync();
  const Vector2 dir = direction * (1.0f / len);
  const float reach = std::min(distance, 1e6f);
  const b2Vec2 p1 = V(origin), p2 = V(origin + dir * reach);
  struct Cast : b2RayCastCallback {
    std::vector<RaycastHit2D>* out;
    int mask;
    float reach;
    float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override {
      Collider2D* c = ColliderOf(f);
      if (!LayerIn(c, mask)) return -1;
      RaycastHit2D h;
      h.colliderHandle = c->handle();
      h.point = V(point);
      h.normal = V(normal);
      h.fraction = fraction;
      h.distance = fraction * reach;
      out->push_back(h);
      return 1;
    }
  } cast;
  cast.out = &hits;
  cast.mask = layerMask;
  cast.reach = reach;
  w->world().RayCast(&cast, p1, p2);
  // A ray that starts inside a shape hits it at distance 0, as engines report.
  for (Collider2D* c : OverlapPointAll(origin, layerMask)) {
    if (std::none_of(hits.begin(), hits.end(),
                     [c](const RaycastHit2D& h) { return h.colliderHandle == c->handle(); }))
      hits.push_back({c->handle(), origin, dir * -1.0f, 0, 0});
  }
  std::sort(hits.begin(), hits.end(),
            [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.distance < b.distance; });
  return hits;
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask) {
  std::vector<RaycastHit2D> all = RaycastAll(origin, direction, distance, layerMask);
  return all.empty() ? RaycastHit2D{} : all.front();
}

std::vector<Collider2D*> Physics2D::OverlapPointAll(Vector2 point, int layerMask) {
  std::vector<Collider2D*> out;
  auto* w = Physics2DWorld::Current();
  if (!w) return out;
  w->Sync();
  struct Q : b2QueryCallback {
    std::vector<Collider2D*>* out;
    b2Vec2 p;
    int mask;
    bool ReportFixture(b2Fixture* f) override {
      Collider2D* c = ColliderOf(f);
      if (LayerIn(c, mask) && f->TestPoint(p)) out->push_back(c);
      return true;
    }
  } q;
  q.out = &out;
  q.p = V(point);
  q.mask = layerMask;
  b2AABB box;
  box.lowerBound = q.p - b2Vec2(1e-4f, 1e-4f);
  box.upperBound = q.p + b2Vec2(1e-4f, 1e-4f);
  w->world().QueryAABB(&q, box);
  return out;
}

Collider2D* Physics2D::OverlapPoint(Vector2 point, int layerMask) {
  std::vector<Collider2D*> all = OverlapPointAll(point, layerMask);
  return all.empty() ? nullptr : all.front();
}

}  // namespace engine

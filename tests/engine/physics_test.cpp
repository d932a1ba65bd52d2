// 2D and 3D physics: which pairs make collision and trigger messages, queries, transforms that
// move colliders, and objects destroyed from inside a contact message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/engine/physics/physics3d.h"
#include "platform/engine/core/time.h"

namespace engine {
namespace {

// Records every contact message its object receives.
class Journal final : public Behaviour, public CollisionReceiver, public CollisionReceiver2D {
 public:
  std::vector<std::string> events;
  std::function<void(const std::string&)> onEvent;
  void Note(const std::string& e) {
    events.push_back(e);
    if (onEvent) onEvent(e);
  }
  void OnCollisionEnter(const Collision&) override { Note("collision enter"); }
  void OnCollisionExit(const Collision&) override { Note("collision exit"); }
  void OnTriggerEnter(Collider*) override { Note("trigger enter"); }
  void OnTriggerExit(Collider*) override { Note("trigger exit"); }
  void OnCollisionEnter2D(const Collision2D&) override { Note("collision enter"); }
  void OnCollisionExit2D(const Collision2D&) override { Note("collision exit"); }
  void OnTriggerEnter2D(Collider2D*) override { Note("trigger enter"); }
  void OnTriggerExit2D(Collider2D*) override { Note("trigger exit"); }
  bool Saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
};

enum class Body { None, Static, Kinematic, Dynamic };

struct PairCase {
  Body a;
  bool aTrigger;
  Body b;
  const char* expected;  // "collision", "trigger" or "none"
};

// The rules engines use: a collision needs a dynamic body, a trigger a body of any kind.
const std::vector<PairCase> kPairCases = {
    {Body::Dynamic, false, Body::None, "collision"},   {Body::Kinematic, false, Body::None, "none"},
    {Body::Kinematic, false, Body::Kinematic, "none"}, {Body::Dynamic, true, Body::None, "trigger"},
    {Body::Kinematic, true, Body::None, "trigger"},    {Body::None, true, Body::Kinematic, "trigger"},
    {Body::None, true, Body::None, "none"},            {Body::Static, true, Body::None, "trigger"},
};

std::string Outcome(const Journal& j) {
  if (j.Saw("collision enter")) return "collision";
  if (j.Saw("trigger enter")) return "trigger";
  return "none";
}

TEST(Physics2DTest, PairRulesDecideWhichMessagesAreSent) {
  for (const PairCase& c : kPairCases) {
    Engine engine;
    Physics2D::set_gravity({0, 0});
    auto* a = GameObject::Create("a");
    a->transform()->set_position({3, 0, 0});
    a->AddComponent<BoxCollider2D>()->set_isTrigger(c.aTrigger);
    auto* journal = a->AddComponent<Journal>();
    auto* b = GameObject::Create("b");
    b->AddComponent<BoxCollider2D>();
    auto add = [](GameObject* g, Body body) {
      if (body == Body::None) return;
      auto* rb = g->AddComponent<Rigidbody2D>();
      rb->set_bodyType(body == Body::Static ? RigidbodyType2D::Static
                       : body == Body::Kinematic ? RigidbodyType2D::Kinematic
                                                 : RigidbodyType2D::Dynamic);
    };
    add(a, c.a);
    add(b, c.b);
    engine.Tick(0.02);
    // Moving a transform moves its collider: place a onto b.
    a->transform()->set_position({0.5f, 0, 0});
    for (int i = 0; i < 3; ++i) engine.Tick(0.02);
    EXPECT_EQ(Outcome(*journal), c.expected) << "case " << (&c - kPairCases.data());
  }
}

TEST(Physics2DTest, QueriesSeeWhereTransformsAreNow) {
  Engine engine;
  auto* near = GameObject::Create("near");
  near->transform()->set_position({2, 0, 0});
  near->AddComponent<CircleCollider2D>();
  auto* far = GameObject::Create("far");
  far->transform()->set_position({5, 0, 0});
  far->set_layer(3);
  auto* farBox = far->AddComponent<BoxCollider2D>();
  engine.Tick(0.02);
  RaycastHit2D hit = Physics2D::Raycast({0, 0}, {1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider()->gameObject(), near);
  EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.x, -1, 1e-3f);
  std::vector<RaycastHit2D> all = Physics2D::RaycastAll({0, 0}, {1, 0});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].collider(), farBox);
  EXPECT_EQ(Physics2D::Raycast({0, 0}, {1, 0}, 1e30f, 1 << 3).collider(), farBox) << "layer mask";
  EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}, 1.0f)) << "out of reach";
  EXPECT_EQ(Physics2D::OverlapPoint({5.4f, 0.4f}), farBox);
  far->transform()->set_position({-5, 0, 0});
  EXPECT_EQ(Physics2D::OverlapPoint({5.4f, 0.4f}), nullptr);
  EXPECT_TRUE(farBox->OverlapPoint({-5.4f, 0.4f}));
}

TEST(Physics2DTest, KinematicMovePositionEndsOnTheTargetAndMeetsTriggers) {
  Engine engine;
  auto* zone = GameObject::Create("zone");
  zone->AddComponent<BoxCollider2D>()->set_isTrigger(true);
  auto* journal = zone->AddComponent<Journal>();
  auto* mover = GameObject::Create("mover");
  mover->transform()->set_position({-3, 0, 0});
  mover->AddComponent<CircleCollider2D>();
  auto* rb = mover->AddComponent<Rigidbody2D>();
  rb->set_bodyType(RigidbodyType2D::Kinematic);
  engine.Tick(0.02);
  rb->MovePosition({0, 0});
  engine.Tick(0.02);
  EXPECT_NEAR(mover->transform()->position().x, 0, 1e-3f);
  EXPECT_TRUE(journal->Saw("trigger enter"));
  rb->MovePosition({3, 0});
  engine.Tick(0.02);
  engine.Tick(0.02);
  EXPECT_TRUE(journal->Saw("trigger exit"));
}

TEST(Physics2DTest, DestroyingTheOtherObjectInsideAnEnterYieldsItsExit) {
  Engine engine;
  Physics2D::set_gravity({0, 0});
  auto* zone = GameObject::Create("zone");
  zone->AddComponent<BoxCollider2D>()->set_isTrigger(true);
  auto* journal = zone->AddComponent<Journal>();
  auto* visitor = GameObject::Create("visitor");
  visitor->AddComponent<CircleCollider2D>();
  visitor->AddComponent<Rigidbody2D>();
  journal->onEvent = [visitor](const std::string& e) {
    if (e == "trigger enter") Object::DestroyImmediate(visitor);
  };
  for (int i = 0; i < 3; ++i) engine.Tick(0.02);
  EXPECT_EQ(journal->events, (std::vector<std::string>{"trigger enter", "trigger exit"}));
}

TEST(Physics3DTest, PairRulesDecideWhichMessagesAreSent) {
  for (const PairCase& c : kPairCases) {
    if (c.a == Body::Static) continue;  // 3D bodies are dynamic or kinematic
    Engine engine;
    Physics::set_gravity({0, 0, 0});
    auto* a = GameObject::Create("a");
    a->transform()->set_position({3, 0, 0});
    a->AddComponent<BoxCollider>()->set_isTrigger(c.aTrigger);
    auto* journal = a->AddComponent<Journal>();
    auto* b = GameObject::Create("b");
    b->AddComponent<BoxCollider>();
    auto add = [](GameObject* g, Body body) {
      if (body == Body::None) return;
      g->AddComponent<Rigidbody>()->set_isKinematic(body == Body::Kinematic);
    };
    add(a, c.a);
    add(b, c.b);
    engine.Tick(0.02);
    a->transform()->set_position({0.5f, 0, 0});
    for (int i = 0; i < 3; ++i) engine.Tick(0.02);
    EXPECT_EQ(Outcome(*journal), c.expected) << "case " << (&c - kPairCases.data());
  }
}

TEST(Physics3DTest, DestroyingAnObjectInsideACollisionEnterIsSafe) {
  Engine engine;
  auto* floor = GameObject::Create("floor");
  floor->AddComponent<BoxCollider>()->set_size({10, 1, 10});
  auto* journal = floor->AddComponent<Journal>();
  auto* ball = GameObject::Create("ball");
  ball->transform()->set_position({0, 2, 0});
  ball->AddComponent<SphereCollider>();
  ball->AddComponent<Rigidbody>();
  journal->onEvent = [ball](const std::string& e) {
    if (e == "collision enter") Object::DestroyImmediate(ball);
  };
  for (int i = 0; i < 80; ++i) engine.Tick(0.02);
  EXPECT_EQ(journal->events, (std::vector<std::string>{"collision enter", "collision exit"}));
  PhysicsRaycastHit hit;
  EXPECT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, &hit));
  EXPECT_EQ(hit.collider()->gameObject(), floor);
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

TEST(Physics3DTest, ATriggerOnABodyRidesAlongWithoutPushing) {
  Engine engine;
  auto* floor = GameObject::Create("floor");
  floor->AddComponent<BoxCollider>()->set_size({10, 1, 10});
  auto* crate = GameObject::Create("crate");
  crate->transform()->set_position({0, 3, 0});
  crate->AddComponent<BoxCollider>();
  auto* aura = crate->AddComponent<SphereCollider>();
  aura->set_isTrigger(true);
  aura->set_radius(2);
  auto* journal = crate->AddComponent<Journal>();
  crate->AddComponent<Rigidbody>();
  for (int i = 0; i < 100; ++i) engine.Tick(0.02);
  EXPECT_NEAR(crate->transform()->position().y, 1.0f, 0.05f) << "rests on its box, not on the trigger";
  EXPECT_TRUE(journal->Saw("collision enter"));
  EXPECT_TRUE(journal->Saw("trigger enter")) << "the aura met the floor";
}

}  // namespace
}  // namespace engine

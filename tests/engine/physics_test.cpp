// 2D and 3D physics: which pairs make collision and trigger messages, queries, transforms that
// move colliders, and objects destroyed from inside a contact message.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/assets/engine_types.h"
#include "platform/engine/assets/scene_data.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/messages.h"
#include "platform/engine/core/time.h"
#include "platform/engine/physics/physics2d.h"
#include "platform/engine/physics/physics2d_private.h"
#include "platform/engine/physics/physics3d.h"

namespace engine {
namespace {

// Records every contact message its object receives.
class Journal final : public Behaviour, public CollisionReceiver, public CollisionReceiver2D {
 public:
  // In order of arrival, so a test can compare the whole sequence.
  std::vector<std::string> events;
  // Runs inside the message, after the event is noted, so a test can destroy objects from within a
  // contact callback and still find the event in the list.
  std::function<void(const std::string&)> onEvent;
  void Note(const std::string& e) {
    events.push_back(e);
    if (onEvent) onEvent(e);
  }
  void OnCollisionEnter(const Collision&) override { Note("collision enter"); }
  void OnCollisionExit(const Collision&) override { Note("collision exit"); }
  void OnTriggerEnter(Collider*) override { Note("trigger enter"); }
  void OnTriggerExit(Collider*) override { Note("trigger exit"); }
  // The 2D messages are noted under the same words as the 3D ones, which lets both pair tests
  // share kPairCases and Outcome.
  void OnCollisionEnter2D(const Collision2D&) override { Note("collision enter"); }
  void OnCollisionExit2D(const Collision2D&) override { Note("collision exit"); }
  void OnTriggerEnter2D(Collider2D*) override { Note("trigger enter"); }
  void OnTriggerExit2D(Collider2D*) override { Note("trigger exit"); }
  bool Saw(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }
};

// None means a collider without any rigidbody, which is not the same as a body of type Static.
enum class Body { None, Static, Kinematic, Dynamic };

// Only a may be a trigger; b is a solid collider in every case. The messages are recorded on a.
struct PairCase {
  Body a;
  bool aTrigger;
  Body b;
  const char* expected;  // "collision", "trigger" or "none"
};

// The rules engines use: a collision needs a dynamic body, a trigger a body of any kind.
const std::vector<PairCase> kPairCases = {
    {Body::Dynamic, false, Body::None, "collision"},
    {Body::Kinematic, false, Body::None, "none"},
    {Body::Kinematic, false, Body::Kinematic, "none"},
    {Body::Dynamic, true, Body::None, "trigger"},
    {Body::Kinematic, true, Body::None, "trigger"},
    {Body::None, true, Body::Kinematic, "trigger"},
    {Body::None, true, Body::None, "none"},
    {Body::Static, true, Body::None, "trigger"},
};

// Boils the journal down to the words used in PairCase::expected. Only enters count, and a
// collision is reported ahead of a trigger if both were seen.
std::string Outcome(const Journal& j) {
  if (j.Saw("collision enter")) return "collision";
  if (j.Saw("trigger enter")) return "trigger";
  return "none";
}

TEST(Physics2DTest, PairRulesDecideWhichMessagesAreSent) {
  for (const PairCase& c : kPairCases) {
    // A new engine for each case, so no objects or contacts carry over from the one before.
    Engine engine;
    // Without gravity a dynamic body stays where the test puts it.
    Physics2D::set_gravity({0, 0});
    auto* a = GameObject::Create("a");
    // Three units from b, so the pair starts out apart.
    a->transform()->set_position({3, 0, 0});
    a->AddComponent<BoxCollider2D>()->set_isTrigger(c.aTrigger);
    auto* journal = a->AddComponent<Journal>();
    auto* b = GameObject::Create("b");
    b->AddComponent<BoxCollider2D>();
    auto add = [](GameObject* g, Body body) {
      // The collider is left without a body.
      if (body == Body::None) return;
      auto* rb = g->AddComponent<Rigidbody2D>();
      rb->set_bodyType(body == Body::Static      ? RigidbodyType2D::Static
                       : body == Body::Kinematic ? RigidbodyType2D::Kinematic
                                                 : RigidbodyType2D::Dynamic);
    };
    add(a, c.a);
    add(b, c.b);
    // One tick with the boxes apart, so that the contact can only come from the move below.
    engine.Tick(0.02);
    // Moving a transform moves its collider: place a onto b.
    a->transform()->set_position({0.5f, 0, 0});
    for (int i = 0; i < 3; ++i) engine.Tick(0.02);
    // The pointer difference is the index of the case in the table.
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
  // The circle has its centre at x = 2 and a radius of 0.5, so the ray from the origin meets it
  // after 1.5, and the normal there points back at the origin.
  RaycastHit2D hit = Physics2D::Raycast({0, 0}, {1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider()->gameObject(), near);
  EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.x, -1, 1e-3f);
  // The hits come nearest first, so the box at x = 5 is the second.
  std::vector<RaycastHit2D> all = Physics2D::RaycastAll({0, 0}, {1, 0});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].collider(), farBox);
  // The mask 1 << 3 lets through layer 3 alone, so the ray passes the nearer circle and reports
  // the box behind it.
  EXPECT_EQ(Physics2D::Raycast({0, 0}, {1, 0}, 1e30f, 1 << 3).collider(), farBox) << "layer mask";
  // The first surface is at 1.5, beyond the length of 1.
  EXPECT_FALSE(Physics2D::Raycast({0, 0}, {1, 0}, 1.0f)) << "out of reach";
  EXPECT_EQ(Physics2D::OverlapPoint({5.4f, 0.4f}), farBox);
  // No tick runs between this move and the queries below, so they have to bring the collider up to
  // date themselves. Waiting for the next step would still find the box at its old place.
  far->transform()->set_position({-5, 0, 0});
  EXPECT_EQ(Physics2D::OverlapPoint({5.4f, 0.4f}), nullptr);
  EXPECT_TRUE(farBox->OverlapPoint({-5.4f, 0.4f}));
}

// Transforms and shapes a scene or a script can give that are not finite: the world keeps such
// colliders far away instead of handing Box2D values it aborts on, and the others work on.
TEST(Physics2DTest, CollidersWhoseTransformOrShapeIsNotFiniteStayOutOfTheWay) {
  Engine engine;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  auto* good = GameObject::Create("good");
  good->AddComponent<BoxCollider2D>();
  // An infinite scale, and beneath it a child whose world position is inf * 0 = NaN.
  auto* huge = GameObject::Create("huge");
  huge->transform()->set_position({10, 0, 0});
  // Only z is infinite, which a 2D shape does not use, so this box is still expected at (10, 0).
  huge->transform()->set_localScale({1, 2, inf});
  huge->AddComponent<BoxCollider2D>();
  auto* child = GameObject::Create("child");
  child->transform()->SetParent(huge->transform(), false);
  child->AddComponent<CircleCollider2D>();
  child->AddComponent<Rigidbody2D>();
  auto* far = GameObject::Create("far");
  far->transform()->set_position({inf, -inf, 0});
  far->AddComponent<Rigidbody2D>();
  // Both the position and the radius of this one are unusable.
  far->AddComponent<CircleCollider2D>()->set_radius(nan);
  auto* wide = GameObject::Create("wide");
  wide->transform()->set_position({0, 40, 0});
  // The position is finite and only the size is not; a point query at its centre is still expected
  // to find it.
  wide->AddComponent<BoxCollider2D>()->set_size({inf, nan});
  for (int i = 0; i < 5; ++i) engine.Tick(0.02);
  far->transform()->set_position({nan, 1, 0});  // moved to nowhere after it was placed
  engine.Tick(0.02);
  // Gives a null collider a name too, so a failed query shows up as "none" and does not crash the
  // test.
  auto name = [](Collider2D* c) { return c ? c->gameObject()->name() : std::string("none"); };
  EXPECT_EQ(name(Physics2D::OverlapPoint({0, 0})), "good");
  EXPECT_EQ(name(Physics2D::OverlapPoint({10, 0})), "huge");
  EXPECT_EQ(name(Physics2D::OverlapPoint({0, 40})), "wide");
  // A point that belongs to no object: an infinite shape let into the world as it is could cover
  // it.
  EXPECT_EQ(name(Physics2D::OverlapPoint({3, 3})), "none");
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
  // Starts the mover at x = -3, clear of the zone, so the enter has to come from the move.
  engine.Tick(0.02);
  // Only sets the target; the next step carries the body there, all three units at once.
  rb->MovePosition({0, 0});
  engine.Tick(0.02);
  EXPECT_NEAR(mover->transform()->position().x, 0, 1e-3f);
  EXPECT_TRUE(journal->Saw("trigger enter"));
  rb->MovePosition({3, 0});
  // The first tick moves the body out, and the second gives the exit time to be reported.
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
  // Neither object is given a position, so both sit at the origin and overlap from the first step.
  visitor->AddComponent<CircleCollider2D>();
  visitor->AddComponent<Rigidbody2D>();
  // The visitor is held as a plain pointer that dangles once it is destroyed. Acting on the enter
  // alone keeps the exit that follows from touching it again.
  journal->onEvent = [visitor](const std::string& e) {
    if (e == "trigger enter") Object::DestroyImmediate(visitor);
  };
  for (int i = 0; i < 3; ++i) engine.Tick(0.02);
  // Compares the whole list, so a missing exit, a second one or a repeated enter would fail.
  EXPECT_EQ(journal->events, (std::vector<std::string>{"trigger enter", "trigger exit"}));
}

// Counts the 2D messages one object receives, stays included.
class Tally final : public Behaviour, public CollisionReceiver2D {
 public:
  // Enters, stays and exits add up collision and trigger messages alike; nullStays counts the
  // trigger stays that arrived without an other collider.
  int enters = 0, stays = 0, exits = 0, nullStays = 0;
  std::function<void(Collider2D*)> onStay;
  void OnTriggerEnter2D(Collider2D*) override { ++enters; }
  void OnTriggerStay2D(Collider2D* o) override {
    ++stays;
    nullStays += o == nullptr;
    // Called last, when the stay is already counted, because the callback may destroy the object
    // it is told about.
    if (onStay) onStay(o);
  }
  void OnTriggerExit2D(Collider2D*) override { ++exits; }
  void OnCollisionEnter2D(const Collision2D&) override { ++enters; }
  void OnCollisionStay2D(const Collision2D&) override { ++stays; }
  void OnCollisionExit2D(const Collision2D&) override { ++exits; }
  // Clears the counts only; onStay remains set.
  void Reset() { enters = stays = exits = nullStays = 0; }
};

// A trigger zone with a body resting inside it, run until the body sleeps.
struct RestingScene {
  Engine engine;
  // Fixed steps so far, counted by the hook that the constructor adds.
  int steps = 0;
  // Index i in these lists and in tallies belongs to pair i. Entries are not cleared when a test
  // destroys an object, so a destroyed mover must not be used through them.
  std::vector<GameObject*> zones, movers;
  std::vector<Tally*> tallies;
  explicit RestingScene(int pairs = 1) {
    // The hook keeps this, so the scene has to stay at one address while its engine runs.
    engine.AddHook(FramePhase::Collisions, [this] { ++steps; });
    // Gravity would pull the bodies out of their zones and keep them awake.
    Physics2D::set_gravity({0, 0});
    for (int i = 0; i < pairs; ++i) {
      auto* zone = GameObject::Create("zone");
      // Pairs are stacked 10 apart while a zone is 2 high, so neighbours do not touch.
      zone->transform()->set_position({0, 10.0f * static_cast<float>(i), 0});
      auto* box = zone->AddComponent<BoxCollider2D>();
      box->set_isTrigger(true);
      box->set_size({2, 2});
      tallies.push_back(zone->AddComponent<Tally>());
      auto* mover = GameObject::Create("mover");
      // Off centre on purpose of the numbers: the circle spans x = 0.3 to 1.3 and the zone ends at
      // 1, so they overlap, yet a zone shrunk around its own centre soon misses the body.
      mover->transform()->set_position({0.8f, 10.0f * static_cast<float>(i), 0});
      mover->AddComponent<CircleCollider2D>();
      mover->AddComponent<Rigidbody2D>();
      zones.push_back(zone);
      movers.push_back(mover);
    }
    // Meant to be long enough for the bodies to fall asleep; the tests assert Skipping() before
    // they rely on it.
    Run(60);
  }
  // Runs n frames of one fixed step each; returns the fixed steps run.
  int Run(int n) {
    // The steps are measured and not taken to be n, so callers can compare message counts with the
    // steps that really ran.
    const int before = steps;
    for (int i = 0; i < n; ++i) engine.Tick(Time::fixedDeltaTime());
    return steps - before;
  }
  // Tells about the step that ran last, so it means something only after a tick.
  bool Skipping() const { return engine.FindSubsystem<Physics2DWorld>()->lastStepSkipped(); }
};

TEST(Physics2DTest, AWorldAtRestSkipsItsStepAndKeepsItsStays) {
  RestingScene s;
  ASSERT_TRUE(s.Skipping()) << "the body has gone to sleep";
  // Drops the enter and the stays from settling down, leaving only what the sleeping world sends.
  s.tallies[0]->Reset();
  const int steps = s.Run(5);
  EXPECT_TRUE(s.Skipping());
  // One stay for each fixed step, although the simulation itself was skipped.
  EXPECT_EQ(s.tallies[0]->stays, steps);
  EXPECT_EQ(s.tallies[0]->enters + s.tallies[0]->exits + s.tallies[0]->nullStays, 0);
}

// Whatever touches a world at rest is seen at its next step: contacts begin and end as they
// would in a world that never slept, and the stays that remain keep coming.
TEST(Physics2DTest, ChangesToAWorldAtRestMakeTheirMessages) {
  struct Case {
    const char* name;
    std::function<void(RestingScene&)> change;
    // What the first zone's tally should show: enters and exits from the change and the three
    // frames after it, then stays for each step once things have settled.
    int enters, exits, staysPerStep;
  } cases[] = {
      {"trigger moved away",
       [](RestingScene& s) {
         // Now covers 4 to 6 both ways, clear of its own body at y = 0 and of the second pair at y
         // = 10.
         s.zones[0]->transform()->set_position({5, 5, 0});
       },
       0, 1, 0},
      {"body moved away by its transform",
       [](RestingScene& s) {
         s.movers[0]->transform()->set_position({-5, 0, 0});
       },
       0, 1, 0},
      {"trigger scaled to miss the body",
       [](RestingScene& s) {
         // The zone shrinks from 2 to 0.2 wide and ends at x = 0.1, short of the circle's edge at
         // 0.3.
         s.zones[0]->transform()->set_localScale({0.1f, 0.1f, 1});
       },
       0, 1, 0},
      {"body woken and sent away",
       [](RestingScene& s) {
         // The body has to travel a little over 0.7 before its near edge passes the zone's edge at
         // x = 1.
         s.movers[0]->GetComponent<Rigidbody2D>()->set_velocity({100, 0});
       },
       0, 1, 0},
      {"body pushed away",
       [](RestingScene& s) {
         // No velocity is set here: the force has to wake the body, and the step has to turn it
         // into motion.
         s.movers[0]->GetComponent<Rigidbody2D>()->AddForce({5000, 0});
       },
       0, 1, 0},
      {"trigger collider disabled",
       [](RestingScene& s) { s.zones[0]->GetComponent<BoxCollider2D>()->set_enabled(false); }, 0, 1,
       0},
      {"body's collider disabled",
       [](RestingScene& s) { s.movers[0]->GetComponent<CircleCollider2D>()->set_enabled(false); },
       0, 1, 0},
      {"trigger collider disabled, then enabled again",
       [](RestingScene& s) {
         auto* box = s.zones[0]->GetComponent<BoxCollider2D>();
         box->set_enabled(false);
         // Steps run while the collider is off, so the exit is made before the enter. This happens
         // after the tally was reset, so both are counted.
         s.Run(2);
         box->set_enabled(true);
       },
       1, 1, 1},
      {"body sent away by MovePosition",
       [](RestingScene& s) {
         // This body is not kinematic, and it was asleep; the move has to work all the same.
         s.movers[0]->GetComponent<Rigidbody2D>()->MovePosition({-5, 0});
       },
       0, 1, 0},
      {"trigger shrunk",
       [](RestingScene& s) {
         // A zone 0.1 wide ends at x = 0.05, short of the circle's edge at 0.3.
         s.zones[0]->GetComponent<BoxCollider2D>()->set_size({0.1f, 0.1f});
       },
       0, 1, 0},
      {"other object destroyed", [](RestingScene& s) { Object::Destroy(s.movers[0]); }, 0, 1, 0},
      {"second body placed inside",
       [](RestingScene&) {
         auto* g = GameObject::Create("second");
         // Spans x = -1.1 to -0.1: inside the zone but 0.4 clear of the first body, so the two do
         // not push each other.
         g->transform()->set_position({-0.6f, 0, 0});
         g->AddComponent<CircleCollider2D>();
         g->AddComponent<Rigidbody2D>();
       },
       1, 0, 2},
      {"trigger moved onto a second resting body",
       [](RestingScene& s) {
         // With a height of 30 the zone reaches y = 15 and takes in the second body at y = 10. It
         // also covers the second zone, but two triggers without bodies send each other nothing,
         // so there is one enter.
         s.zones[0]->GetComponent<BoxCollider2D>()->set_size({2, 30});
       },
       1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second pair is the control: the change to the first must not disturb its stays.
    RestingScene s(2);
    ASSERT_TRUE(s.Skipping());
    Tally* tally = s.tallies[0];
    tally->Reset();
    c.change(s);
    // Gives the change time to take effect before enters and exits are counted.
    s.Run(3);
    EXPECT_EQ(tally->enters, c.enters);
    EXPECT_EQ(tally->exits, c.exits);
    // From here on only the steady state counts: the expected stays at each step, and no further
    // enter or exit.
    tally->Reset();
    const int steps = s.Run(4);
    EXPECT_EQ(tally->stays, c.staysPerStep * steps);
    EXPECT_EQ(tally->enters + tally->exits, 0);
    s.tallies[1]->Reset();
    const int more = s.Run(2);
    EXPECT_EQ(s.tallies[1]->stays, more) << "the untouched pair stays throughout";
  }
}

// Stay messages of a world at rest may change the objects they are about: a receiver added
// during a stay hears the next one, an object destroyed at once is never reported as staying.
TEST(Physics2DTest, StaysOfAWorldAtRestFollowChangesMadeByTheirCallbacks) {
  RestingScene s(3);
  ASSERT_TRUE(s.Skipping());
  s.Run(2);  // the stays are kept from here
  // Index of the pair whose stay came first, or -1 before that. The test does not assume an order
  // among the pairs.
  int first = -1;
  Tally* added = nullptr;
  for (int i = 0; i < 3; ++i) {
    // The locals are captured by reference and outlive the steps run below; i is copied, so each
    // callback knows its own pair.
    s.tallies[i]->onStay = [&s, &first, &added, i](Collider2D*) {
      // Only the first stay of all makes changes; later ones, in the next step too, just count.
      if (first >= 0) return;
      first = i;  // the first stay of the step: the other visitors go at once
      added = s.zones[i]->AddComponent<Tally>();
      for (int k = 0; k < 3; ++k)
        if (k != i) Object::DestroyImmediate(s.movers[k]);
    };
  }
  // Clears the counts from settling but keeps the callbacks just set.
  for (Tally* t : s.tallies) t->Reset();
  s.Run(1);
  ASSERT_GE(first, 0);
  // The stays of the other two pairs were due in this same step, yet their bodies are gone by then
  // and must not be reported.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(s.tallies[k]->stays, k == first ? 1 : 0) << k;
  s.Run(1);
  ASSERT_NE(added, nullptr);
  // One and not two: it missed the stay during which it was added and heard the one of the next
  // step.
  EXPECT_EQ(added->stays, 1);
  for (int k = 0; k < 3; ++k) {
    // The zones whose bodies were destroyed each get one exit; the first pair is still together
    // and gets none.
    EXPECT_EQ(s.tallies[k]->exits, k == first ? 0 : 1) << k;
    EXPECT_EQ(s.tallies[k]->nullStays, 0) << k;
  }
}

TEST(Physics3DTest, PairRulesDecideWhichMessagesAreSent) {
  for (const PairCase& c : kPairCases) {
    if (c.a == Body::Static) continue;  // 3D bodies are dynamic or kinematic
    Engine engine;
    // As in 2D, dynamic bodies must stay put until a is moved onto b.
    Physics::set_gravity({0, 0, 0});
    auto* a = GameObject::Create("a");
    a->transform()->set_position({3, 0, 0});
    a->AddComponent<BoxCollider>()->set_isTrigger(c.aTrigger);
    auto* journal = a->AddComponent<Journal>();
    auto* b = GameObject::Create("b");
    b->AddComponent<BoxCollider>();
    auto add = [](GameObject* g, Body body) {
      if (body == Body::None) return;
      // The component is dynamic or kinematic by this one flag, so Body::Dynamic passes false.
      g->AddComponent<Rigidbody>()->set_isKinematic(body == Body::Kinematic);
    };
    add(a, c.a);
    add(b, c.b);
    engine.Tick(0.02);
    // The first tick saw the boxes three units apart; this overlaps them.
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
  // The floor's top is at y = 0.5, so the ball falls one unit before its lower edge touches.
  ball->transform()->set_position({0, 2, 0});
  ball->AddComponent<SphereCollider>();
  ball->AddComponent<Rigidbody>();
  // Destroys the ball while its own contact is being reported; the check on the enter keeps the
  // later exit from using the pointer again.
  journal->onEvent = [ball](const std::string& e) {
    if (e == "collision enter") Object::DestroyImmediate(ball);
  };
  // 80 ticks make 1.6 s, which covers the fall and leaves many steps after the ball is gone.
  for (int i = 0; i < 80; ++i) engine.Tick(0.02);
  EXPECT_EQ(journal->events, (std::vector<std::string>{"collision enter", "collision exit"}));
  PhysicsRaycastHit hit;
  // The ray goes down through the place where the ball landed. It reaches the floor's top after 5
  // - 0.5 = 4.5, and a shape left behind by the ball would be hit sooner.
  EXPECT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, &hit));
  EXPECT_EQ(hit.collider()->gameObject(), floor);
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
}

// A pile of boxes is chaotic: it comes to rest the same way twice only when the world is built in
// the same order both times, whatever addresses its objects get.
TEST(Physics3DTest, TheSameSceneMovesTheSameWayEveryTime) {
  // Builds the scene in an engine of its own and returns the final positions as one flat list of
  // x, y, z.
  auto run = [] {
    Engine engine;
    GameObject::Create("floor")->AddComponent<BoxCollider>()->set_size({20, 1, 20});
    std::vector<Transform*> boxes;
    std::vector<std::unique_ptr<int>> spread;  // a different heap between the runs
    for (int i = 0; i < 60; ++i) {
      spread.push_back(std::make_unique<int>(i));
      auto* box = GameObject::Create("box");
      // Rows of four with centres 0.6 apart, so boxes one unit wide overlap from the start and
      // push each other away. The row is i / 4 in whole numbers: boxes 0 to 3 start at 1.5, box 59
      // at 1.5 + 14 * 1.1 = 16.9.
      box->transform()->set_position({(i % 4) * 0.6f, 1.5f + (i / 4) * 1.1f, (i % 3) * 0.3f});
      box->AddComponent<BoxCollider>();
      box->AddComponent<Rigidbody>();
      boxes.push_back(box->transform());
    }
    for (int s = 0; s < 150; ++s) engine.Tick(0.02);
    std::vector<float> out;
    for (Transform* t : boxes) {
      const Vector3 p = t->position();
      out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
  };
  const std::vector<float> first = run();
  // Exact equality without a tolerance: in a chaotic pile the smallest difference would grow
  // anyway.
  for (int again = 0; again < 2; ++again) EXPECT_EQ(run(), first) << "run " << again + 2;
}

// A step writes a body's pose to its transform only when the body moved: a turned body floating
// without gravity and a kinematic one left where it is leave their transforms alone, so the next
// step finds nothing to sync.
TEST(Physics3DTest, BodiesAtRestAreNotWrittenBack) {
  Engine engine;
  GameObject::Create("floor")->AddComponent<BoxCollider>()->set_size({10, 1, 10});
  auto* floating = GameObject::Create("floating");
  floating->transform()->set_position({8, 5, 0});
  // A rotation about three axes is one that a trip through the physics engine could hand back
  // slightly rounded, which would count as a change if it were written.
  floating->transform()->set_rotation(Quaternion::Euler(10, 20, 30));
  floating->AddComponent<BoxCollider>();
  floating->AddComponent<Rigidbody>()->set_useGravity(false);
  auto* parked = GameObject::Create("parked");
  // Its underside is at y = 0.5, level with the floor's top, so it is parked in touch with another
  // collider.
  parked->transform()->set_position({0, 1, 0});
  parked->transform()->set_rotation(Quaternion::Euler(0, 35, 0));
  parked->AddComponent<BoxCollider>();
  parked->AddComponent<Rigidbody>()->set_isKinematic(true);
  auto* falling = GameObject::Create("falling");
  falling->transform()->set_position({-3, 3, 0});
  falling->AddComponent<BoxCollider>();
  falling->AddComponent<Rigidbody>();
  // The first tick brings the bodies into the world; counting starts after it.
  engine.Tick(0.02);
  const uint64_t before = Transform::changeCount();
  for (int i = 0; i < 10; ++i) engine.Tick(0.02);
  // Ten steps with two writes each, position and rotation, make 20. A single write by the other
  // two bodies would raise the count.
  EXPECT_EQ(Transform::changeCount(), before + 20)
      << "only the falling body is written, position and rotation";
  // Stops the one body that was moving, so the ten ticks after the switch should write nothing at
  // all.
  falling->GetComponent<Rigidbody>()->set_isKinematic(true);
  engine.Tick(0.02);
  const uint64_t still = Transform::changeCount();
  for (int i = 0; i < 10; ++i) engine.Tick(0.02);
  EXPECT_EQ(Transform::changeCount(), still);
  EXPECT_EQ(floating->transform()->position(), Vector3(8, 5, 0));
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
  // Far larger than the box: if the trigger pushed, the crate would rest at y = 0.5 + 2 = 2.5.
  aura->set_radius(2);
  // Sits beside both colliders, so it hears the collisions of the box and the trigger messages of
  // the aura.
  auto* journal = crate->AddComponent<Journal>();
  crate->AddComponent<Rigidbody>();
  for (int i = 0; i < 100; ++i) engine.Tick(0.02);
  // The floor's top at 0.5 plus half the crate's height gives 1.
  EXPECT_NEAR(crate->transform()->position().y, 1.0f, 0.05f)
      << "rests on its box, not on the trigger";
  EXPECT_TRUE(journal->Saw("collision enter"));
  EXPECT_TRUE(journal->Saw("trigger enter")) << "the aura met the floor";
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A collider's material decides how a ball leaves the floor; a frozen body keeps its angle.
TEST(Physics2DTest, BouncinessAndFrozenRotationShapeTheMotion) {
  struct Case {
    float bounciness;
    bool rebounds;
  } cases[] = {{0, false}, {0.9f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bounciness);
    Engine engine;
    auto* floor = GameObject::Create("floor");
    // The floor's top is at y = -0.5, so the ball's centre falls from 2 to 0 before it touches.
    floor->transform()->set_position({0, -1, 0});
    floor->AddComponent<BoxCollider2D>()->set_size({10, 1});
    auto* ball = GameObject::Create("ball");
    ball->transform()->set_position({0, 2, 0});
    ball->AddComponent<CircleCollider2D>()->set_bounciness(c.bounciness);
    auto* rb = ball->AddComponent<Rigidbody2D>();
    rb->set_freezeRotation(true);
    // At 90 degrees a second an unfrozen ball would turn by 180 degrees in the two seconds below.
    rb->set_angularVelocity(90);
    float highestRise = 0;
    for (int i = 0; i < 100; ++i) {
      engine.Tick(0.02);
      // Keeps the peak, because the speed at the end depends on where in a bounce the ball happens
      // to be. Falling speeds are negative, so a ball that stays down leaves this near 0.
      highestRise = std::max(highestRise, rb->velocity().y);
    }
    EXPECT_EQ(highestRise > 2, c.rebounds) << "fastest upward speed " << highestRise;
    EXPECT_NEAR(ball->transform()->localEulerAngles().z, 0, 1e-3) << "a frozen body does not turn";
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// One side of a contact: a bounciness or a friction, depending on the test, and the rule it asks
// for when it is joined with the other side's value.
struct Surface {
  float value;
  PhysicMaterialCombine combine;
};

// A ball dropped on a floor leaves it as the two bouncinesses joined by their rules say, whether
// the floor is a static collider or a (kinematic) body of its own.
TEST(Physics3DTest, BouncinessAndItsCombineRuleDecideTheRebound) {
  // Where the two rules differ, Minimum and Maximum win over Average. 0.9 with Minimum against 0
  // gives 0 and not 0.45, so the ball stays down; 0 against 0.9 with Maximum gives 0.9, so it
  // rebounds. Multiply against Minimum gives 0.09 or 0.1, too little to rebound either way.
  struct Case {
    Surface ball, floor;
    bool rebounds;
    // Left out in most rows; the last two set it and repeat earlier pairs with a floor that has a
    // body.
    bool floorIsBody = false;
  } cases[] = {
      {{0, PhysicMaterialCombine::Average}, {0, PhysicMaterialCombine::Average}, false},
      {{0.9f, PhysicMaterialCombine::Average}, {0.9f, PhysicMaterialCombine::Average}, true},
      {{0.9f, PhysicMaterialCombine::Minimum}, {0, PhysicMaterialCombine::Average}, false},
      {{0, PhysicMaterialCombine::Average}, {0.9f, PhysicMaterialCombine::Maximum}, true},
      {{0.9f, PhysicMaterialCombine::Multiply}, {0.1f, PhysicMaterialCombine::Minimum}, false},
      {{0, PhysicMaterialCombine::Average}, {0.9f, PhysicMaterialCombine::Maximum}, true, true},
      {{0.9f, PhysicMaterialCombine::Minimum}, {0, PhysicMaterialCombine::Average}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    Engine engine;
    auto* floor = GameObject::Create("floor");
    // Kinematic, so the floor is a body but neither falls nor gives way to the ball.
    if (c.floorIsBody) floor->AddComponent<Rigidbody>()->set_isKinematic(true);
    auto* ground = floor->AddComponent<BoxCollider>();
    ground->set_size({10, 1, 10});
    ground->set_bounciness(c.floor.value);
    ground->set_bounceCombine(c.floor.combine);
    auto* ball = GameObject::Create("ball");
    ball->transform()->set_position({0, 3, 0});
    auto* shape = ball->AddComponent<SphereCollider>();
    shape->set_bounciness(c.ball.value);
    shape->set_bounceCombine(c.ball.combine);
    auto* rb = ball->AddComponent<Rigidbody>();
    float fastestRise = 0;
    for (int i = 0; i < 100; ++i) {
      engine.Tick(0.02);
      // The highest upward speed of the whole run, since the ball may be falling again when it
      // ends.
      fastestRise = std::max(fastestRise, rb->velocity().y);
    }
    EXPECT_EQ(fastestRise > 2, c.rebounds) << "fastest upward speed " << fastestRise;
  }
}

// A crate pushed along the floor slides on as far as the joined friction lets it.
TEST(Physics3DTest, FrictionAndItsCombineRuleDecideHowFarACrateSlides) {
  // As with bounciness, a rule other than Average wins: 0 with Minimum against 1 joins to 0 and
  // the crate slides, while 0 against 1 with Maximum joins to 1 and it stops.
  struct Case {
    Surface crate, floor;
    bool slides;
  } cases[] = {
      {{0, PhysicMaterialCombine::Average}, {0, PhysicMaterialCombine::Average}, true},
      {{1, PhysicMaterialCombine::Average}, {1, PhysicMaterialCombine::Average}, false},
      {{0, PhysicMaterialCombine::Minimum}, {1, PhysicMaterialCombine::Average}, true},
      {{0, PhysicMaterialCombine::Average}, {1, PhysicMaterialCombine::Maximum}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    Engine engine;
    auto* floor = GameObject::Create("floor");
    auto* ground = floor->AddComponent<BoxCollider>();
    // Wide enough that a crate sliding 5 * 1.5 = 7.5 units stays on it.
    ground->set_size({100, 1, 100});
    ground->set_friction(c.floor.value);
    ground->set_frictionCombine(c.floor.combine);
    auto* crate = GameObject::Create("crate");
    // The crate's underside starts level with the floor's top at 0.5, so there is no drop to
    // disturb the slide.
    crate->transform()->set_position({0, 1, 0});
    auto* shape = crate->AddComponent<BoxCollider>();
    shape->set_friction(c.crate.value);
    shape->set_frictionCombine(c.crate.combine);
    auto* rb = crate->AddComponent<Rigidbody>();
    // A tick at rest first, so the push is given to a crate already lying on the floor.
    engine.Tick(0.02);
    rb->set_velocity({5, 0, 0});
    for (int i = 0; i < 75; ++i) engine.Tick(0.02);
    EXPECT_EQ(rb->velocity().x > 4, c.slides) << "speed after 1.5 s " << rb->velocity().x;
    if (!c.slides) {
      // Not merely slower than 4 but close to a standstill.
      EXPECT_LT(std::fabs(rb->velocity().x), 0.5f);
    }
  }
}

// Frozen axes do not move or turn, whatever gravity, velocity and contacts do; from scene data
// the constraints are a list of names.
TEST(Physics3DTest, FrozenAxesNeitherMoveNorTurn) {
  // The constraints are pasted into the scene as they are written here: a name in quotes, a list
  // of names, or a bare number as in the fifth row.
  struct Case {
    const char* constraints;  // as scene data writes them
    bool fallsFree;
    int turns;  // 1 tips over, 0 keeps its angle, -1 either (held upright, it may balance)
  } cases[] = {
      {R"("None")", true, 1},
      {R"(["FreezePositionY"])", false, 0},  // held in the air, it touches nothing
      {R"(["FreezePositionX", "FreezePositionZ"])", true, -1},
      {R"("FreezeRotation")", true, 0},
      {"112", true, 0},
      {R"(["FreezePositionY", "FreezeRotationZ"])", false, 0},
  };
  // Scene data refers to components and fields by name, so the types are declared before the first
  // scene is read.
  DeclareEngineTypes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraints);
    Engine engine;
    // A tilted crate lands on its edge and tips over unless it may not turn.
    auto* floor = GameObject::Create("floor");
    floor->AddComponent<BoxCollider>()->set_size({10, 1, 10});
    // The crate starts tilted by 30 degrees about z and moving along x and z, so each frozen axis
    // has something to resist.
    const std::string scene = std::string(R"({"objects": [{"name": "crate",
        "transform": {"localPosition": [0, 2, 0], "localEulerAngles": [0, 0, 30]},
        "components": [{"type": "BoxCollider"},
                       {"type": "Rigidbody", "fields": {"velocity": [1, 0, 2], "constraints": )") +
                              c.constraints + "}}]}]}";
    std::string error;
    auto data = ReadSceneData({reinterpret_cast<const uint8_t*>(scene.data()), scene.size()},
                              "Assets/Scenes/Test.scene", &error);
    // Leaves the test here when the text cannot be read, before data is dereferenced below.
    ASSERT_TRUE(data) << error;
    // The scene holds one object. The floor was made directly and is not in this list.
    GameObject* crate = BuildSceneData(*data).at(0);
    auto* rb = crate->GetComponent<Rigidbody>();
    // Read back from the component, so the checks on single axes below follow what the scene data
    // was turned into.
    const int bits = static_cast<int>(rb->constraints());
    for (int i = 0; i < 60; ++i) engine.Tick(0.02);
    const Vector3 p = crate->transform()->position();
    const Vector3 angles = crate->transform()->localEulerAngles();
    // It starts at 2 and comes to lie near 1, so 1.5 separates a crate that fell from one held in
    // the air.
    EXPECT_EQ(p.y < 1.5f, c.fallsFree) << "y " << p.y;
    if (bits & static_cast<int>(RigidbodyConstraints::FreezePositionY)) {
      EXPECT_NEAR(p.y, 2, 1e-3f);
    }
    if (bits & static_cast<int>(RigidbodyConstraints::FreezePositionX)) {
      EXPECT_NEAR(p.x, 0, 1e-3f);
    }
    if (bits & static_cast<int>(RigidbodyConstraints::FreezePositionZ)) {
      EXPECT_NEAR(p.z, 0, 1e-3f);
    }
    // On a free axis the starting velocity of 1 has to show, or a crate that is stuck for another
    // reason would pass.
    if (!(bits & static_cast<int>(RigidbodyConstraints::FreezePositionX))) {
      EXPECT_GT(p.x, 0.2f);
    }
    // The crate starts at 30 about z and 0 about x. Angles are reported from 0 to 360, so a tiny
    // negative turn about x reads as almost 360 and must not count as turned.
    const bool turned =
        std::fabs(angles.z - 30) > 1 || (std::fabs(angles.x) > 1 && std::fabs(angles.x - 360) > 1);
    // A row with -1 accepts either outcome, so nothing is checked.
    if (c.turns >= 0) {
      EXPECT_EQ(turned, c.turns == 1)
          << "angles " << angles.x << " " << angles.y << " " << angles.z;
    }
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A 2D body's frozen axes stay put under gravity, a velocity of its own and a push from another
// body; from scene data the constraints are a list of names.
// Drag slows a body of itself, the way the step's damping does: v / (1 + dt * drag) each step.
// A body without drag keeps its speed; angular drag slows a spin the same way; a drag set while
// the body moves applies from the next step.
TEST(Physics2DTest, DragSlowsABodyOfItself) {
  DeclareEngineTypes();
  Engine engine;
  // Both bodies start with the same speed and spin and ignore gravity. They are 5 apart in y and
  // move along x, so they do not meet.
  const std::string scene = R"({"objects": [
      {"name": "free", "transform": {"localPosition": [0, 0, 0]},
       "components": [{"type": "CircleCollider2D"},
                      {"type": "Rigidbody2D", "fields": {"gravityScale": 0, "velocity": [4, 0],
                                                         "angularVelocity": 90, "angularDrag": 0}}]},
      {"name": "dragged", "transform": {"localPosition": [0, 5, 0]},
       "components": [{"type": "CircleCollider2D"},
                      {"type": "Rigidbody2D", "fields": {"gravityScale": 0, "velocity": [4, 0],
                                                         "angularVelocity": 90, "drag": 2,
                                                         "angularDrag": 1}}]}]})";
  std::string error;
  auto data = ReadSceneData({reinterpret_cast<const uint8_t*>(scene.data()), scene.size()},
                            "Assets/Scenes/Test.scene", &error);
  ASSERT_TRUE(data) << error;
  const std::vector<GameObject*> objects = BuildSceneData(*data);
  // The objects come back in the order in which the scene lists them.
  auto* free = objects.at(0)->GetComponent<Rigidbody2D>();
  auto* dragged = objects.at(1)->GetComponent<Rigidbody2D>();
  EXPECT_FLOAT_EQ(dragged->drag(), 2);
  // The scene gives this body no drag, so this is the default.
  EXPECT_FLOAT_EQ(free->drag(), 0);
  for (int i = 0; i < 50; ++i) engine.Tick(0.02);
  EXPECT_NEAR(free->velocity().x, 4, 1e-4);
  EXPECT_NEAR(free->angularVelocity(), 90, 1e-3);
  // Each of the 50 steps divides the speed by 1 + 0.02 * 2 = 1.04, which leaves about 0.56 of the
  // 4.
  EXPECT_NEAR(dragged->velocity().x, 4 / std::pow(1.04, 50), 1e-3);
  // Angular drag 1 divides the spin by 1.02 at each step, so 90 falls to about 33.4.
  EXPECT_NEAR(dragged->angularVelocity(), 90 / std::pow(1.02, 50), 1e-2);
  EXPECT_GT(objects.at(0)->transform()->position().x, 3.9f);
  // With v at about 0.56, (4 - 0.56) / 2 is about 1.72.
  EXPECT_LT(objects.at(1)->transform()->position().x, 1.9f) << "it rolled about (4 - v) / drag";

  free->set_drag(-3);  // a negative drag would speed the body up
  EXPECT_FLOAT_EQ(free->drag(), 0);
  free->set_drag(1);
  engine.Tick(0.02);
  // One step after the drag is set the speed has been divided by 1.02 once, to about 3.92.
  EXPECT_NEAR(free->velocity().x, 4 / 1.02, 1e-4);
}

TEST(Physics2DTest, FrozenAxesStayPut) {
  struct Case {
    const char* constraints;
    bool movesX, movesY;
  } cases[] = {
      {R"("None")", true, true},
      {R"(["FreezePositionY"])", true, false},
      {R"(["FreezePositionX"])", false, true},
      {R"("FreezeAll")", false, false},
  };
  DeclareEngineTypes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraints);
    Engine engine;
    // The pusher ignores gravity and comes in from the left at height 2. The boxes start with a
    // gap of 2 between them, and at 6 units a second it catches the crate while a falling one is
    // still partly level with it.
    const std::string scene = std::string(R"({"objects": [
        {"name": "pusher", "transform": {"localPosition": [-3, 2, 0]},
         "components": [{"type": "BoxCollider2D"},
                        {"type": "Rigidbody2D", "fields": {"gravityScale": 0, "velocity": [6, 0]}}]},
        {"name": "crate", "transform": {"localPosition": [0, 2, 0]},
         "components": [{"type": "BoxCollider2D"},
                        {"type": "Rigidbody2D", "fields": {"velocity": [0.5, 0], "constraints": )") +
                              c.constraints + "}}]}]}";
    std::string error;
    auto data = ReadSceneData({reinterpret_cast<const uint8_t*>(scene.data()), scene.size()},
                              "Assets/Scenes/Test.scene", &error);
    ASSERT_TRUE(data) << error;
    // The crate is the second object of the scene; the pusher is the first.
    GameObject* crate = BuildSceneData(*data).at(1);
    // One second in all, enough for the pusher to cover the gap and keep pushing.
    for (int i = 0; i < 50; ++i) engine.Tick(0.02);
    const Vector3 p = crate->transform()->position();
    // The crate's own velocity carries it about 0.5 in this time, so a free crate passes the mark
    // through the push.
    EXPECT_EQ(std::fabs(p.x) > 0.5f, c.movesX) << "x " << p.x;
    EXPECT_EQ(std::fabs(p.y - 2) > 0.5f, c.movesY) << "y " << p.y;
    // Staying under 0.5 is not enough for a frozen axis: it may not give way to the push at all.
    if (!c.movesX) {
      EXPECT_NEAR(p.x, 0, 1e-4f);
    }
    // The same for height, where gravity is what pulls at the crate.
    if (!c.movesY) {
      EXPECT_NEAR(p.y, 2, 1e-4f);
    }
  }
}

}  // namespace
}  // namespace engine

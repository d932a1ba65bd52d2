// Behaviour life cycle, frame order, hooks, destruction and handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/engine/base/log.h"
#include "platform/engine/core/clock.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/time.h"
#include "platform/engine/core/transform.h"
#include "tests/engine/core_test_support.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::Object;
using enginetest::Journal;
using enginetest::Probe;

// One move in a scenario: the action runs, then the journal is emptied and must equal the expected
// text. An empty text asserts that no callback ran.
struct Step {
  std::function<void()> action;  // runs before the check; may tick
  std::string expected;          // journal since the previous step
};

struct Scenario {
  const char* name;
  // Creates the objects and returns the steps. Whatever the set-up logs counts towards the first
  // step, so many scenarios begin with a step that drains the journal or one that expects the
  // set-up's lines.
  std::function<std::vector<Step>(Journal&)> build;
};

TEST(LifeCycle, Scenarios) {
  const Scenario scenarios[] = {
      {"add to active object",
       [](Journal& j) {
         GameObject* go = GameObject::Create("a");
         return std::vector<Step>{
             {[&j, go] { go->AddComponent<Probe>(&j, "A"); }, "A:Awake A:OnEnable"},
             {[] { Engine::Current()->Tick(0.01); }, "A:Start A:Update"},
             {[] { Engine::Current()->Tick(0.01); }, "A:Update"},
         };
       }},
      {"add to inactive object waits for activation",
       [](Journal& j) {
         // Awake belongs to the first activation, not to AddComponent, so adding a component to an
         // inactive object and ticking leave the journal empty.
         GameObject* go = GameObject::Create("a");
         go->SetActive(false);
         return std::vector<Step>{
             {[&j, go] { go->AddComponent<Probe>(&j, "A"); }, ""},
             {[] { Engine::Current()->Tick(0.01); }, ""},
             {[go] { go->SetActive(true); }, "A:Awake A:OnEnable"},
             {[] { Engine::Current()->Tick(0.01); }, "A:Start A:Update"},
         };
       }},
      {"activating a parent reaches descendants",
       [](Journal& j) {
         GameObject* parent = GameObject::Create("p");
         GameObject* child = GameObject::Create("c", parent->transform());
         GameObject* grandchild = GameObject::Create("g", child->transform());
         // Deactivated before the probes are added, so their first Awake comes from activating the
         // parent. The activation passes through the child, which has no probe, to the grandchild.
         // Later the child is switched off while its parent is inactive: that logs nothing, but
         // its own flag then keeps G silent when the parent returns.
         parent->SetActive(false);
         parent->AddComponent<Probe>(&j, "P");
         grandchild->AddComponent<Probe>(&j, "G");
         return std::vector<Step>{
             {[parent] { parent->SetActive(true); }, "P:Awake P:OnEnable G:Awake G:OnEnable"},
             {[parent] { parent->SetActive(false); }, "P:OnDisable G:OnDisable"},
             {[child] { child->SetActive(false); }, ""},
             {[parent] { parent->SetActive(true); }, "P:OnEnable"},
             {[] { Engine::Current()->Tick(0.01); }, "P:Start P:Update"},
         };
       }},
      {"disable and enable; Start only once",
       [](Journal& j) {
         // Start belongs to the first frame in which the behaviour runs; enabling it again repeats
         // OnEnable and goes straight to Update.
         Probe* p = GameObject::Create("a")->AddComponent<Probe>(&j, "A");
         return std::vector<Step>{
             {[] {}, "A:Awake A:OnEnable"},
             {[] { Engine::Current()->Tick(0.01); }, "A:Start A:Update"},
             {[p] { p->set_enabled(false); }, "A:OnDisable"},
             {[] { Engine::Current()->Tick(0.01); }, ""},
             {[p] { p->set_enabled(true); }, "A:OnEnable"},
             {[] { Engine::Current()->Tick(0.01); }, "A:Update"},
         };
       }},
      {"disabled before its first frame starts when enabled",
       [](Journal& j) {
         // Start is still owed after the disable. The tick in between must not use it up, so it
         // comes in the first frame after enabling.
         Probe* p = GameObject::Create("a")->AddComponent<Probe>(&j, "A");
         return std::vector<Step>{
             {[p] { p->set_enabled(false); }, "A:Awake A:OnEnable A:OnDisable"},
             {[] { Engine::Current()->Tick(0.01); }, ""},
             {[p] { p->set_enabled(true); }, "A:OnEnable"},
             {[] { Engine::Current()->Tick(0.01); }, "A:Start A:Update"},
         };
       }},
      {"Destroy of its own object during Update takes effect at the end of the frame",
       [](Journal& j) {
         GameObject* a = GameObject::Create("a");
         Probe* pa = a->AddComponent<Probe>(&j, "A");
         // Destroy only marks the object. B still gets its Update in the same pass, and A's
         // OnDisable and OnDestroy follow once the updates are done.
         pa->onUpdate = [](Probe& self) { Object::Destroy(self.gameObject()); };
         GameObject::Create("b")->AddComponent<Probe>(&j, "B");
         return std::vector<Step>{
             {[&j] { j.Take(); }, ""},
             {[] { Engine::Current()->Tick(0.01); },
              "A:Start B:Start A:Update B:Update A:OnDisable A:OnDestroy"},
             {[] { Engine::Current()->Tick(0.01); }, "B:Update"},
         };
       }},
      {"DestroyImmediate of its own object during Update; later behaviours still run",
       [](Journal& j) {
         Probe* pa = GameObject::Create("a")->AddComponent<Probe>(&j, "A");
         // Here the teardown callbacks run inside A's own Update, so they come before B:Update.
         // The pass must carry on after the behaviour it was calling has gone.
         pa->onUpdate = [](Probe& self) { Object::DestroyImmediate(self.gameObject()); };
         GameObject::Create("b")->AddComponent<Probe>(&j, "B");
         return std::vector<Step>{
             {[&j] { j.Take(); }, ""},
             {[] { Engine::Current()->Tick(0.01); },
              "A:Start B:Start A:Update A:OnDisable A:OnDestroy B:Update"},
             {[] { Engine::Current()->Tick(0.01); }, "B:Update"},
         };
       }},
      {"a behaviour destroyed earlier in the pass gets no Update",
       [](Journal& j) {
         Probe* pa = GameObject::Create("a")->AddComponent<Probe>(&j, "A");
         Probe* pb = GameObject::Create("b")->AddComponent<Probe>(&j, "B");
         // The handle is resolved only when A updates. B has already had its Start, because all
         // the starts of a frame come before its first Update.
         engine::ObjectHandle hb = pb->handle();
         pa->onUpdate = [hb](Probe&) { Object::DestroyImmediate(Object::Resolve(hb)); };
         return std::vector<Step>{
             {[&j] { j.Take(); }, ""},
             {[] { Engine::Current()->Tick(0.01); },
              "A:Start B:Start A:Update B:OnDisable B:OnDestroy"},
         };
       }},
      {"object created during Update takes part from the next frame",
       [](Journal& j) {
         Probe* pa = GameObject::Create("a")->AddComponent<Probe>(&j, "A");
         pa->onUpdate = [&j](Probe& self) {
           self.onUpdate = nullptr;
           // AddComponent calls Awake and OnEnable at once, in the middle of the pass, while Start
           // and Update wait. In the next frame B:Start comes before A:Update, since starts lead
           // the frame.
           GameObject::Create("b")->AddComponent<Probe>(&j, "B");
         };
         return std::vector<Step>{
             {[&j] { j.Take(); }, ""},
             {[] { Engine::Current()->Tick(0.01); }, "A:Start A:Update B:Awake B:OnEnable"},
             {[] { Engine::Current()->Tick(0.01); }, "B:Start A:Update B:Update"},
         };
       }},
      {"destroying a parent: every OnDisable, then every OnDestroy",
       [](Journal& j) {
         GameObject* p = GameObject::Create("p");
         GameObject* c = GameObject::Create("c", p->transform());
         p->AddComponent<Probe>(&j, "P");
         c->AddComponent<Probe>(&j, "C");
         // The two callbacks go over the whole hierarchy in separate rounds, parent before child,
         // so no OnDestroy runs while a descendant is still enabled.
         return std::vector<Step>{
             {[&j] { j.Take(); }, ""},
             {[p] { Object::DestroyImmediate(p); },
              "P:OnDisable C:OnDisable P:OnDestroy C:OnDestroy"},
         };
       }},
      {"never-awoken behaviour gets no OnDestroy",
       [](Journal& j) {
         GameObject* go = GameObject::Create("a");
         go->SetActive(false);
         // The object is never active, so Awake never ran, and OnDestroy is only given to a
         // behaviour that has had its Awake.
         go->AddComponent<Probe>(&j, "A");
         return std::vector<Step>{{[go] { Object::DestroyImmediate(go); }, ""}};
       }},
      {"moving under an inactive parent disables",
       [](Journal& j) {
         GameObject* hidden = GameObject::Create("hidden");
         hidden->SetActive(false);
         GameObject* go = GameObject::Create("a");
         go->AddComponent<Probe>(&j, "A");
         return std::vector<Step>{
             {[&j] { j.Take(); }, ""},
             {[go, hidden] { go->transform()->SetParent(hidden->transform()); }, "A:OnDisable"},
             {[go] { go->transform()->SetParent(nullptr); }, "A:OnEnable"},
         };
       }},
      {"destroying a component only",
       [](Journal& j) {
         GameObject* go = GameObject::Create("a");
         // The destroyed component still gets its first Start and Update, because removal waits
         // for the end of the frame. The object itself stays, and the last step queries it.
         Probe* p = go->AddComponent<Probe>(&j, "A");
         return std::vector<Step>{
             {[&j] { j.Take(); }, ""},
             {[p] { Object::Destroy(p); }, ""},
             {[] { Engine::Current()->Tick(0.01); }, "A:Start A:Update A:OnDisable A:OnDestroy"},
             {[go] { EXPECT_EQ(go->GetComponent<Probe>(), nullptr); }, ""},
         };
       }},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    Journal j;  // outlives the engine, whose teardown still logs
    // A new engine per scenario keeps leftover objects from ticking in the next one; the steps
    // reach it through Engine::Current().
    Engine e;
    std::vector<Step> steps = s.build(j);
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      steps[i].action();
      EXPECT_EQ(j.Take(), steps[i].expected);
    }
  }
}

// Logs the three update callbacks and, through a coroutine started in Update, the point at which
// routines waiting for the end of the frame resume.
class PhaseProbe : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "PhaseProbe"; }
  explicit PhaseProbe(Journal* j) : j_(j) {}
  void FixedUpdate() override { j_->Add("FixedUpdate"); }
  void Update() override {
    j_->Add("Update");
    StartCoroutine(Waits());
  }
  void LateUpdate() override { j_->Add("LateUpdate"); }
  engine::Routine Waits() {
    co_await engine::EndOfFrame{};
    j_->Add("routine:EndOfFrame");
  }

 private:
  Journal* j_;
};

TEST(FrameLoop, PhasesRunInOrder) {
  Journal j;
  Engine e;
  using engine::FramePhase;
  // Phases that PhaseProbe also logs carry the "hook:" prefix, so the journal can show that a
  // phase's hooks run after the behaviours' own callbacks, and the EndOfFrame hook after the
  // waiting routines.
  const std::pair<FramePhase, const char*> phases[] = {
      {FramePhase::EarlyUpdate, "EarlyUpdate"},
      {FramePhase::FixedUpdate, "hook:FixedUpdate"},
      {FramePhase::Physics, "Physics"},
      {FramePhase::Collisions, "Collisions"},
      {FramePhase::Input, "Input"},
      {FramePhase::Update, "hook:Update"},
      {FramePhase::Tweens, "Tweens"},
      {FramePhase::LateUpdate, "hook:LateUpdate"},
      {FramePhase::Render, "Render"},
      {FramePhase::EndOfFrame, "hook:EndOfFrame"},
      {FramePhase::DeferredRelease, "DeferredRelease"},
  };
  for (auto [phase, name] : phases) {
    // The name is copied into the hook because the loop variables are gone by the time the frame
    // runs.
    e.AddHook(phase, [&j, name = std::string(name)] { j.Add(name); });
  }
  GameObject::Create("a")->AddComponent<PhaseProbe>(&j);
  // One default fixed step of 0.02 fits exactly, so each fixed phase appears once in the journal.
  e.Tick(0.02);
  EXPECT_EQ(j.Take(),
            "EarlyUpdate FixedUpdate hook:FixedUpdate Physics Collisions Input Update hook:Update "
            "Tweens LateUpdate hook:LateUpdate Render routine:EndOfFrame hook:EndOfFrame "
            "DeferredRelease");
}

TEST(FrameLoop, FixedStepsFollowScaledTimeWithACap) {
  struct Case {
    float timeScale;
    std::vector<double> frames;
    int steps;
  };
  // With steps of 0.02, a frame of 0.05 runs two and carries 0.01 over, which the next 0.01
  // completes to a third. One second is cut to about 0.333, which holds 16 whole steps. At half
  // scale 0.04 counts as 0.02, one step, and at scale 0 no time builds up.
  const Case cases[] = {
      {1, {0.01}, 0},       {1, {0.01, 0.01}, 1}, {1, {0.05}, 2},
      {1, {0.05, 0.01}, 3}, {1, {1.0}, 16},  // capped at maximumDeltaTime's worth
      {0.5, {0.04}, 1},     {0, {0.5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.timeScale << " frames " << c.frames.size()
                                    << " first " << c.frames[0]);
    Engine e;
    int steps = 0;
    // The physics phase runs once per fixed step, so counting it counts the steps.
    e.AddHook(engine::FramePhase::Physics, [&] { ++steps; });
    engine::Time::set_timeScale(c.timeScale);
    for (double dt : c.frames) e.Tick(dt);
    EXPECT_EQ(steps, c.steps);
  }
}

// A vanishing fixed step used to keep the step loop running forever.
TEST(FrameLoop, TinyFixedStepsAreFlooredAndCapped) {
  struct Case {
    float fixedDeltaTime;  // through the setter
    float directStep;      // written straight into the time state when > 0 (or NaN)
    float maximumDeltaTime;
    double frame;
    int steps;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The floor is 0.0001: a frame of 0.02 then holds 200 steps and one of 0.01 holds 100. The last
  // case would need a million steps, so the limit per frame decides.
  const Case cases[] = {
      {1e-7f, 0, 0.3333333f, 0.02, 200},  // floored to kMinFixedDeltaTime
      {1e-30f, 0, 0.3333333f, 0.01, 100},
      {0.02f, 1e-9f, 0.3333333f, 0.02, 200},
      {0.02f, nan, 0.3333333f, 0.02, 200},
      {0.02f, 1e-4f, 1e6f, 100.0, engine::kMaxFixedStepsPerFrame},  // capped per frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.fixedDeltaTime << " direct " << c.directStep
                                    << " frame " << c.frame);
    Engine e;
    int steps = 0;
    e.AddHook(engine::FramePhase::FixedUpdate, [&] { ++steps; });
    engine::Time::set_fixedDeltaTime(c.fixedDeltaTime);
    EXPECT_GE(engine::Time::fixedDeltaTime(), engine::kMinFixedDeltaTime);
    // Goes round the setter to show that the loop applies the floor itself. NaN compares unequal
    // to 0, so this condition lets it through as well.
    if (c.directStep != 0) e.time().fixedDeltaTime = c.directStep;
    // Raised in the last case so that the limit on frame time does not cut the frame before the
    // limit on steps is reached.
    engine::Time::set_maximumDeltaTime(c.maximumDeltaTime);
    e.Tick(c.frame);
    // One step of slack, because float rounding may put the last step on either side of the
    // frame's end.
    EXPECT_NEAR(steps, c.steps, 1);
    steps = 0;
    e.Tick(0);  // nothing carried over past the cap
    EXPECT_LE(steps, 1);
  }
}

TEST(FrameLoop, TimeValues) {
  Engine e;
  engine::Time::set_timeScale(0.5f);
  e.Tick(0.25);
  e.Tick(0.25);
  // Two frames of 0.25 at half scale: the scaled clock stands at 0.25 and the unscaled one at 0.5.
  // The real time also equals the sum of the ticks, so it follows the time passed to Tick and not
  // the machine's clock.
  EXPECT_EQ(engine::Time::frameCount(), 2);
  EXPECT_FLOAT_EQ(engine::Time::deltaTime(), 0.125f);
  EXPECT_FLOAT_EQ(engine::Time::unscaledDeltaTime(), 0.25f);
  EXPECT_FLOAT_EQ(engine::Time::time(), 0.25f);
  EXPECT_FLOAT_EQ(engine::Time::unscaledTime(), 0.5f);
  EXPECT_FLOAT_EQ(engine::Time::realtimeSinceStartup(), 0.5f);
  float fixedDelta = -1;
  // During a fixed step deltaTime reads as the fixed step, not as the frame's scaled 0.05.
  // Starting from -1 shows that the hook really ran.
  e.AddHook(engine::FramePhase::FixedUpdate, [&] { fixedDelta = engine::Time::deltaTime(); });
  e.Tick(0.1);
  EXPECT_FLOAT_EQ(fixedDelta, 0.02f);
  EXPECT_FALSE(engine::Time::inFixedTimeStep());
}

TEST(FrameLoop, HooksAddedOrRemovedDuringAPass) {
  Engine e;
  Journal j;
  int self = 0;
  // The hook's id is known only once AddHook returns, so the lambda captures the variable by
  // reference and reads it when it runs.
  self = e.AddHook(engine::FramePhase::Update, [&] {
    j.Add("once");
    e.RemoveHook(self);  // removing itself while running
    // A hook added during a pass waits for the next one, and then runs after those registered
    // earlier: "second added".
    e.AddHook(engine::FramePhase::Update, [&] { j.Add("added"); });
  });
  e.AddHook(engine::FramePhase::Update, [&] { j.Add("second"); });
  // Throws in both frames. The error is logged, and in the second frame the hook registered after
  // it still runs.
  int thrower = e.AddHook(engine::FramePhase::Update, [] { throw std::runtime_error("boom"); });
  engine::ScopedLogCapture log;
  e.Tick(0.01);
  EXPECT_EQ(j.Take(), "once second");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "boom"));
  e.Tick(0.01);
  EXPECT_EQ(j.Take(), "second added");
  // The first removal finds the hook and the second does not, so the result tells whether the id
  // was still registered.
  EXPECT_TRUE(e.RemoveHook(thrower));
  EXPECT_FALSE(e.RemoveHook(thrower));
}

// Overrides no frame callback, so it must not be counted in any phase.
class Quiet : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "Quiet"; }
};
class Busy : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "Busy"; }
  void Update() override { ++updates; }
  int updates = 0;
};

TEST(FrameLoop, OnlyOverriddenPhasesAreDispatched) {
  Engine e;
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Quiet>();
  Busy* busy = go->AddComponent<Busy>();
  e.Tick(0.02);
  // Only Busy is counted, although both components are enabled: a behaviour is listed for just the
  // phases it overrides.
  EXPECT_EQ(e.behaviourCount(engine::BehaviourPhase::Update), 1u);
  EXPECT_EQ(e.behaviourCount(engine::BehaviourPhase::LateUpdate), 0u);
  EXPECT_EQ(e.behaviourCount(engine::BehaviourPhase::FixedUpdate), 0u);
  // Switching off and on between frames must not list it twice; a duplicate would make three
  // updates after two ticks.
  busy->set_enabled(false);
  busy->set_enabled(true);
  e.Tick(0.02);
  EXPECT_EQ(busy->updates, 2);
  EXPECT_EQ(e.behaviourCount(engine::BehaviourPhase::LateUpdate), 0u);
}

// Its Update is still called after its Awake has thrown, which the two separate log checks below
// rely on.
class Thrower : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "Thrower"; }
  void Awake() override { throw std::runtime_error("awake failed"); }
  void Update() override { throw std::runtime_error("update failed"); }
};

TEST(FrameLoop, ExceptionsFromCallbacksAreLoggedAndTheFrameGoesOn) {
  Engine e;
  engine::ScopedLogCapture log;
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Thrower>();
  Busy* busy = go->AddComponent<Busy>();
  e.Tick(0.01);
  // The message names the type, the callback and the object, followed by the exception's own text.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Thrower.Awake of 'a': awake failed"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "update failed"));
  EXPECT_EQ(busy->updates, 1);
}

TEST(Handles, ResolveToNothingOnceDestroyed) {
  // Taken before the engine exists, so the comparison at the end also covers objects the engine
  // made for itself.
  size_t baseline = Object::LiveCount();
  {
    Engine e;
    GameObject* parent = GameObject::Create("p");
    GameObject* child = GameObject::Create("c", parent->transform());
    Busy* comp = child->AddComponent<Busy>();
    // Collected while the objects live. Once they are destroyed the raw pointers may not be
    // followed, and a handle is the way to ask whether an object is still there.
    engine::ObjectHandle hp = parent->handle(), hc = child->handle(), hb = comp->handle(),
                         ht = child->transform()->handle();

    Object::Destroy(parent);
    Object::Destroy(parent);  // twice is harmless
    EXPECT_EQ(Object::Resolve(hp), parent) << "Destroy waits for the end of the frame";
    e.Tick(0.25);
    // Destroying the parent takes the child, its component and its transform along, so all four
    // handles resolve to null.
    for (auto h : {hp, hc, hb, ht}) EXPECT_EQ(Object::Resolve(h), nullptr);
    EXPECT_EQ(e.gameObjectCount(), 0u);

    GameObject* other = GameObject::Create("o");
    engine::ObjectHandle ho = other->handle();
    Object::DestroyImmediate(other);
    EXPECT_EQ(Object::Resolve(ho), nullptr);

    GameObject* delayed = GameObject::Create("d");
    // The delay is counted in ticked time: 0.25 leaves the object alive and the second 0.25
    // reaches the 0.5.
    Object::Destroy(delayed, 0.5f);
    e.Tick(0.25);
    EXPECT_NE(Object::Resolve(delayed->handle()), nullptr);
    engine::ObjectHandle hd = delayed->handle();
    e.Tick(0.25);
    EXPECT_EQ(Object::Resolve(hd), nullptr);

    // Left alive on purpose, so that the engine's destructor has something to free before the
    // count is compared.
    GameObject::Create("left for the engine")->AddComponent<Busy>();
  }
  EXPECT_EQ(Object::LiveCount(), baseline) << "engine teardown frees every object";
}

TEST(Handles, EngineTeardownRunsOnDestroy) {
  // Declared outside the engine's scope because the destructor still writes to it. Taking the
  // journal first leaves only the teardown's lines.
  Journal j;
  {
    Engine e;
    GameObject::Create("a")->AddComponent<Probe>(&j, "A");
    j.Take();
  }
  EXPECT_EQ(j.Take(), "A:OnDisable A:OnDestroy");
  EXPECT_EQ(Engine::Current(), nullptr);
}

TEST(GameObjects, FindAndComponentQueries) {
  Engine e;
  GameObject* canvas = GameObject::Create("Canvas");
  GameObject* panel = GameObject::Create("Panel", canvas->transform());
  GameObject* button = GameObject::Create("Button", panel->transform());
  button->AddComponent<Busy>();
  panel->AddComponent<Quiet>();
  // A bare name matches at any depth, whereas a name with slashes is followed from a root object.
  EXPECT_EQ(GameObject::Find("Button"), button);
  EXPECT_EQ(GameObject::Find("Canvas/Panel/Button"), button);
  EXPECT_EQ(GameObject::Find("Panel/Button"), nullptr) << "a path starts at a root";
  EXPECT_EQ(canvas->GetComponentInChildren<Busy>(), button->GetComponent<Busy>());
  EXPECT_EQ(button->GetComponentInParent<Quiet>(), panel->GetComponent<Quiet>());
  // The look-up by string uses the component's type name and finds the built-in transform too.
  EXPECT_EQ(button->GetComponent("Transform"), button->transform());

  // The button's own flag stays on, but an inactive ancestor is enough to hide it from searches
  // unless they ask for inactive objects.
  panel->SetActive(false);
  EXPECT_EQ(GameObject::Find("Button"), nullptr) << "only active objects are found";
  EXPECT_EQ(canvas->GetComponentInChildren<Busy>(), nullptr);
  EXPECT_EQ(canvas->GetComponentInChildren<Busy>(true), button->GetComponent<Busy>());
  // Finds Quiet on the panel and Busy on the button. The next query leaves out inactive objects,
  // so it gets only the canvas's own transform.
  EXPECT_EQ(canvas->GetComponentsInChildren<engine::Behaviour>(true).size(), 2u);
  EXPECT_EQ(canvas->GetComponentsInChildren<engine::Transform>().size(), 1u);
}

TEST(GameObjects, ComponentsShareTheObjectName) {
  Engine e;
  GameObject* go = GameObject::Create("first");
  Busy* b = go->AddComponent<Busy>();
  // A component has no separate name once attached: setting it renames the object, and the
  // transform reports the new name as well.
  b->set_name("renamed");
  EXPECT_EQ(go->name(), "renamed");
  EXPECT_EQ(go->transform()->name(), "renamed");
}

// Names are kept where they are used: a scene object holds its own, its components answer with
// it, and other objects (assets, an unattached component) keep theirs aside.
TEST(GameObjects, NamesStayWithTheirObjects) {
  Engine e;
  // A plain Object that belongs to no scene object, created on the stack, so its lifetime follows
  // the braces.
  struct Asset : Object {
    using Object::Object;
    std::string_view TypeName() const override { return "Asset"; }
  };
  Asset a("a"), b("b"), nameless;
  EXPECT_EQ(a.name(), "a");
  EXPECT_EQ(b.name(), "b");
  EXPECT_EQ(nameless.name(), "");
  a.set_name("renamed");
  // An empty name replaces the old one; it does not mean "leave unchanged".
  b.set_name("");
  nameless.set_name("late");
  EXPECT_EQ(a.name(), "renamed");
  EXPECT_EQ(b.name(), "");
  EXPECT_EQ(nameless.name(), "late");
  {
    Asset brief("brief");  // its name goes with it
  }
  EXPECT_EQ(Asset("brief").name(), "brief");

  Busy loose;
  loose.set_name("loose");
  EXPECT_EQ(loose.name(), "loose") << "an unattached component keeps a name of its own";
  GameObject* go = GameObject::Create("holder");
  EXPECT_EQ(go->transform()->name(), "holder");
}

// The component list keeps the order components were added in as it grows past the transform,
// and a destroyed component leaves it in place.
TEST(GameObjects, ComponentsKeepTheirOrderThroughGrowthAndRemoval) {
  Engine e;
  GameObject* go = GameObject::Create("many");
  std::vector<Busy*> added;
  for (int i = 0; i < 9; ++i) added.push_back(go->AddComponent<Busy>());
  // Removes the first, the middle and the last of the nine, so closing a gap is tried at both ends
  // and inside the list.
  Object::DestroyImmediate(added[0]);
  Object::DestroyImmediate(added[4]);
  Object::DestroyImmediate(added[8]);
  const auto& list = go->components();
  // The transform is always there and comes first: 10 components less 3 leaves 7, the transform
  // and six others.
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].get(), go->transform());
  const Busy* expected[] = {added[1], added[2], added[3], added[5], added[6], added[7]};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(list[i + 1].get(), expected[i]) << i;
  EXPECT_EQ(go->GetComponents<Busy>().size(), 6u);
}

TEST(Scenes, UnloadDestroysObjectsAndMoveKeepsThem) {
  Journal j;
  Engine e;
  engine::Scene* first = e.activeScene();
  GameObject* keep = GameObject::Create("keep");
  GameObject::Create("gone")->AddComponent<Probe>(&j, "G");
  engine::Scene* second = e.CreateScene("Second");
  // Must come before the unload, which destroys everything still in the first scene. "gone" was
  // created in that scene too and stays there.
  ASSERT_TRUE(e.MoveGameObjectToScene(keep, second));
  e.UnloadScene(first);
  EXPECT_EQ(j.Take(), "G:Awake G:OnEnable G:OnDisable G:OnDestroy");
  // Nobody chose the second scene: with the active one unloaded, the remaining scene takes its
  // place.
  EXPECT_EQ(e.activeScene(), second);
  EXPECT_EQ(GameObject::Find("keep"), keep);
  EXPECT_EQ(second->GetRootGameObjects(), std::vector<GameObject*>{keep});
}

}  // namespace

namespace {

TEST(Clock, ThrottlingWaitsBetweenFramesButNotBeforeTheFirst) {
  // On a clock of the test's own: a loaded machine may stall the real one between any two
  // reads, so how long a frame that waits for nothing took says nothing there.
  using namespace std::chrono_literals;
  // Time stands still unless the wait function moves it, so the durations below are exact.
  auto now = engine::Clock::SteadyClock::time_point{};
  int waits = 0;
  engine::Clock::TimeSource source{[&] { return now; },
                                   [&](auto until) {
                                     ++waits;
                                     // Taking the later of the two keeps time from running
                                     // backwards when the deadline has already passed.
                                     now = std::max(now, until);
                                   }};
  engine::Engine e;
  engine::Clock clock(e, 4, source);  // a 250 ms budget
  // The first frame has no predecessor to keep a distance from, so it starts at once and takes no
  // time.
  double first = clock.Tick();
  EXPECT_EQ(waits, 0);
  double second = clock.Tick();
  EXPECT_LT(first, 0.125);
  EXPECT_GE(second, 0.25);
  EXPECT_EQ(e.frameCount(), 2u);
  // Tick returns the same duration that it feeds to the engine, so the returned values add up to
  // the engine's unscaled time.
  EXPECT_NEAR(e.time().unscaledTime, first + second, 1e-9);
  // A rate of 0 turns the throttle off.
  clock.set_fps(0);
  const int waitsBefore = waits;
  EXPECT_LT(clock.Tick(), 0.125);
  EXPECT_EQ(waits, waitsBefore) << "an unthrottled clock waits for nothing";

  // The steady clock and its sleep, as a run has them: the wait is never shorter than the budget.
  engine::Engine real;
  engine::Clock throttled(real, 4);
  // Sets the start of the schedule without waiting; the next call is the one held back for the 250
  // ms.
  throttled.Tick();
  EXPECT_GE(throttled.Tick(), 0.25);
}

TEST(Clock, ASlowFrameIsMadeUpByTheFramesAfterItSoTheRateDoesNotDrift) {
  // A clock of the test's own: every wait wakes 5 ms late, as a loaded machine's do.
  using namespace std::chrono_literals;
  auto now = engine::Clock::SteadyClock::time_point{};
  engine::Clock::TimeSource source{[&] { return now; },
                                   [&](auto until) { now = std::max(now, until) + 5ms; }};
  engine::Engine e;
  engine::Clock clock(e, 10, source);  // 100 ms slots
  // At 10 frames a second the first tick starts the schedule at 0. The second waits for 100 ms and
  // wakes at 105.
  clock.Tick();
  clock.Tick();
  now += 190ms;  // a frame 90 ms past its slot
  double total = 0;
  // Each tick returns the time since the one before, so the sum spans from the late wake at 105 ms
  // to the one at 405 ms. The first tick takes in the slow frame, and the later ones keep to the
  // original slots.
  for (int i = 0; i < 3; ++i) total += clock.Tick();
  // Slots 2, 3 and 4 end 300 ms after slot 1, plus the last wake-up's 5 ms; a clock that counts
  // each wait from the frame before would end at 390 ms.
  EXPECT_NEAR(total, 0.300, 1e-6);
  // Far behind, the schedule starts anew instead of running frames back to back.
  now += 350ms;
  // Time is now 755 ms, well past slots 5 to 7. This tick takes in the delay and restarts the
  // schedule there, so the next slot ends at 855 and the wait wakes at 860, 105 ms later. On the
  // old schedule the next tick would come sooner.
  clock.Tick();
  EXPECT_NEAR(clock.Tick(), 0.105, 1e-6);
}

}  // namespace

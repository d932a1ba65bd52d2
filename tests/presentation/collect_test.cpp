/*
 * Drives two collect components through an engine ticked by hand and checks the result from
 * outside. A run puts its icon copies under a "parentOfCurrency" child of the owner, moves them to
 * a target, shows spark copies there, calls back and later destroys that child. The fixture builds
 * the owner and the two templates, and its helpers find the run's objects again by name. Time
 * passes only through Step, so the assertions depend on how many ticks come before them and how
 * long each one is.
 */
#include "host/presentation/collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/base/random.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/time.h"
#include "platform/engine/core/transform.h"

namespace {

using AppFramework::RandomRangeCollect;
using AppFramework::RandomSpeedCollect;
using engine::GameObject;
using engine::Vector3;

class CollectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed makes the random launches and scatter points repeatable. The range test expects
    // this seed to give a shuffled finishing order, so a new value can fail it.
    engine::Random::InitState(20240611);
    owner = GameObject::Create("Counter");
    owner->transform()->set_position({-3, 1, 0});
    icon = GameObject::Create("coin");
    boom = GameObject::Create("spark");
  }
  // The time scale is static and not a member of the fixture's engine, so it is put back here even
  // when a test stops early at zero.
  void TearDown() override { engine::Time::set_timeScale(1); }

  GameObject* Parent() const {
    for (int i = 0; i < owner->transform()->childCount(); ++i) {
      GameObject* go = owner->transform()->GetChild(i)->gameObject();
      // A destroyed parent may still be listed as a child; skipping it lets a null result mean
      // that the run is gone.
      if (go->name() == "parentOfCurrency" && !go->IsDestroyed()) return go;
    }
    return nullptr;
  }
  // The run's copies of a template (not the template copy itself), in creation order.
  std::vector<GameObject*> Copies(const std::string& name) const {
    std::vector<GameObject*> out;
    GameObject* parent = Parent();
    if (!parent) return out;
    for (int i = 0; i < parent->transform()->childCount(); ++i) {
      GameObject* go = parent->transform()->GetChild(i)->gameObject();
      // Each instantiation appends "(Clone)": the run's copy of the template is "coin(Clone)", and
      // an icon made from that copy is "coin(Clone)(Clone)".
      if (go->name() == name + "(Clone)(Clone)" && !go->IsDestroyed()) out.push_back(go);
    }
    return out;
  }
  void Step(double dt, int n = 1) {
    for (int i = 0; i < n; ++i) e.Tick(dt);
  }

  engine::Engine e;
  GameObject* owner = nullptr;
  GameObject* icon = nullptr;
  GameObject* boom = nullptr;
};

void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(CollectTest, SpeedVariantLandsEveryIconOnTheTargetAtUsetimeWhateverItsLaunch) {
  int calls = 0;
  const Vector3 from{1, 2, 0}, to{10, -4, 0};
  Step(0.125);  // a frame before the call, so its time step is the one the icons start with
  RandomSpeedCollect::getRandomSpeedCollect(owner)->BoombToCollectCurrency(
      icon, boom, 5, from.x, from.y, from.z, to.x, to.y, to.z, 6, 6, 0, 0.5f, 0, [&] { ++calls; });
  ASSERT_NE(Parent(), nullptr);
  ExpectNear(Parent()->transform()->position(), from);
  // Asking again must give back the component already on the owner, not add a second one.
  EXPECT_EQ(RandomSpeedCollect::getRandomSpeedCollect(owner),
            owner->GetComponent<RandomSpeedCollect>());
  std::vector<GameObject*> icons = Copies("coin");
  ASSERT_EQ(icons.size(), 5u) << "a stagger of 0 starts every icon in the same frame";

  // The frame of the call already counts for 0.125, so two more ticks give 0.125 + 2 × 0.125 =
  // 0.375.
  Step(0.125, 2);  // t = 0.375 of 0.5: on their way, each on its own path
  std::vector<float> ys;
  for (GameObject* i : icons) {
    EXPECT_TRUE(i->activeSelf());
    EXPECT_GT(Vector3::Distance(i->transform()->position(), to), 0.01f);
    ys.push_back(i->transform()->position().y);
  }
  // Sorting puts the lowest and highest y at the ends, so their difference is the spread of the
  // paths.
  std::sort(ys.begin(), ys.end());
  EXPECT_GT(ys.back() - ys.front(), 0.01f) << "random launches give different paths";
  EXPECT_EQ(Copies("spark").size(), 0u);
  EXPECT_EQ(calls, 0);

  Step(0.125);  // t = 0.5
  for (GameObject* i : icons) ExpectNear(i->transform()->position(), to);
  Step(0.125);  // the routine goes on after its frame's wait
  for (GameObject* i : icons) EXPECT_FALSE(i->activeSelf()) << "an icon that arrived is hidden";
  std::vector<GameObject*> sparks = Copies("spark");
  ASSERT_EQ(sparks.size(), 5u);
  for (GameObject* s : sparks) {
    EXPECT_TRUE(s->activeSelf());
    ExpectNear(s->transform()->position(), to);
  }
  Step(0.125);
  ASSERT_EQ(calls, 1);
  // Three ticks make 0.75 s since the callback, short of the one-second linger; the two after them
  // reach 1.25 s.
  Step(0.25, 3);
  EXPECT_NE(Parent(), nullptr) << "the run lingers a second after the callback";
  Step(0.25, 2);
  EXPECT_EQ(Parent(), nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(icon->IsDestroyed()) << "the supplied templates are the script's";
}

TEST_F(CollectTest, StaggerRunsOnRealTimeWhileTheTimeScaleIsZero) {
  engine::Time::set_timeScale(0);
  Step(0.1);
  RandomSpeedCollect::getRandomSpeedCollect(owner)->BoombToCollectCurrency(
      icon, boom, 4, 0, 0, 0, 5, 0, 0, 1, 1, 1, 1, 0.25f, nullptr);
  EXPECT_EQ(Copies("coin").size(), 1u);
  // One icon starts within the call and one more after each 0.25 s tick: 1 + 3 = 4.
  Step(0.25, 3);
  std::vector<GameObject*> icons = Copies("coin");
  EXPECT_EQ(icons.size(), 4u) << "one icon per quarter second of real time";
  for (GameObject* i : icons) ExpectNear(i->transform()->position(), {0, 0, 0});

  engine::Time::set_timeScale(1);
  // Two seconds of scaled time outlast the flight time of 1.
  Step(0.25, 8);
  EXPECT_EQ(Copies("spark").size(), 4u) << "motion resumes with scaled time";
}

TEST_F(CollectTest, ZeroUsetimeOrSpeedsArriveAtOnce) {
  int calls = 0;
  RandomSpeedCollect::getRandomSpeedCollect(owner)->BoombToCollectCurrency(
      icon, boom, 3, 0, 0, 0, 4, 4, 0, 2, 2, 2, 0, 0, [&] { ++calls; });
  // No tick has run since the call, so arrival and sparks must both happen inside it.
  for (GameObject* i : Copies("coin")) ExpectNear(i->transform()->position(), {4, 4, 0});
  EXPECT_EQ(Copies("spark").size(), 3u);
  Step(0.1);
  EXPECT_EQ(calls, 1);

  calls = 0;
  auto* range = RandomRangeCollect::getRandomRangeCollect(owner);
  // Covers a scatter speed of zero and a flight speed below zero. The first run's parent may still
  // be lingering, so only the callback count is checked.
  range->BoombToCollectCurrency(icon, boom, 3, 0, 0, 0, -4, 2, 0, 3, 0, 0, -1, 0, [&] { ++calls; });
  Step(0.1, 2);
  EXPECT_EQ(calls, 1) << "no speed to move at: scattered and collected at once";
}

TEST_F(CollectTest, CountZeroStillCallsBackAfterTheHoldAndRemovesTheParentASecondLater) {
  int calls = 0;
  Step(0.25);
  RandomRangeCollect::getRandomRangeCollect(owner)->BoombToCollectCurrency(
      icon, boom, 0, 0, 0, 0, 1, 1, 0, 2, 5, 0.5f, 5, 0, [&] { ++calls; });
  ASSERT_NE(Parent(), nullptr);
  Step(0.25);
  EXPECT_EQ(calls, 0) << "the hold of timeToStop comes first";
  // The second tick completes the hold: 2 × 0.25 = 0.5. From there four more ticks make up the
  // second before the parent goes.
  Step(0.25);
  EXPECT_EQ(calls, 1);
  Step(0.25, 3);
  EXPECT_NE(Parent(), nullptr);
  Step(0.25);
  EXPECT_EQ(Parent(), nullptr);
  EXPECT_EQ(calls, 1);
}

TEST_F(CollectTest, RangeVariantFliesIconsInTheOrderTheyFinishedScattering) {
  // Scatter points lie in the source's plane; the target is off it, so leaving shows in z.
  const Vector3 from{0, 0, 0}, to{0, 0, 50};
  // At 0.01 s per tick, a stagger of 0.5 is the 50-frame gap checked at the end.
  const float stagger = 0.5f, speedToBoom = 1, range = 4;
  Step(0.01);
  int calls = 0;
  RandomRangeCollect::getRandomRangeCollect(owner)->BoombToCollectCurrency(
      icon, boom, 5, from.x, from.y, from.z, to.x, to.y, to.z, range, speedToBoom, 0.3f, 100,
      stagger, [&] { ++calls; });
  // Watch every icon: when it stops at its scatter point, and when it leaves it for the target.
  std::vector<Vector3> last(5);
  std::vector<int> leftAt(5, -1);
  std::vector<Vector3> scatter(5);
  // The cap of 2000 frames, 20 s, ends the loop if the callback never comes.
  for (int frame = 0; frame < 2000 && calls == 0; ++frame) {
    Step(0.01);
    std::vector<GameObject*> icons = Copies("coin");
    for (size_t i = 0; i < icons.size(); ++i) {
      const Vector3 p = icons[i]->transform()->position();
      // The first frame with z above zero is the departure, so the position from the frame before
      // is the scatter point. Index i stays with one icon because copies are listed in creation
      // order and hidden ones remain in the list.
      if (leftAt[i] < 0 && p.z > 0) {
        leftAt[i] = frame;
        scatter[i] = last[i];
      }
      last[i] = p;
    }
  }
  ASSERT_EQ(calls, 1);
  // Icon i started at stagger × i and needed its distance / speed to scatter.
  std::vector<int> byFinish{0, 1, 2, 3, 4}, byFlight{0, 1, 2, 3, 4};
  // For example, icon 0 scattering 3 units finishes at 3 s, while icon 1 scattering 2 units
  // finishes at 0.5 + 2 = 2.5 s and must fly first.
  auto finish = [&](int i) {
    return stagger * i + Vector3::Distance(from, scatter[i]) / speedToBoom;
  };
  std::sort(byFinish.begin(), byFinish.end(), [&](int a, int b) { return finish(a) < finish(b); });
  std::sort(byFlight.begin(), byFlight.end(), [&](int a, int b) { return leftAt[a] < leftAt[b]; });
  for (int i = 0; i < 5; ++i) {
    EXPECT_LE(Vector3::Distance(from, scatter[i]), range + 1e-3f);
    EXPECT_GE(leftAt[i], 0);
  }
  EXPECT_EQ(byFlight, byFinish);
  // Without a shuffled order, a component that simply flew icons in creation order would also pass
  // the comparison above.
  EXPECT_NE(byFinish, (std::vector<int>{0, 1, 2, 3, 4})) << "the seed should shuffle the order";
  // The flights are staggered in that order, half a second apart.
  for (int k = 1; k < 5; ++k) EXPECT_NEAR(leftAt[byFlight[k]] - leftAt[byFlight[k - 1]], 50, 2);
}

TEST_F(CollectTest, DestroyingTheComponentStopsTheRunWithoutItsCallback) {
  int calls = 0;
  auto* c = RandomSpeedCollect::getRandomSpeedCollect(owner);
  c->BoombToCollectCurrency(icon, boom, 2, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0.5f, 0, [&] { ++calls; });
  Step(0.1);
  engine::Object::Destroy(c);
  // Two seconds is well past the 0.5 flight, so a run that was still alive would have called back
  // by now.
  Step(0.1, 20);
  EXPECT_EQ(calls, 0);
}

}  // namespace

// The extension behaviours seen from Lua: slots, listener lists, per-object timers with their
// worked numbers, the activating get-or-add, offset animations, sorting walks and particles.
#include <gtest/gtest.h>

#include "host/extends/game_object_ext.h"
#include "host/extends/no_drawing_ray_cast.h"
#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/core/particle_system.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/render/sorting_group.h"
#include "platform/engine/ui/ui_canvas.h"
#include "tests/support/host_fixture.h"

namespace {

using apphost_test::HostFixture;

// Drives the GameObject extensions on a live host, mostly from Lua and partly through direct
// GameObjectExt calls, and checks what they leave in the scene. A test builds objects with Run,
// advances frames with Step, then asserts in Lua or reads values back through Num. Lua locals end
// with their chunk, so whatever a later Run or Num needs is stored in a global. Setup calls
// InitStart after StartHost, before the test's own scripts.
class ForwardingTest : public HostFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartHost());
    AppFramework::LuaManager::Instanse()->InitStart();
  }
  // Passes the value through the global __probe; the pop keeps the Lua stack level. lua_tonumber
  // gives 0 for nil or a non-numeric value, so a test that expects 0 has to set its global first.
  double Num(const std::string& expr) {
    Run("__probe = " + expr);
    lua_State* s = L().L();
    lua_getglobal(s, "__probe");
    const double d = lua_tonumber(s, -1);
    lua_pop(s, 1);
    return d;
  }
};

TEST_F(ForwardingTest, SettingASlotTwiceKeepsOnlyTheSecondFunction) {
  Run(R"(
    calls = ""
    local go = GameObject.New("a")
    go:Update_Lua(function() calls = calls .. "1" end)
    go:Update_Lua(function() calls = calls .. "2" end)
  )");
  // Two frames give '22'. If both functions were kept, the result would be '1212'.
  Step(0.1, 2);
  Run("assert(calls == '22', calls)");
}

TEST_F(ForwardingTest, RemoveOnAnObjectWithoutTheBehaviourAddsAnEmptyOne) {
  Run(R"(
    local go = GameObject.New("a")
    go:Update_Remove_Lua()
    local ext = go:GetComponent(Extends.UpdateExt)
    assert(ext ~= nil and ext.Update_Lua == nil)
    assert(Extends.UpdateExt.getUpdateExt(go) == ext, "get-or-add finds the one there")
  )");
  Step(0.1);
}

TEST_F(ForwardingTest, ASlotThatRaisesIsLoggedAndTheNextObjectStillTicks) {
  Run(R"(
    ticks = 0
    GameObject.New("bad"):Update_Lua(function() error("boom") end)
    GameObject.New("good"):Update_Lua(function() ticks = ticks + 1 end)
  )");
  Step(0.1, 2);
  EXPECT_EQ(Num("ticks"), 2);
  EXPECT_TRUE(log_.Contains("boom"));
}

// Timer ticks: (second, looptime, frame times) -> the elapsed values passed, one entry per tick
// (nil where it does not fire).
struct TimerCase {
  const char* name;
  // Interval in seconds; 0 fires on each tick.
  float second;
  // Firings left; -1 means no limit.
  int looptime;
  std::vector<double> frames;
  std::vector<double> expected;  // -1: no call on that tick
};

TEST_F(ForwardingTest, PerObjectTimerFollowsTheWorkedNumbers) {
  // With an interval of 1, steps of 0.3 reach 1.2 on the fourth tick and fire; the surplus 0.2 is
  // kept, so three more steps (0.9) make 1.1 and fire again, passing only the 0.9 since the last
  // firing. In the backlog case 0.35 covers three intervals of 0.1, but a tick fires at most once:
  // the remainder goes 0.25, 0.15, 0.05, and the two follow-up calls pass 0 elapsed.
  const std::vector<TimerCase> cases = {
      {"accumulates", 1, -1, {0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3}, {-1, -1, -1, 1.2, -1, -1, 0.9}},
      {"backlog", 0.1f, -1, {0.35, 0, 0, 0}, {0.35, 0, 0, -1}},
      {"every tick", 0, 3, {0.1, 0.1, 0.1, 0.1}, {0.1, 0.1, 0.1, -1}},
  };
  for (const TimerCase& c : cases) {
    auto* go = engine::GameObject::Create(c.name);
    Run("fired = {}");
    lua_State* s = L().L();
    luaL_dostring(s, "return function(e) fired[#fired + 1] = e end");
    lua::Function fn = lua::Function::FromStack(s, -1);
    lua_pop(s, 1);
    auto* timer = Extends::GameObjectExt::getTimerExt(go);
    auto info = timer->addSchedule(c.second, c.looptime, fn, false);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const double before = Num("#fired");
      // Both deltas are equal, so it makes no difference whether the timer counts scaled or
      // unscaled time.
      timer->Tick(static_cast<float>(c.frames[i]), static_cast<float>(c.frames[i]));
      // 0 is a real elapsed value in the backlog case, hence a negative marker for no call.
      if (c.expected[i] < 0) {
        EXPECT_EQ(Num("#fired"), before) << c.name << " tick " << i;
      } else {
        ASSERT_EQ(Num("#fired"), before + 1) << c.name << " tick " << i;
        EXPECT_NEAR(Num("fired[#fired]"), c.expected[i], 1e-5) << c.name << " tick " << i;
      }
    }
    // Three firings take looptime from 3 to 0, but the entry stays listed until another tick; the
    // fourth frame gives it that tick.
    if (c.looptime == 3) {
      EXPECT_EQ(info->looptime, 0);
      EXPECT_TRUE(timer->objects.empty()) << "disposed of on the tick after the last firing";
      EXPECT_FALSE(info->func.IsSet());
    }
  }
}

TEST_F(ForwardingTest, UnlimitedTimerStopsAfterRemoveAndLeavesOnTheNextTick) {
  Run(R"(
    n = 0
    go = GameObject.New("t")
    info = go:addSchedule(function() n = n + 1 end, 0, -1)
  )");
  Step(0.1, 3);
  EXPECT_EQ(Num("n"), 3);
  Run("info:remove(); assert(info.looptime == 0)");
  Step(0.1, 2);
  EXPECT_EQ(Num("n"), 3);
  Run("assert(#go:GetComponent(Extends.TimerExt).objects == 0)");
}

TEST_F(ForwardingTest, DestroyingATimerObjectReleasesItsFunctions) {
  Run(R"(
    doomed = GameObject.New("doomed")
    for i = 1, 5 do doomed:addSchedule(function() end, 10, -1) end
  )");
  // Taken while the five functions are held: their 10-second interval keeps them from firing
  // during the test. The final check is an upper bound, because dropping the object may release
  // more than those five.
  const int64_t before = L().LiveReferenceCount();
  Run("Object.Destroy(doomed); doomed = nil");
  Step(0.1);  // destroyed at the end of this frame
  Step(0.1);  // the timer manager's job disposes of the functions
  Run("collectgarbage()");
  Step(0.1);
  EXPECT_LE(L().LiveReferenceCount(), before - 5);
}

TEST_F(ForwardingTest, AddScheduleFiresOnceAboutTwoSecondsLaterInScaledTime) {
  // At timeScale 2 a 0.1 step adds 0.2 scaled seconds, so the timer is due after about 10 of the
  // 30 steps; looptime 1 prevents a second firing in the rest. The tolerance below is just over
  // one scaled frame.
  Run(R"(
    at = {}
    GameObject.New("t"):addSchedule(function(e) at[#at + 1] = Time.time end, 2, 1)
    Time.timeScale = 2
  )");
  Step(0.1, 30);
  EXPECT_EQ(Num("#at"), 1);
  EXPECT_NEAR(Num("at[1]"), 2.0, 0.21);
}

TEST_F(ForwardingTest, TimerFieldsAreScriptVisible) {
  // The constructor takes second, looptime, function and unscaled flag, while addSchedule on an
  // object takes the function first. Both countdown fields start at 0.
  Run(R"(
    local info = CountTimerInfo.New(1.5, 2, function() end, true)
    assert(info.second == 1.5 and info.looptime == 2 and info.isunscale == true)
    assert(info.Countdown_time == 0 and info.Last_Countdown_time == 0 and info.func ~= nil)
    info.looptime = 5; assert(info.looptime == 5)
  )");
}

TEST_F(ForwardingTest, ActivatingGetOrAddUnderAnInactiveParentRestoresPlacement) {
  auto* parent = engine::GameObject::Create("parent");
  auto* first = engine::GameObject::Create("first", parent->transform());
  auto* child = engine::GameObject::Create("child", parent->transform());
  engine::GameObject::Create("last", parent->transform());
  child->transform()->set_localPosition({1, 2, 3});
  child->transform()->set_localScale({2, 2, 2});
  parent->SetActive(false);
  (void)first;
  // The child starts at sibling index 1 under an inactive parent. Index 2 under the same parent
  // means it was moved behind last, while its local position and scale must come out unchanged.
  auto* ext = Extends::GameObjectExt::getUpdateExt(child);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(child->transform()->parent(), parent->transform());
  EXPECT_EQ(child->transform()->GetSiblingIndex(), 2) << "the parent's last child";
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->transform()->localPosition() == engine::Vector3(1, 2, 3));
  EXPECT_TRUE(child->transform()->localScale() == engine::Vector3(2, 2, 2));
}

TEST_F(ForwardingTest, ListenerListsRunInOrderAndAFailureStopsTheRest) {
  // Listeners are appended by assigning the sum back. The second one raises, so c is not recorded;
  // the destroy list is separate and still runs later. holder keeps the object reachable for the
  // next chunks.
  Run(R"(
    seen = {}
    local go = GameObject.New("l")
    go:SetActive(false)
    local ext = go:getStartExt()
    ext.mStartListeners = ext.mStartListeners + function() seen[#seen + 1] = "a" end
    ext.mStartListeners = ext.mStartListeners + function() error("stop") end
    ext.mStartListeners = ext.mStartListeners + function() seen[#seen + 1] = "c" end
    local d = go:getOnDestroyExt()
    d.mOnDestroyListeners = d.mOnDestroyListeners + function() seen[#seen + 1] = "destroyed" end
    go:SetActive(true)
    holder = go
  )");
  Step(0.1);
  Run("assert(table.concat(seen, ',') == 'a', table.concat(seen, ','))");
  Run("Object.Destroy(holder)");
  Step(0.1);
  Run("assert(table.concat(seen, ',') == 'a,destroyed', table.concat(seen, ','))");
}

TEST_F(ForwardingTest, KeepPositionOffsetPlacesAtOnceAndFollowsTheTarget) {
  // The offset is subtracted: 5 - 1 = 4 directly after the call, with no frame run. After the
  // target moves to (7, 1, 0), the next frame gives x = 7 - 1 = 6 and y = 1.
  Run(R"(
    target = GameObject.New("target"); target.transform.position = Vector3.New(5, 0, 0)
    me = GameObject.New("me")
    me:KeepPositionOffest(target.transform, 1, 0, 0)
    assert(me.transform.position.x == 4)
    target.transform.position = Vector3.New(7, 1, 0)
  )");
  Step(1.0 / 60);
  Run("assert(me.transform.position.x == 6 and me.transform.position.y == 1)");
  Run("Object.Destroy(target)");
  Step(1.0 / 60, 2);
  Run("assert(me:GetComponent(Extends.PositionOffectExt).mOt == 0)");
}

TEST_F(ForwardingTest, FollowMovesAtSpeedAndCallsArrivalEveryRefreshOnceWithin) {
  // The arguments after the target are the speed in units per second, the arrival distance, the
  // arrival function and the function for a lost target.
  Run(R"(
    target = GameObject.New("target"); target.transform.position = Vector3.New(3, 0, 0)
    me = GameObject.New("me")
    arrived, missed = 0, 0
    me:KeepPositionFollow(target.transform, 10, 0.5, function() arrived = arrived + 1 end,
                          function() missed = missed + 1 end)
  )");
  Step(1.0 / 60);
  EXPECT_NEAR(Num("me.transform.position.x"), 10.0 / 60, 1e-4);
  Step(1.0 / 60, 14);  // 15 steps: 2.5 units, exactly at the limit
  // 15 × 10/60 = 2.5 leaves 0.5 of the 3 units, which does not count as arrival yet; the sixteenth
  // step brings the first call.
  EXPECT_EQ(Num("arrived"), 0);
  Step(1.0 / 60);
  EXPECT_EQ(Num("arrived"), 1);
  Step(1.0 / 60, 3);
  EXPECT_EQ(Num("arrived"), 4) << "arrival repeats while within the limit";
  // Unlike arrival, the loss of the target is reported once, not on each of the three steps.
  Run("Object.Destroy(target)");
  Step(1.0 / 60, 3);
  EXPECT_EQ(Num("missed"), 1);
}

TEST_F(ForwardingTest, AFollowStepPastTheTargetLandsOnItAndArrivesAtOnce) {
  // One step could cover 100 × 0.1 = 10 units but the target is 1 away, so the move is cut to land
  // exactly on it. nil is accepted for the lost-target function.
  Run(R"(
    target = GameObject.New("target"); target.transform.position = Vector3.New(1, 0, 0)
    me = GameObject.New("me"); arrived = 0
    me:KeepPositionFollow(target.transform, 100, 0.01, function() arrived = arrived + 1 end, nil)
  )");
  Step(0.1);
  EXPECT_EQ(Num("me.transform.position.x"), 1);
  EXPECT_EQ(Num("arrived"), 1);
}

TEST_F(ForwardingTest, ScaleAndRotationOffsets) {
  // The scale is applied without waiting for a frame. me and target share a position, so there is
  // no direction to face, and the 30° set afterwards must survive the step.
  Run(R"(
    target = GameObject.New("target")
    me = GameObject.New("me")
    me:KeepScaleOffest(target.transform, 0.5, 0.5, 0.5)
    local s = me.transform.localScale
    assert(s.x == 0.5 and s.y == 0.5 and s.z == 0.5)
    me:KeepRotationOffest_Forward(target.transform)
    me.transform.eulerAngles = Vector3.New(0, 30, 0)
  )");
  Step(0.1);
  EXPECT_NEAR(Num("me.transform.eulerAngles.y"), 30, 1e-3) << "nothing while on the target";
  Run("target.transform.position = Vector3.New(10, 0, 0)");
  Step(0.1);
  EXPECT_NEAR(Num("me.transform.forward.x"), 1, 1e-4);
}

TEST_F(ForwardingTest, SortingWalk) {
  using engine::UI::Canvas;
  auto* root = engine::GameObject::CreateUI("root");
  auto* child = engine::GameObject::CreateUI("child", root->transform());
  auto* grand = engine::GameObject::CreateUI("grand", child->transform());
  for (auto* g : {root, child, grand}) g->AddComponent<Canvas>()->set_overrideSorting(true);
  // The walk sets root and the nearest overriding canvas below it, then stops on that branch, so
  // grand keeps 0.
  Extends::GameObjectExt::setSortingOrder(root, 3);
  EXPECT_EQ(root->GetComponent<Canvas>()->sortingOrder(), 3);
  EXPECT_EQ(child->GetComponent<Canvas>()->sortingOrder(), 3);
  EXPECT_EQ(grand->GetComponent<Canvas>()->sortingOrder(), 0) << "hidden by the child's canvas";

  auto* plain = engine::GameObject::CreateUI("plain");
  plain->AddComponent<Canvas>();  // no override: passed over
  auto* below = engine::GameObject::Create("below", plain->transform());
  auto* group = below->AddComponent<engine::SortingGroup>();
  // A canvas without override does not end the walk, so it gets down to the sorting group.
  Extends::GameObjectExt::setSortingOrder(plain, 7);
  EXPECT_EQ(group->sortingOrder(), 7);

  auto* bare = engine::GameObject::CreateUI("bare");
  // Reading the order adds an overriding Canvas when the object has none, so this getter changes
  // the object.
  EXPECT_EQ(Extends::GameObjectExt::getSortingOrder(bare), 0);
  ASSERT_NE(bare->GetComponent<Canvas>(), nullptr);
  EXPECT_TRUE(bare->GetComponent<Canvas>()->overrideSorting());
}

TEST_F(ForwardingTest, ParticleEmissionSwitchesAndMaxLeftTime) {
  auto* go = engine::GameObject::Create("fx");
  EXPECT_EQ(Extends::GameObjectExt::getParticleMaxLeftTime(go), 0);
  auto* a = go->AddComponent<engine::ParticleSystem>();
  a->main.startLifetime = 1.5f;
  auto* child = engine::GameObject::Create("child", go->transform());
  auto* b = child->AddComponent<engine::ParticleSystem>();
  b->main.startLifetime = 0.5f;
  b->emission.rateOverTime = 100;
  Step(0.1, 2);
  const int before = b->particleCount();
  EXPECT_GT(before, 0);
  // The longest startLifetime in the hierarchy wins: 1.5 on the parent against 0.5 on the child.
  EXPECT_FLOAT_EQ(Extends::GameObjectExt::stopParticleEmissionAndReturnMaxLeftTime(go), 1.5f);
  EXPECT_FALSE(b->emission.enabled);
  Step(0.1);
  EXPECT_LE(b->particleCount(), before) << "no new particles";
  EXPECT_GT(b->particleCount(), 0) << "emitted particles live on";
  // Together with the step above this makes 0.6 s without emission, longer than the 0.5 s
  // lifetime.
  Step(0.1, 5);
  EXPECT_EQ(b->particleCount(), 0);
  Extends::GameObjectExt::playParticleEmission(go);
  EXPECT_TRUE(a->emission.enabled && b->emission.enabled);
}

TEST_F(ForwardingTest, LuaTableIsFoundAgainFromTheObject) {
  // Table equality in Lua is identity, so the object must return the same table and not a copy.
  Run(R"(
    local go = GameObject.New("t")
    assert(go:getLuaTable() == nil)
    local t = {v = 42}
    go:setLuaTable(t)
    assert(go:getLuaTable() == t)
  )");
}

TEST_F(ForwardingTest, LoadSceneAsyncCallsBackOnceAfterTheLoadUnlessItsObjectGoes) {
  apphost_test::WriteFile(project() / "Assets/Scenes/Level.scene",
                          R"({"objects": [{"name": "LevelRoot"}]})");
  // DontDestroyOnLoad carries keeper across the load, so its callback runs; doomed belongs to the
  // old scene and is destroyed with it, which must cancel its callback.
  Run(R"(
    loaded = 0
    keeper = GameObject.New("keeper")
    Object.DontDestroyOnLoad(keeper)
    keeper:LoadSceneAsync("Level", function() loaded = loaded + 1 end)
    doomed = GameObject.New("doomed")
    doomedCalls = 0
    doomed:LoadSceneAsync("Level", function() doomedCalls = doomedCalls + 1 end)
  )");
  Step(0.1, 3);
  EXPECT_EQ(Num("loaded"), 1);
  EXPECT_EQ(Num("doomedCalls"), 0) << "its object went with the old scene";
  Run("assert(GameObject.Find('LevelRoot') ~= nil and not keeper:Equals(nil))");
  Run("assert(GameManager.Instanse ~= nil, 'the managers survive loads')");
}

TEST_F(ForwardingTest, NoDrawingRayCastIgnoresDirtyMarksAndFillsNothing) {
  auto* go = engine::GameObject::CreateUI("cover");
  Extends::GameObjectExt::setEatTouch(go, true);
  auto* cover = go->GetComponent<Extends::NoDrawingRayCast>();
  ASSERT_NE(cover, nullptr);
  EXPECT_TRUE(cover->raycastTarget());
  int notified = 0;
  // An ordinary Graphic would notify these callbacks from SetAllDirty; here the count must stay 0.
  cover->RegisterDirtyVerticesCallback([&] { ++notified; });
  cover->RegisterDirtyMaterialCallback([&] { ++notified; });
  cover->SetAllDirty();
  cover->Rebuild();
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(cover->mesh().currentVertCount(), 0);
  // Turning the touch cover off only clears raycastTarget; the component stays, and there is still
  // one of it.
  Extends::GameObjectExt::setEatTouch(go, false);
  EXPECT_FALSE(cover->raycastTarget());
  EXPECT_EQ(go->GetComponents<Extends::NoDrawingRayCast>().size(), 1u);
}

TEST_F(ForwardingTest, ScreenOffsetTracksThroughTwoCamerasAndIdlesWhenOneGoes) {
  // The target sits 1 right of viewA's centre, and viewB is centred on x = 100, so the same screen
  // point there is x = 101. The offset is added here, unlike in KeepPositionOffest: 2 + 1 = 3.
  // Destroying b removes one camera, which must idle the component.
  Run(R"(
    local a = GameObject.New("viewA"); a.transform.position = Vector3.New(0, 0, -10)
    viewA = a:AddComponent(Camera); viewA.orthographic = true
    local b = GameObject.New("viewB"); b.transform.position = Vector3.New(100, 0, -10)
    viewB = b:AddComponent(Camera); viewB.orthographic = true
    target = GameObject.New("target"); target.transform.position = Vector3.New(1, 2, 0)
    me = GameObject.New("me")
    me:KeepScreenPositionOffest(target.transform, viewB, viewA, 0, 1, 0)
    local p = me.transform.position
    assert(math.abs(p.x - 101) < 1e-3 and math.abs(p.y - 3) < 1e-3 and math.abs(p.z) < 1e-3,
           p.x .. "," .. p.y .. "," .. p.z)
    Object.Destroy(b)
  )");
  Step(0.1, 2);
  Run("assert(me:GetComponent(Extends.PositionOffectExt).mOt == 0)");
}

// Every operation of the extension API answers from Lua with the arguments its table names.
TEST_F(ForwardingTest, EveryGameObjectOperationIsAMethodOfTheSceneObject) {
  // Each listed slot must exist as a _Lua and _Remove_Lua pair; the focus slot is cleared here by
  // passing nil. setSortingOrder(3) adds no canvas to a plain object, so getSortingOrder then adds
  // one and reads 0. The last two asserts show that the late-update and local-follow settings
  // outlast the Stop calls.
  Run(R"(
    local go, t = GameObject.New("go"), GameObject.New("t").transform
    local view = GameObject.New("view"):AddComponent(Camera)
    local f = function() end
    local slots = {"Update", "LateUpdate", "FixedUpdate", "Onacceleration", "OnCollisionEnter",
      "OnCollisionStay", "OnCollisionExit", "OnCollisionEnter2D", "OnCollisionStay2D",
      "OnCollisionExit2D", "OnTriggerEnter", "OnTriggerStay", "OnTriggerExit", "OnTriggerEnter2D",
      "OnTriggerStay2D", "OnTriggerExit2D", "OnPointerEnter", "OnPointerExit", "OnPointerDown",
      "OnPointerUp", "OnPointerClick", "OnBeginDrag", "OnDrag", "OnEndDrag", "OnDrop", "OnBecameVisible",
      "OnBecameInvisible", "AnimationEvent"}
    for _, s in ipairs(slots) do
      go[s .. "_Lua"](go, f)
      go[s .. "_Remove_Lua"](go)
    end
    go:OnApplicationFocus_Lua(f); go:OnApplicationFocus_Lua(nil)
    go:OnApplicationPause_Lua(f)
    assert(go:getStartExt() ~= nil and go:getOnDestroyExt() ~= nil)
    go:setLuaTable({}); assert(type(go:getLuaTable()) == "table")
    assert(go:addSchedule(f, 1, 1) ~= nil and go:addSchedule(f, 1, 1, true).isunscale)
    go:PositionAction_RefreshInLateUpdate(true)
    go:KeepPositionOffest(t, 0, 0, 0)
    go:KeepScreenPositionOffest(t, view, view, 0, 0, 0)
    go:KeepPositionFollow(t, 1, 0.1, f, f)
    go:StopPositionAction()
    go:RotationAction_RefreshInLateUpdate(false)
    for _, axis in ipairs({"Forward", "Back", "Up", "Down", "Right", "Left"}) do
      go["KeepRotationOffest_" .. axis](go, t)
    end
    go:KeepRotationSame(t, false)
    go:StopRotationAction()
    go:KeepScaleOffest(t, 0, 0, 0)
    go:StopScaleAction()
    go:setSortingOrder(3)
    assert(go:getSortingOrder() == 0)
    go:setEatTouch(true)
    go:stopParticleEmission(); go:playParticleEmission()
    assert(go:getParticleMaxLeftTime() == 0 and go:stopParticleEmissionAndReturnMaxLeftTime() == 0)
    assert(go:GetComponent(Extends.PositionOffectExt).mRefresh_inLateUpdate == true)
    assert(go:GetComponent(Extends.RotationOffectExt).mLocalFollow == false)
  )");
  Step(0.1);
}

}  // namespace

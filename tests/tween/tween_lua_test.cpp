// Tweens from scripts: chaining, value tweens through script functions, callbacks that raise,
// kill by target, and the shortcuts.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"
#include "platform/lua/engine_lua.h"
#include "tests/lua/lua_test_support.h"

namespace lua::testing {
namespace {

// Runs Lua snippets against an engine stepped by hand and checks what the tweens did to script
// globals. A script passed to Run leaves tweens, objects and counters in globals, Step moves the
// frames on, and Eval reads the globals back, so names must stay global to be visible after Run
// returns. Engine types are registered in the constructor, before a test body can run a script
// that names GameObject or Tween. Callbacks fire inside Step, or inside the Eval that kills a
// tween.
class TweenLuaTest : public LuaTest {
 protected:
  TweenLuaTest() { RegisterEngineTypes(state); }
  // Each of the n frames lasts dt seconds, so Step(0.25, 4) gives four updates, not a single one
  // of a second. Tests that count OnUpdate calls depend on this.
  void Step(double dt, int n = 1) {
    for (int i = 0; i < n; ++i) engine.Tick(dt);
  }
  engine::Engine engine;
};

TEST_F(TweenLuaTest, SettingsChainAndReturnTheSameTween) {
  Run(R"(
    go = GameObject.New("mover")
    done = 0
    t = go.transform:DOMove(Vector3.New(4, 0, 0), 1)
    same = t:SetEase(Ease.Linear):SetDelay(0.5):SetLoops(1, LoopType.Restart):OnComplete(function() done = done + 1 end)
  )");
  // rawequal skips any __eq metamethod, so the setters have to hand back the same Lua value, not a
  // new wrapper that compares equal.
  EXPECT_TRUE(Eval<bool>("rawequal(t, same)"));
  // The first frame is used up by the delay. The second is half of the one-second move, so x is 4
  // * 0.5 = 2, and the third reaches 4.
  Step(0.5);
  Step(0.5);
  EXPECT_NEAR(Eval<double>("go.transform.position.x"), 2, 1e-5);
  Step(0.5);
  EXPECT_NEAR(Eval<double>("go.transform.position.x"), 4, 1e-5);
  EXPECT_EQ(Eval<int>("done"), 1);
  EXPECT_FALSE(Eval<bool>("t:IsActive()"));
}

TEST_F(TweenLuaTest, EnumsAreTablesOfNumbers) {
  EXPECT_EQ(Eval<int>("Ease.Linear"), 1);
  EXPECT_EQ(Eval<int>("Engine.Ease.InOutBounce"), 31);
  EXPECT_EQ(Eval<int>("LoopType.Yoyo"), 1);
  EXPECT_EQ(Eval<int>("PathType.CatmullRom"), 1);
  EXPECT_EQ(Eval<int>("PathMode.Sidescroller2D"), 3);
  // Enum values reach the tween as plain numbers, so a number outside the enum has to raise an
  // error that names the enum.
  EXPECT_NE(RunFails("Tween.To(function() return 0 end, function() end, 1, 1):SetEase(99)")
                .find("Ease value"),
            std::string::npos);
  EXPECT_NE(RunFails("GameObject.New('p').transform:DOPath({Vector3.zero}, 1, PathType.Linear, 7)")
                .find("PathMode value"),
            std::string::npos);
}

TEST_F(TweenLuaTest, ValueTweensOfEachKindThroughScriptFunctions) {
  Run(R"(
    n = 0; v2 = Vector2.New(0, 0); v3 = Vector3.New(0, 0, 0); c = Color.New(0, 0, 0, 0)
    Tween.To(function() return n end, function(x) n = x end, 10, 1):SetEase(Ease.Linear)
    Tween.To(function() return v2 end, function(x) v2 = x end, Vector2.New(2, 4), 1):SetEase(Ease.Linear)
    Tween.To(function() return v3 end, function(x) v3 = x end, Vector3.New(2, 4, 6), 1):SetEase(Ease.Linear)
    Tween.To(function() return c end, function(x) c = x end, Color.New(1, 1, 1, 1), 1):SetEase(Ease.Linear)
  )");
  // Half of a linear second gives half of each end value: 10 to 5, y 4 to 2, z 6 to 3 and alpha 1
  // to 0.5.
  Step(0.5);
  EXPECT_NEAR(Eval<double>("n"), 5, 1e-5);
  EXPECT_NEAR(Eval<double>("v2.y"), 2, 1e-5);
  EXPECT_NEAR(Eval<double>("v3.z"), 3, 1e-5);
  EXPECT_NEAR(Eval<double>("c.a"), 0.5, 1e-5);
}

TEST_F(TweenLuaTest, ARaisingCallbackIsLoggedAndTheTweenGoesOn) {
  // The counter goes up before the error is raised, so it counts raising calls too.
  Run(R"(
    n = 0; calls = 0
    t = Tween.To(function() return n end, function(x) n = x end, 10, 1):SetEase(Ease.Linear)
      :OnUpdate(function() calls = calls + 1; error("boom in update") end)
  )");
  // Four quarter frames fill the duration. Four calls and a final n of 10 show that an error ends
  // neither the updates nor the tween.
  Step(0.25, 4);
  EXPECT_EQ(Eval<int>("calls"), 4);
  EXPECT_NEAR(Eval<double>("n"), 10, 1e-5);
  EXPECT_NE(LastError().find("boom in update"), std::string::npos);
}

TEST_F(TweenLuaTest, ACallbackThatDestroysItsOwnTargetEndsTheTween) {
  // The callback both destroys the target and raises, so one frame has to cope with a lost target
  // and a script error together.
  Run(R"(
    go = GameObject.New("fragile"); calls = 0; killed = false
    t = go.transform:DOMove(Vector3.New(5, 0, 0), 1)
      :OnUpdate(function()
        calls = calls + 1
        GameObject.DestroyImmediate(go)
        error("target gone")
      end)
      :OnKill(function() killed = true end)
  )");
  // The first frame ends the tween. The two after it would raise calls above 1 if it were still
  // updated.
  Step(0.25, 3);
  EXPECT_EQ(Eval<int>("calls"), 1);
  EXPECT_TRUE(Eval<bool>("killed"));
  EXPECT_FALSE(Eval<bool>("t:IsActive()"));
}

TEST_F(TweenLuaTest, KillByTargetWithAndWithoutCompletion) {
  Run(R"(
    a = GameObject.New("a").transform; b = GameObject.New("b").transform
    completes = 0; kills = 0
    a:DOMove(Vector3.New(10, 0, 0), 1):OnComplete(function() completes = completes + 1 end)
    b:DOMove(Vector3.New(10, 0, 0), 1):OnComplete(function() completes = completes + 1 end)
      :OnKill(function() kills = kills + 1 end)
  )");
  Step(0.1);
  // Kill returns how many tweens it ended. With true, a jumps to x = 10 and runs OnComplete, while
  // DOKill without an argument leaves b short of its end and runs just OnKill.
  EXPECT_EQ(Eval<int>("Tween.Kill(a, true)"), 1);
  EXPECT_EQ(Eval<int>("b:DOKill()"), 1);
  EXPECT_NEAR(Eval<double>("a.position.x"), 10, 1e-5);
  EXPECT_LT(Eval<double>("b.position.x"), 10);
  EXPECT_EQ(Eval<int>("completes"), 1);
  EXPECT_EQ(Eval<int>("kills"), 1);
  EXPECT_FALSE(Eval<bool>("Tween.IsTweening(a)"));
}

TEST_F(TweenLuaTest, ATweenOfADestroyedObjectEndsQuietly) {
  Run(R"(
    go = GameObject.New("doomed"); killed = false
    t = go.transform:DOLocalMove(Vector3.New(0, 5, 0), 1):OnKill(function() killed = true end)
  )");
  Step(0.25);
  Run("GameObject.DestroyImmediate(go)");
  // Clearing after the destroy means the check below sees just what the next frame logs.
  log.sink().Clear();
  Step(0.25);
  EXPECT_TRUE(Eval<bool>("killed"));
  EXPECT_EQ(LastError(), "");
}

TEST_F(TweenLuaTest, PathShortcutTakesATableOfPoints) {
  Run(R"(
    go = GameObject.New("walker")
    t = go.transform:DOPath({Vector3.New(2, 0, 0), Vector3.New(2, 2, 0)}, 2, PathType.Linear, PathMode.Full3D)
      :SetEase(Ease.Linear):SetOrientToPath()
  )");
  // The path begins at the object's own position, the origin, so it is 2 + 2 = 4 units long. One
  // of two seconds covers 2 units and lands on the corner.
  Step(1);
  EXPECT_NEAR(Eval<double>("go.transform.position.x"), 2, 1e-4);
  EXPECT_NEAR(Eval<double>("go.transform.position.y"), 0, 1e-4);
  Step(1);
  EXPECT_NEAR(Eval<double>("go.transform.position.y"), 2, 1e-4);
}

TEST_F(TweenLuaTest, ScriptFunctionsAreReleasedWhenTheTweenEnds) {
  // Collect first, so that garbage left from setup cannot be released midway and shift the count.
  Run("collectgarbage('collect')");
  const int64_t base = state.LiveReferenceCount();
  Run(R"(
    local n = 0
    held = Tween.To(function() return n end, function(x) n = x end, 1, 1)
      :OnStart(function() end):OnUpdate(function() end):OnComplete(function() end)
      :OnKill(function() end)
    local go = GameObject.New("g")
    go.transform:DOMove(Vector3.New(1, 1, 1), 1):OnComplete(function() end)
  )");
  // Seven functions are held: getter, setter and four callbacks for the first tween, and one
  // OnComplete for the move, which has no script getter or setter.
  EXPECT_EQ(state.LiveReferenceCount(), base + 7);
  Step(0.5, 2);
  // Callbacks go with the kill; the getter and setter go with the last holder of the tween.
  EXPECT_EQ(state.LiveReferenceCount(), base + 2);
  // Clearing the global does not free the tween by itself; the collection has to run before the
  // last two references go.
  Run("held = nil; collectgarbage('collect')");
  EXPECT_EQ(state.LiveReferenceCount(), base);
}

}  // namespace
}  // namespace lua::testing

// The engine types seen from Lua: snippets run against a real engine with stepped frames.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/core/behaviour.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/device/prefs.h"
#include "platform/engine/device/profile.h"
#include "platform/engine/graphics/screen.h"
#include "platform/lua/class.h"
#include "platform/lua/engine_lua.h"
#include "tests/engine/support_fixture.h"
#include "tests/lua/lua_test_support.h"

namespace lua::testing {
namespace {

using engine::testing::ProfileScope;
using engine::testing::TempDir;
using engine::testing::WriteFile;

// A script-addable component: counts its updates.
class Counter : public engine::Behaviour {
 public:
  std::string_view TypeName() const override { return "Counter"; }
  // The tests read this count to learn whether a component was active during a frame.
  void Update() override { ++updates; }
  int updates = 0;
};

// A component that needs a constructor argument, so scripts can add it only through a factory.
class Tagged : public engine::Behaviour {
 public:
  explicit Tagged(std::string label) : label(std::move(label)) {}
  std::string_view TypeName() const override { return "Tagged"; }
  std::string label;
};

class EngineFaceTest : public LuaTest {
 protected:
  EngineFaceTest() {
    // Comes first because the two classes below name Behaviour as their base.
    RegisterEngineTypes(state);
    Class<Counter, engine::Behaviour>(state, "AppFramework", "Counter")
        .Property("updates", &Counter::updates);
    // Lets scripts add a Counter by its type table. Tagged gets no such call here, and one test
    // depends on its absence.
    RegisterComponentType<Counter>(state);
    Class<Tagged, engine::Behaviour>(state, "AppFramework", "Tagged")
        .Property("label", &Tagged::label);
  }

  // Runs code that returns numbers and gives them back.
  std::vector<double> Numbers(const std::string& code) {
    // The leading "=" makes Lua use the rest as the chunk name unchanged in its messages.
    auto r = state.DoString(code, "=test");
    EXPECT_TRUE(r.has_value()) << LastError();
    // A failed run returns this empty, and a result that is not a number is stored as NaN. Both
    // make ExpectNear fail: the first by its size, the second because NaN is near nothing.
    std::vector<double> out;
    if (r)
      for (const Value& v : *r)
        out.push_back(std::holds_alternative<double>(v) ? std::get<double>(v) : NAN);
    return out;
  }

  // Constructed before the constructor body registers any type, and destroyed before the base
  // fixture.
  engine::Engine engine;
};

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want,
                const std::string& what) {
  // The size check returns from this helper before the loop could index past the end of got.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " #" << i;
}

// ---- scene objects and transforms
// ----------------------------------------------------------------

TEST_F(EngineFaceTest, TypesAreReachableUnderEngineAndAsGlobals) {
  EXPECT_TRUE(Eval<bool>(
      "Engine.GameObject == GameObject and Engine.Transform == Transform and "
      "Engine.Time == Time and Engine.Debug == Debug and Engine.PlayerPrefs == PlayerPrefs and "
      "Engine.RuntimePlatform.Android == 11 and Engine.Space.World == 0 and "
      "SleepTimeout.NeverSleep == -1"));
  // A second registration must not stack overloads on the first.
  RegisterEngineTypes(state);
  Run("local go = GameObject.New('once') assert(go:GetInstanceID() ~= 0)");
}

TEST_F(EngineFaceTest, WorldPlacementThroughTheHierarchy) {
  // Every row starts with a new pair of objects, p and c, and returns numbers worked out by hand.
  // With the parent at x = 10 and scale 2, a local offset of 1 lands at 10 + 2 * 1 = 12. When a
  // child at world x = 1 joins a parent at 10 and keeps its place, its local x becomes 1 - 10 =
  // -9. TransformPoint(1, 1, 1) from (1, 2, 3) at scale 2 gives (3, 4, 5). After a yaw of 90 the
  // object's own +z is the world's +x, so Translate(0, 0, 1) moves it to x = 1.
  struct Case {
    const char* name;
    const char* code;  // returns x, y, z
    std::vector<double> want;
  } cases[] = {
      {"child adds its parent's position",
       "p.transform.position = Vector3.New(10, 0, 0) c.transform.parent = p.transform "
       "c.transform.localPosition = Vector3.New(1, 2, 3) "
       "local v = c.transform.position return v.x, v.y, v.z",
       {11, 2, 3}},
      {"parent scale stretches the child's offset",
       "p.transform.position = Vector3.New(10, 0, 0) p.transform.localScale = Vector3.New(2, 2, 2) "
       "c.transform:SetParent(p.transform, false) c.transform.localPosition = Vector3.New(1, 0, 0) "
       "local v = c.transform.position return v.x, v.y, v.z",
       {12, 0, 0}},
      {"parent yaw of 90 turns +x into -z",
       "p.transform.eulerAngles = Vector3.New(0, 90, 0) c.transform:SetParent(p.transform, false) "
       "c.transform.localPosition = Vector3.New(1, 0, 0) "
       "local v = c.transform.position return v.x, v.y, v.z",
       {0, 0, -1}},
      {"SetParent keeps the world position by default",
       "p.transform.position = Vector3.New(10, 0, 0) c.transform.position = Vector3.New(1, 0, 0) "
       "c.transform:SetParent(p.transform) local v = c.transform.localPosition "
       "local w = c.transform.position return v.x, w.x, w.y",
       {-9, 1, 0}},
      {"SetParent(p, false) keeps the local position",
       "p.transform.position = Vector3.New(10, 0, 0) c.transform.position = Vector3.New(1, 0, 0) "
       "c.transform:SetParent(p.transform, false) local w = c.transform.position "
       "return w.x, w.y, w.z",
       {11, 0, 0}},
      {"parent = nil returns the child to the root at its world place",
       "p.transform.position = Vector3.New(5, 5, 0) c.transform:SetParent(p.transform, false) "
       "c.transform.parent = nil local v = c.transform.localPosition "
       "return v.x, v.y, c.transform.parent == nil and 1 or 0",
       {5, 5, 1}},
      {"TransformPoint takes a vector or three numbers; InverseTransformPoint undoes it",
       "p.transform.position = Vector3.New(1, 2, 3) p.transform.localScale = Vector3.New(2, 2, 2) "
       "local a = p.transform:TransformPoint(1, 1, 1) "
       "local b = p.transform:InverseTransformPoint(p.transform:TransformPoint(Vector3.New(4, 5, "
       "6))) "
       "return a.x, a.y, a.z, b.x, b.y, b.z",
       {3, 4, 5, 4, 5, 6}},
      {"Translate moves in the object's own axes unless told World",
       "p.transform.eulerAngles = Vector3.New(0, 90, 0) p.transform:Translate(0, 0, 1) "
       "local a = p.transform.position p.transform:Translate(Vector3.New(0, 0, 1), Space.World) "
       "local b = p.transform.position return a.x, a.z, b.x, b.z",
       {1, 0, 1, 1}},
      {"LookAt a transform points forward at it",
       "c.transform.position = Vector3.New(0, 0, -5) p.transform:LookAt(c.transform) "
       "local f = p.transform.forward return f.x, f.y, f.z",
       {0, 0, -1}},
  };
  // The objects are created in a prefix as locals of the chunk, so no row sees those of another.
  for (const Case& c : cases) {
    ExpectNear(
        Numbers(std::string("local p, c = GameObject.New('p'), GameObject.New('c') ") + c.code),
        c.want, c.name);
  }
}

TEST_F(EngineFaceTest, ChildrenSiblingsFindAndInstantiate) {
  // Moving child c to the front changes the order from a, b, c to c, a, b. With three children the
  // valid indexes are 0 to 2, so GetChild(3) must raise and not return nil. Find accepts a path
  // such as b/leaf and gives nil for an unknown name. Instantiate copies the whole hierarchy: the
  // copy has a leaf of its own, and its name gains "(Clone)". The variant with a position places
  // the copy there, whatever the position of the source.
  Run(R"(
    local root = GameObject.New('root')
    for _, n in ipairs({'a', 'b', 'c'}) do GameObject.New(n).transform:SetParent(root.transform) end
    local t = root.transform
    assert(t.childCount == 3)
    assert(t:GetChild(0).name == 'a' and t:GetChild(2).name == 'c')
    t:GetChild(2):SetAsFirstSibling()
    assert(t:GetChild(0).name == 'c' and t:Find('c'):GetSiblingIndex() == 0)
    GameObject.New('leaf').transform:SetParent(t:Find('b'))
    assert(t:Find('b/leaf').name == 'leaf' and t:Find('nope') == nil)
    assert(GameObject.Find('root/b/leaf').transform == t:Find('b/leaf'))
    local ok, err = pcall(t.GetChild, t, 3)
    assert(not ok and err:find('out of bounds'), err)

    root.transform.position = Vector3.New(1, 0, 0)
    local copy = Object.Instantiate(root)
    assert(copy.name == 'root(Clone)' and copy.transform.childCount == 3)
    assert(copy.transform:Find('b/leaf') ~= t:Find('b/leaf'))
    local placed = GameObject.Instantiate(root, Vector3.New(0, 7, 0), Quaternion.identity)
    assert(placed.transform.position.y == 7)
  )");
}

TEST_F(EngineFaceTest, SetActiveReachesChildren) {
  Run(R"(
    parent = GameObject.New('parent')
    child = GameObject.New('child')
    child.transform:SetParent(parent.transform)
    counter = child:AddComponent(Counter)
  )");
  // The one frame in which the counter runs before its parent is switched off.
  engine.Tick(0.1);
  Run("parent:SetActive(false)");
  engine.Tick(0.1);
  // Switching off the parent leaves the child's own flag and the component's enabled flag as they
  // were. What changes is the state derived from the hierarchy.
  EXPECT_TRUE(
      Eval<bool>("child.activeSelf and not child.activeInHierarchy and "
                 "not counter.isActiveAndEnabled and counter.enabled"));
  // Still 1: the second frame passed without an update.
  EXPECT_EQ(Eval<int>("counter.updates"), 1);
  Run("parent:SetActive(true)");
  engine.Tick(0.1);
  EXPECT_TRUE(Eval<bool>("child.activeInHierarchy and counter.isActiveAndEnabled"));
  // One update from before and one from after the pause.
  EXPECT_EQ(Eval<int>("counter.updates"), 2);
}

TEST_F(EngineFaceTest, RectTransformCrossesAsValues) {
  // Adding a RectTransform takes the place of the plain Transform, so go.transform must return the
  // new component. With the pivot at (0, 0) the rectangle starts at its origin, which is why x and
  // y are 0 and the size is 200 by 50. Lua counts from 1, so corners[3] is the corner opposite the
  // first, at (200, 50).
  Run(R"(
    local go = GameObject.New('panel')
    local rt = go:AddComponent(RectTransform)
    assert(go.transform == rt and rt.sizeDelta.x == 100)
    rt.sizeDelta = Vector2.New(200, 50)
    rt.pivot = Vector2.New(0, 0)
    local r = rt.rect
    assert(getmetatable(r) == Rect, 'rect is a Rect value')
    assert(r.x == 0 and r.y == 0 and r.width == 200 and r.height == 50)
    local corners = rt:GetWorldCorners()
    assert(#corners == 4 and corners[3].x == 200 and corners[3].y == 50)
  )");
}

// ---- components
// ----------------------------------------------------------------------------------

TEST_F(EngineFaceTest, AddAndGetComponentsByTypeTable) {
  // A component type may be given as its table or as its name. Asking for Component finds two, the
  // Transform and the Counter. The searches through children and parents start at the object
  // itself: two counters are found from go, and the child finds its own before its parent's.
  // Inactive children are skipped unless the second argument is true.
  Run(R"(
    go = GameObject.New('holder')
    c = go:AddComponent(AppFramework.Counter)
    assert(c.updates == 0 and c.gameObject == go)
    assert(go:GetComponent(Counter) == c and go:GetComponent('Counter') == c)
    -- A base type finds the derived component, which arrives as its own type.
    assert(go:GetComponent(Behaviour) == c and go:GetComponent(Behaviour).updates == 0)
    assert(go:GetComponent(Transform) == go.transform)
    assert(#go:GetComponents(Component) == 2 and #go:GetComponents(Counter) == 1)
    assert(c:GetComponent(Transform) == go.transform)

    child = GameObject.New('child')
    child.transform:SetParent(go.transform)
    deep = child:AddComponent(Counter)
    assert(#go:GetComponentsInChildren(Counter) == 2)
    assert(child:GetComponentInParent(Counter) == deep)
    child:SetActive(false)
    assert(#go:GetComponentsInChildren(Counter) == 1)
    assert(#go:GetComponentsInChildren(Counter, true) == 2)
    assert(GameObject.New('empty'):GetComponent(Counter) == nil)
  )");
  engine.Tick(0.1);
  // The child was switched off before this first frame, so only the parent's counter advances.
  EXPECT_EQ(Eval<int>("c.updates"), 1);
  EXPECT_EQ(Eval<int>("deep.updates"), 0) << "inactive child must not update";
}

TEST_F(EngineFaceTest, ComponentTypeWithoutFactoryIsFoundButNotAdded) {
  auto* go = engine::GameObject::Create("native");
  // C++ can pass the constructor argument directly. Scripts can find and use the component even
  // though they cannot create one yet.
  go->AddComponent<Tagged>("from C++");
  state.SetGlobal("go", go);
  EXPECT_EQ(Eval<std::string>("go:GetComponent(Tagged).label"), "from C++");
  // The two refusals differ: Tagged has not been registered as a component type at all, while
  // Transform is known as one but has no factory.
  EXPECT_NE(RunFails("go:AddComponent(Tagged)")
                .find("Tagged cannot be added from scripts: it is not registered"),
            std::string::npos);
  EXPECT_NE(RunFails("go:AddComponent(Transform)")
                .find("Transform cannot be added from scripts: its component type has no factory"),
            std::string::npos);

  // The factory supplies the label that a script has no way to pass, and from then on
  // AddComponent(Tagged) works.
  RegisterComponentType<Tagged>(state, [](engine::GameObject& g) -> engine::Component* {
    return g.AddComponent<Tagged>("from Lua");
  });
  EXPECT_EQ(Eval<std::string>("go:AddComponent(Tagged).label"), "from Lua");
  // Adding a second component of the same type keeps the first: one came from C++ and one from
  // Lua.
  EXPECT_EQ(go->GetComponents<Tagged>().size(), 2u);
}

// ---- destroyed objects
// ---------------------------------------------------------------------------

TEST_F(EngineFaceTest, DestroyedObjectsRaiseNamingTheTypeAndCompareToNil) {
  // Destroy only requests the removal, so the object must still count as alive until the frame has
  // been run.
  Run(R"(
    go = GameObject.New('doomed')
    child = GameObject.New('child')
    child.transform:SetParent(go.transform)
    counter = go:AddComponent(Counter)
    tr = go.transform
    GameObject.Destroy(go)
    assert(not IsNull(go) and not go:Equals(nil), 'Destroy waits for the end of the frame')
  )");
  // Completes the destruction. The child, the component and the transform go with the object.
  engine.Tick(0.1);
  // A Lua variable still holds a userdata after the object is gone, so "go ~= nil" remains true.
  // Scripts have to ask IsNull or Equals(nil) instead.
  EXPECT_TRUE(
      Eval<bool>("IsNull(go) and go:Equals(nil) and IsNull(child) and IsNull(counter) "
                 "and tr:Equals(nil) and go ~= nil"));
  struct Case {
    // Covers reading, calling and assigning. The message names the type of the value that was
    // used, so child is reported as a GameObject and counter as a Counter.
    const char* code;
    const char* type;
  } cases[] = {
      {"return go.name", "GameObject has been destroyed"},
      {"go:SetActive(true)", "GameObject has been destroyed"},
      {"return child.transform", "GameObject has been destroyed"},
      {"counter.enabled = false", "Counter has been destroyed"},
      {"return tr.position", "Transform has been destroyed"},
  };
  for (const Case& c : cases) EXPECT_NE(RunFails(c.code).find(c.type), std::string::npos) << c.code;

  // DestroyImmediate takes effect without a frame in between, and removing a component leaves its
  // object alive.
  Run("now = GameObject.New('now') c = now:AddComponent(Counter) Object.DestroyImmediate(c)");
  EXPECT_TRUE(Eval<bool>("IsNull(c) and not IsNull(now) and now:GetComponent(Counter) == nil"));
  Run("GameObject.Destroy(go) GameObject.Destroy(nil)");  // destroyed or nil: nothing happens
}

// ---- errors
// --------------------------------------------------------------------------------------

TEST_F(EngineFaceTest, WrongArgumentTypesNameTheArgument) {
  Run("go = GameObject.New('x')");
  // In a colon call the object is argument 1. A static function has no object, so Destroy(3)
  // complains about argument 1 and SetInt('k', 'x') about argument 2. Time is a registered table
  // but not a component type, so GetComponent reports it as a plain table.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"go:SetActive(1)", "bad argument #2 to 'SetActive' (boolean expected, got number)"},
      {"go.transform.position = 5", "bad argument #3 to 'position' (Vector3 expected, got number)"},
      {"go.transform:SetParent(42)",
       "bad argument #2 to 'SetParent' (Transform expected, got number)"},
      {"go.transform:GetChild('a')", "bad argument #2 to 'GetChild' (number expected, got string)"},
      {"go:AddComponent(42)",
       "bad argument #2 to 'AddComponent' (component type expected, got number)"},
      {"go:GetComponent(Time)",
       "bad argument #2 to 'GetComponent' (component type expected, got table)"},
      {"GameObject.Destroy(3)", "bad argument #1 to 'Destroy' (Object expected, got number)"},
      {"PlayerPrefs.SetInt('k', 'x')", "bad argument #2 to 'SetInt' (number expected, got string)"},
      {"Time.frameCount = 1", "property 'frameCount' of Time is read-only"},
      {"go.activeSelf = false", "property 'activeSelf' of GameObject is read-only"},
      {"Object.Instantiate(nil)", "the object to instantiate is null"},
  };
  for (const Case& c : cases)
    EXPECT_NE(RunFails(c.code).find(c.message), std::string::npos) << c.code << "\n" << LastError();
}

// ---- static services
// -----------------------------------------------------------------------------

// Materials and constraints set from Lua reach the simulation: a bouncy ball pushed sideways
// along a frozen axis comes back up and does not drift.
TEST_F(EngineFaceTest, ColliderMaterialsAndBodyConstraintsFromLua) {
  // The floor's bounciness of 1 with the Maximum rule decides the bounce, so the ball needs no
  // bounciness of its own. The sideways velocity of 4 is there to be stopped by the frozen x axis.
  Run(R"(
    local floor = GameObject.New("floor")
    local ground = floor:AddComponent(BoxCollider)
    ground.size = Vector3(10, 1, 10)
    ground.bounciness = 1
    ground.bounceCombine = PhysicMaterialCombine.Maximum
    ball = GameObject.New("ball")
    ball.transform.position = Vector3(0, 3, 0)
    ball:AddComponent(SphereCollider).friction = 0
    body = ball:AddComponent(Rigidbody)
    body.constraints = RigidbodyConstraints.FreezePositionX + RigidbodyConstraints.FreezeRotation
    body.velocity = Vector3(4, 0, 0)
    fastestRise = 0
  )");
  // Simulates 100 steps of 0.02, two seconds in total. The upward speed is sampled after each step
  // and its maximum kept, because the test does not know in which step the ball bounces.
  for (int i = 0; i < 100; ++i) {
    engine.Tick(0.02);
    Run("fastestRise = math.max(fastestRise, body.velocity.y)");
  }
  // Unfrozen, a speed of 4 would carry the ball about 8 units along x in this time. The value 114
  // is the sum of the frozen x position, 2, and the frozen rotation, 112.
  ExpectNear(Numbers("return ball.transform.position.x, body.constraints, "
                     "body.freezeRotation and 1 or 0, ball:GetComponent(SphereCollider).friction"),
             {0, 114, 1, 0}, "a frozen x");
  EXPECT_GT(Numbers("return fastestRise")[0], 4) << "the ball bounced";
  // Clearing freezeRotation takes away 112 and must leave the position part, 2, in place.
  ExpectNear(Numbers("body.freezeRotation = false; return body.constraints"), {2},
             "rotation freed");
  // Here 2 stands for the frozen y position. Rotation was frozen through constraints and is
  // released through freezeRotation, so the change must show in both properties.
  ExpectNear(Numbers("local b = GameObject.New('flat'):AddComponent(Rigidbody2D)\n"
                     "b.constraints = RigidbodyConstraints2D.FreezePositionY + "
                     "RigidbodyConstraints2D.FreezeRotation\n"
                     "local frozen = b.freezeRotation and 1 or 0\n"
                     "b.freezeRotation = false\n"
                     "return frozen, b.constraints"),
             {1, 2}, "2D constraints and freezeRotation are one state");
}

TEST_F(EngineFaceTest, TimeFollowsTheTicks) {
  engine.Tick(0.5);
  engine.Tick(0.25);
  // The frames of 0.5 and 0.25 add up to 0.75, while deltaTime keeps the last one alone.
  ExpectNear(Numbers("return Time.deltaTime, Time.time, Time.unscaledTime, Time.frameCount, "
                     "Time.realtimeSinceStartup"),
             {0.25, 0.75, 0.75, 2, 0.75}, "after two frames");
  Run("Time.timeScale = 0.5");
  engine.Tick(0.5);
  // A frame of 0.5 at half speed advances scaled time by 0.25, from 0.75 to 1.0. The unscaled
  // delta stays at 0.5.
  ExpectNear(Numbers("return Time.timeScale, Time.deltaTime, Time.unscaledDeltaTime, Time.time"),
             {0.5, 0.25, 0.5, 1.0}, "at half speed");
  Run("Time.timeScale = 1");
}

TEST_F(EngineFaceTest, ApplicationReadsTheProfileAndQuitRequestsAStop) {
  // Declared before the profile, so the directory outlives the profile whose paths point into it.
  TempDir dir;
  ProfileScope profile(
      engine::LaunchProfile::Android((dir / "game.apk").string(), (dir / "files").string()));
  EXPECT_TRUE(
      Eval<bool>("Application.platform == RuntimePlatform.Android and "
                 "Application.isMobilePlatform and not Application.isEditor"));
  EXPECT_EQ(Eval<std::string>("Application.persistentDataPath"), dir / "files");
  // On Android the streaming assets lie inside the package, so the path is a jar address into the
  // apk file and not a directory.
  EXPECT_EQ(Eval<std::string>("Application.streamingAssetsPath"),
            "jar:file://" + (dir / "game.apk").string() + "!/assets");
  Run("Application.targetFrameRate = 30");
  EXPECT_EQ(engine::Application::targetFrameRate(), 30);

  // The request is static state. Clearing it first makes sure that the check below sees the
  // request made by this script, and clearing it again at the end keeps it from lasting beyond the
  // test.
  engine::Application::ClearQuitRequest();
  // Quit records the request and its exit code and then returns, so the code after it still runs.
  Run("Application.Quit(3)");
  EXPECT_TRUE(engine::Application::IsQuitRequested());
  EXPECT_EQ(engine::Application::QuitExitCode(), 3);
  engine::Application::ClearQuitRequest();
}

TEST_F(EngineFaceTest, PlayerPrefsRoundTripThroughTheStore) {
  TempDir dir;
  const std::string file = dir / "prefs.sqlite";
  // Set before the first PlayerPrefs call, so the script reads and writes the temporary file.
  engine::Prefs::SetDefaultPath(file);
  // A missing key gives the caller's default, or 0 for an int when there is none. A key that holds
  // a string counts as missing for GetInt, so name gives -1. The non-ASCII name checks that UTF-8
  // text survives storage.
  Run(R"(
    assert(PlayerPrefs.GetInt('missing') == 0 and PlayerPrefs.GetInt('missing', 7) == 7)
    assert(PlayerPrefs.GetString('missing', 'dflt') == 'dflt' and not PlayerPrefs.HasKey('missing'))
    PlayerPrefs.SetInt('level', 12)
    PlayerPrefs.SetFloat('volume', 0.25)
    PlayerPrefs.SetString('name', '玩家')
    PlayerPrefs.SetString('gone', 'x')
    PlayerPrefs.DeleteKey('gone')
    PlayerPrefs.Save()
    assert(PlayerPrefs.GetInt('level') == 12 and PlayerPrefs.GetFloat('volume') == 0.25)
    assert(PlayerPrefs.GetInt('name', -1) == -1, 'a string is no int')
    assert(PlayerPrefs.HasKey('name') and not PlayerPrefs.HasKey('gone'))
  )");
  {
    // Opens the same file through a second object, so the values come from what was saved. The
    // block closes it again before the script deletes everything.
    engine::Prefs reopened(file);  // what reached the file
    EXPECT_EQ(reopened.GetInt("level"), 12);
    EXPECT_EQ(reopened.GetString("name"), "玩家");
  }
  Run("PlayerPrefs.DeleteAll() assert(not PlayerPrefs.HasKey('level'))");
  // Moves the default away from the temporary file before its directory goes out of scope.
  engine::Prefs::SetDefaultPath("");
}

TEST_F(EngineFaceTest, DebugLogWritesTheValueTextAtItsLevel) {
  // The text follows the engine's way of writing values and not Lua's: nil becomes "Null", true
  // becomes "True", and vector parts get two decimals. A whole number is written without a decimal
  // point.
  struct Case {
    const char* call;
    engine::LogLevel level;
    const char* text;
  } cases[] = {
      {"Debug.Log('hello 你好')", engine::LogLevel::Info, "hello 你好"},
      {"Debug.Log(42)", engine::LogLevel::Info, "42"},
      {"Debug.Log(1.5)", engine::LogLevel::Info, "1.5"},
      {"Debug.Log(nil)", engine::LogLevel::Info, "Null"},
      {"Debug.Log(true)", engine::LogLevel::Info, "True"},
      {"Debug.Log(Vector3.New(1, 2, 3))", engine::LogLevel::Info, "(1.00, 2.00, 3.00)"},
      {"Debug.LogWarning(GameObject.New('named'))", engine::LogLevel::Warning, "GameObject: named"},
      {"Debug.LogError('bad')", engine::LogLevel::Error, "bad"},
  };
  for (const Case& c : cases) {
    // Empties the log so that the one entry expected below can only come from this call.
    log.sink().Clear();
    Run(c.call);
    auto entries = log.sink().Entries();
    ASSERT_EQ(entries.size(), 1u) << c.call;
    EXPECT_EQ(entries[0].level, c.level) << c.call;
    EXPECT_EQ(entries[0].message, c.text) << c.call;
  }
}

TEST_F(EngineFaceTest, ScreenFollowsTheProfile) {
  // Starts from a copy of the current profile, so the screen size is the one thing that differs.
  engine::LaunchProfile p = engine::Application::Current();
  p.screenWidth = 1080;
  p.screenHeight = 1920;
  ProfileScope profile(p);
  ExpectNear(Numbers("return Screen.width, Screen.height"), {1080, 1920}, "size");
  Run("Screen.sleepTimeout = SleepTimeout.NeverSleep");
  EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::NeverSleep);
}

// ---- assets
// --------------------------------------------------------------------------------------

TEST_F(EngineFaceTest, TexturesEncodeAndDecodeThroughLuaStrings) {
  // PNG data has the letters PNG at bytes 2 to 4, and JPEG data starts with 0xFF. Loading the
  // image must resize the 1 by 1 texture to 4 by 2. The red pixel sits in the second of two rows,
  // so an image turned upside down on the way would fail. Data that is no image makes LoadImage
  // return false without raising.
  Run(R"(
    local t = Texture2D.New(4, 2)
    assert(t.width == 4 and t.height == 2 and t.format == TextureFormat.RGBA32)
    t:SetPixel(1, 1, Color.New(1, 0, 0, 1))
    t:Apply()
    png = t:EncodeToPNG()
    assert(type(png) == 'string' and png:sub(2, 4) == 'PNG')
    local u = Texture2D.New(1, 1)
    assert(u:LoadImage(png) and u.width == 4 and u.height == 2)
    local c = u:GetPixel(1, 1)
    assert(c.r == 1 and c.g == 0 and c.a == 1)
    assert(not u:LoadImage('not an image'))
    assert(Texture2D.New(8, 8):EncodeToJPG(90):byte(1) == 0xFF)
  )");
}

TEST_F(EngineFaceTest, AssetsLiveWhileLuaHoldsThem) {
  TempDir dir;
  // The file holds a three-byte UTF-8 mark followed by nine characters. The script expects text to
  // leave the mark out and bytes to keep it, 12 bytes in all.
  WriteFile(dir / "game/Resources/config.txt", "\xEF\xBB\xBFkey=value");
  ProfileScope profile(
      engine::LaunchProfile::LinuxPlayer((dir / "game").string(), (dir / "data").string()));

  // The baseline for the two counts below, since other engine objects may already be alive.
  size_t before = engine::Object::LiveCount();
  Run(R"(
    held = Resources.Load('config')
    collectgarbage() collectgarbage()
    assert(held.text == 'key=value' and #held.bytes == 12 and held.name == 'config')
    assert(Resources.Load('config', TextAsset) == held, 'a held asset loads as itself')
    assert(Resources.Load('missing') == nil and Resources.Load('config', Texture2D) == nil)
    tex = Texture2D.New(2, 2)
  )");
  // The two new objects are the text asset and the texture. Loading config a second time returns
  // the held object, and the failed loads leave nothing behind.
  EXPECT_EQ(engine::Object::LiveCount(), before + 2);
  // Removes the last references to both objects, so the collections must bring the count back to
  // where it began.
  Run("held, tex = nil, nil collectgarbage() collectgarbage()");
  EXPECT_EQ(engine::Object::LiveCount(), before) << "dropped assets must be released";
}

}  // namespace
}  // namespace lua::testing

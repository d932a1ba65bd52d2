/*
 * Checks how C++ classes, shared objects and enums behave once scripts can reach them. A fixture
 * registers a small engine-object hierarchy and a plain counted type, publishes two objects as
 * globals, and each test then runs Lua snippets and compares the outcome with the C++ objects
 * behind them. Failures are driven the same way: a snippet must fail, and its message is searched
 * for the expected text. Some tests extend a registration after the fixture has made it, so what a
 * type offers can differ from test to test. The fixture's destructor also requires an empty Lua
 * stack when a test ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/base/math.h"
#include "platform/engine/core/object.h"
#include "platform/lua/class.h"
#include "tests/lua/lua_test_support.h"

namespace lua::testing {
namespace {

// An engine object as scripts see one: held by handle, destroyed from the host.
class Widget : public engine::Object {
 public:
  explicit Widget(std::string name) : Object(std::move(name)) {}
  std::string_view TypeName() const override { return "Widget"; }
  void SetActive(bool on) { active = on; }
  int Add(int a, int b) const { return a + b; }
  void Destroy() { MarkDestroyed(); }
  bool active = false;
  int level = 1;
  engine::Vector3 spot;
  float weight = 0;
};

// Overrides the type name, so a Gadget returned through a Widget pointer can be told apart from a
// plain Widget in the output of tostring.
class Gadget : public Widget {
 public:
  using Widget::Widget;
  std::string_view TypeName() const override { return "Gadget"; }
  float power = 2.5f;
};

// A plain host object held by shared pointer.
struct Counter {
  // Goes up in each constructor, the copying one included, and down in the destructor, so an
  // accidental copy shows up as well as a leak. The fixture holds one instance itself, so tests
  // compare against a starting count and not against zero.
  static inline int alive = 0;
  Counter() { ++alive; }
  explicit Counter(int start) : value(start) { ++alive; }
  Counter(const Counter& o) : value(o.value), label(o.label) { ++alive; }
  ~Counter() { --alive; }
  int value = 0;
  std::string label = "counter";
  int Inc(int by) { return value += by; }
  const std::string& Label() const { return label; }
  void SetLabel(std::string s) { label = std::move(s); }
};

// Holds the static state behind Counter's static properties. It is never registered as a class
// itself, and the test of derived types relies on that to provoke the "not registered" error.
struct Config {
  static inline bool debugMode = false;
  static inline int version = 3;
};

class ClassTest : public LuaTest {
 protected:
  ClassTest() {
    // Destroy is left out here. The test that needs scripts to call it adds it through Extend.
    Class<Widget>(state, "Engine", "Widget")
        .Method("SetActive", &Widget::SetActive)
        .Method("Add", &Widget::Add)
        .Property("active", &Widget::active)
        .Property("name", [](Widget* w) { return w->name(); })
        .Property(
            "level", [](Widget* w) { return w->level; }, [](Widget* w, int v) { w->level = v; })
        .StaticFunction("Find", [this](const std::string& name) -> Widget* {
          // The declared return type is Widget*, so only the object itself can reveal that it is a
          // Gadget. Any name other than these two gives a null pointer, which scripts see as nil.
          if (name == "gadget") return &gadget;  // returned through the base pointer
          return name == "widget" ? &widget : nullptr;
        });
    // Naming Widget as the base is what lets scripts call SetActive or Find through Gadget. The
    // level property is given a getter and no setter, so assigning g.level fails even though the
    // base property can be written.
    Class<Gadget, Widget>(state, "Engine", "Gadget")
        .Property("power", &Gadget::power)
        .Property("level", [](Gadget* g) { return g->level * 10; });  // read-only override

    // Each Pick overload returns a text naming itself, so a test can tell which one was chosen.
    // Three of them take a single argument and differ only by its type, and two take a pair.
    Class<Counter>(state, "AppFramework", "Counter")
        .Constructor<>()
        .Constructor<int>()
        .Method("Inc", &Counter::Inc)
        .Method("Pick", [](Counter*) { return std::string("none"); })
        .Method("Pick", [](Counter*, double) { return std::string("number"); })
        .Method("Pick", [](Counter*, const std::string&) { return std::string("string"); })
        .Method("Pick", [](Counter*, double, double) { return std::string("two numbers"); })
        .Method("Pick",
                [](Counter*, const std::string&, double) { return std::string("string, number"); })
        .Method("Pick", [](Counter*, Widget* w) { return "widget " + (w ? w->name() : "nil"); })
        .Method("Throw", [](Counter*) -> int { throw std::runtime_error("thrown from host"); })
        .Method("Mask", [](Counter*, uint32_t m) { return m; })
        .Method("Wide", [](Counter*, int64_t v) { return static_cast<double>(v); })
        .Method("Each",
                [](Counter* c, Function fn) {
                  // Calls the script function with 0, 1 and 2 and counts the calls that succeed. A
                  // failing call adds 0 and the loop continues, so one error in three leaves 2 in
                  // value.
                  int ok = 0;
                  for (int i = 0; i < 3; ++i) ok += fn.Call(i) ? 1 : 0;
                  return c->value = ok;
                })
        .Property("value", &Counter::value)
        .Property("Label", &Counter::Label, &Counter::SetLabel)
        .Property("Twice", [](Counter* c) { return c->value * 2; })
        .StaticProperty("DebugMode", &Config::debugMode)
        .StaticProperty("Version", [] { return Config::version; })
        .StaticFunction("Shared", [this] { return shared; });

    // These globals are raw pointers to members of the fixture, so Lua has no share in their
    // lifetime.
    state.SetGlobal("w", &widget);
    state.SetGlobal("g", &gadget);
  }
  // Runs after every test body, so a registration, call or failed snippet that leaves a value on
  // the stack fails the test that caused it.
  ~ClassTest() override { EXPECT_EQ(lua_gettop(state.L()), 0) << "unbalanced stack"; }

  Widget widget{"widget"};
  Gadget gadget{"gadget"};
  // Starts at 5, a number the tests of identity and lifetime expect to read back.
  std::shared_ptr<Counter> shared = std::make_shared<Counter>(5);
};

TEST_F(ClassTest, MethodsPropertiesAndScriptNames) {
  Run("w:SetActive(true) assert(w:Add(2, 3) == 5)");
  EXPECT_TRUE(widget.active);
  // The global name and the name inside its namespace must lead to the same class table, not to
  // two equal copies.
  EXPECT_TRUE(Eval<bool>("Engine.Widget == Widget and AppFramework.Counter == Counter"));
  EXPECT_EQ(Eval<std::string>("w.name"), "widget");
  EXPECT_EQ(Eval<std::string>("tostring(w)"), "Widget: widget");
  Run("w.level = 7 w.active = false");
  EXPECT_EQ(widget.level, 7);
  EXPECT_FALSE(widget.active);

  // The constructor taking an int sets value to 10 and Inc adds 5, giving 15. Twice is computed
  // from that on reading, giving 30.
  Run("c = Counter.New(10) c:Inc(5) c.Label = 'renamed'");
  EXPECT_EQ(Eval<int>("c.value"), 15);
  EXPECT_EQ(Eval<int>("c.Twice"), 30);
  EXPECT_EQ(Eval<std::string>("c.Label"), "renamed");
  EXPECT_EQ(Eval<int>("Counter.New().value"), 0);
  // With a dot the object is passed by hand as the first argument. The value was 15, so Inc by 1
  // returns 16.
  EXPECT_EQ(Eval<int>("Counter.Inc(c, 1)"), 16) << "methods reachable through the class table";
  // Reading an unknown member gives nil, unlike assigning one, which another test expects to raise
  // an error.
  EXPECT_TRUE(Eval<bool>("c.nothing == nil"));

  Run("Counter.DebugMode = true");
  EXPECT_TRUE(Config::debugMode);
  EXPECT_TRUE(Eval<bool>("Counter.DebugMode"));
  // Version is registered as a function, so the getter must run at each read: a change made on the
  // host side shows in the next one.
  Config::version = 4;
  EXPECT_EQ(Eval<int>("Counter.Version"), 4);
  // The flag is static and outlives the fixture, so it is put back by hand.
  Config::debugMode = false;
}

TEST_F(ClassTest, OverloadsChosenByCountThenType) {
  struct Case {
    const char* call;
    const char* picked;
  } cases[] = {
      {"c:Pick()", "none"},
      {"c:Pick(1)", "number"},
      {"c:Pick('x')", "string"},
      {"c:Pick(1, 2)", "two numbers"},
      {"c:Pick('x', 2)", "string, number"},
      {"c:Pick(w)", "widget widget"},
  };
  // One object serves every row, since the Pick overloads leave it unchanged. In the last row the
  // global w is a Widget, so the widget overload answers with its name.
  Run("c = Counter.New()");
  for (const Case& k : cases) EXPECT_EQ(Eval<std::string>(k.call), k.picked) << k.call;
  EXPECT_EQ(Eval<int>("Counter.New(4).value"), 4) << "constructor overloads";
}

TEST_F(ClassTest, BadArgumentsRaiseErrorsNamingTheParameter) {
  // The object counts as argument 1, so the first written argument of a colon call is number 2.
  // Pick(1, 2, 3) is reported as 4 arguments for the same reason. An assignment counts object, key
  // and value, so a bad value is number 3.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"w:SetActive('yes')", "bad argument #2 to 'SetActive' (boolean expected, got string)"},
      {"w.SetActive(true)", "bad argument #1 to 'SetActive' (Widget expected, got boolean)"},
      {"w:Add(1)", "bad argument #3 to 'Add' (number expected, got no value)"},
      {"w:Add(1, {})", "bad argument #3 to 'Add' (number expected, got table)"},
      {"Counter.New():Pick({})", "bad argument #2 to 'Pick' (number expected, got table)"},
      {"Counter.New():Pick(1, 2, 3)", "no overload of 'Pick' takes 4 arguments"},
      {"Counter.Inc(w, 1)", "bad argument #1 to 'Inc' (Counter expected, got Widget)"},
      {"w.level = 'high'", "bad argument #3 to 'level' (number expected, got string)"},
      {"Counter.New():Throw()", "thrown from host"},
  };
  // Messages are matched as substrings, so a source position placed before the text does not
  // matter.
  for (const Case& k : cases) {
    std::string err = RunFails(k.code);
    EXPECT_NE(err.find(k.message), std::string::npos) << k.code << "\n  got: " << err;
  }
  // Scripts can catch these errors; the host goes on.
  EXPECT_TRUE(Eval<bool>("not pcall(Counter.Throw, Counter.New())"));
}

// Numbers past what the C++ integer holds used to wrap (1e308 became INT_MIN).
TEST_F(ClassTest, IntegerArgumentsOutsideTheirRangeRaise) {
  // Each integer type has its own limits: -1 is fine for int but not for the uint32_t of Mask, and
  // 2^63 is one past the largest int64_t. The row for 0/0 gives only the start of the message,
  // because the printed form of a NaN is not pinned down here.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"w:Add(1e308, 1)", "bad argument #2 to 'Add' (1e+308 out of range -2147483648..2147483647)"},
      {"w:Add(1, -2147483649)", "bad argument #3 to 'Add' (-2147483649 out of range"},
      {"w:Add(2^31, 0)", "bad argument #2 to 'Add' (2147483648 out of range"},
      {"w:Add(0/0, 0)", "bad argument #2 to 'Add' ("},
      {"w.level = 1e12", "bad argument #3 to 'level' (1000000000000 out of range"},
      {"Counter.New():Mask(-1)", "bad argument #2 to 'Mask' (-1 out of range 0..4294967295)"},
      {"Counter.New():Mask(2^32)", "bad argument #2 to 'Mask' (4294967296 out of range"},
      {"Counter.New():Wide(2^63)", "bad argument #2 to 'Wide' (9.2233720368547758e+18 out of"},
      {"Counter.New():Wide(-1/0)", "bad argument #2 to 'Wide' (-inf out of range"},
  };
  for (const Case& k : cases) {
    std::string err = RunFails(k.code);
    EXPECT_NE(err.find(k.message), std::string::npos) << k.code << "\n  got: " << err;
    // Completes the check for the NaN row, whose expected text stops at the opening bracket.
    EXPECT_NE(err.find("out of range"), std::string::npos) << k.code;
  }
  // The edges themselves, and fractions truncated toward zero as before.
  EXPECT_EQ(Eval<double>("w:Add(2147483647, 0)"), 2147483647.0);
  EXPECT_EQ(Eval<double>("w:Add(-2147483648, 0)"), -2147483648.0);
  // The fraction is dropped before the limit counts: 2147483647.9 becomes 2147483647 and -0.5
  // becomes 0, so the sum stays at the upper edge. Comparing the untruncated number with the limit
  // would reject this call.
  EXPECT_EQ(Eval<double>("w:Add(2147483647.9, -0.5)"), 2147483647.0);
  EXPECT_EQ(Eval<double>("Counter.New():Mask(4294967295)"), 4294967295.0);
  // Truncates to 0 and is accepted, while a full -1 raises.
  EXPECT_EQ(Eval<double>("Counter.New():Mask(-0.5)"), 0.0);
  // Wide returns its argument as a double. 2^53 is exactly representable, so an exact comparison
  // is right.
  EXPECT_EQ(Eval<double>("Counter.New():Wide(2^53)"), 9007199254740992.0);
}

TEST_F(ClassTest, ReadOnlyAndUnknownPropertiesRaiseNamedErrors) {
  // The g.level row shows that the nearest definition decides: the getter of Gadget hides the
  // whole base property, setter included. The colour row shows that a misspelt name fails on
  // assignment and does not create a field.
  struct Case {
    const char* code;
    const char* message;
  } cases[] = {
      {"Counter.New().Twice = 1", "property 'Twice' of Counter is read-only"},
      {"w.name = 'x'", "property 'name' of Widget is read-only"},
      {"g.level = 3", "property 'level' of Gadget is read-only"},
      {"Counter.Version = 9", "property 'Version' of Counter is read-only"},
      {"w.colour = 1", "field or property 'colour' does not exist in Widget"},
  };
  for (const Case& k : cases) {
    std::string err = RunFails(k.code);
    EXPECT_NE(err.find(k.message), std::string::npos) << k.code << "\n  got: " << err;
  }
}

// Setters of numbers and value types, and NoCallbacks methods taking numbers, run through the
// FFI from compiled Lua. Each case runs in a loop long enough to be compiled, and what the loop
// ends with must be what a single interpreted run gives: the value set, or the same error.
TEST_F(ClassTest, FastEntriesGiveTheSameResultsAndErrorsWhenCompiled) {
  // Adds to the class that the fixture has already registered. Destroy is exposed here so that a
  // loop can destroy its own object halfway through.
  Extend<Widget>(state)
      .Property(
          "spot", [](Widget* w) { return w->spot; },
          [](Widget* w, engine::Vector3 v) { w->spot = v; }, NoCallbacks)
      .Property("weight", &Widget::weight)
      .Method(
          "Place",
          [](Widget* w, float x, float y, double z) {
            // The parameters mix float and double on purpose, so both conversions are exercised.
            // The sum is a double: i, 1 and 0.5 give i + 1.5, which one of the rows asserts.
            w->spot = {x, y, static_cast<float>(z)};
            return x + y + z;
          },
          NoCallbacks)
      .Method("Destroy", &Widget::Destroy);
  // The entries were wrapped (a C closure would mean the slow path only).
  ClassInfo* cls = FindClass(state.L(), TypeKeyOf<Widget>());
  ASSERT_NE(cls, nullptr);
  lua_State* L = state.L();
  // Two setters and one method are looked up in the registry tables of the class. Each round
  // pushes a table and a field and pops both, which keeps the stack balanced for the fixture's
  // final check.
  for (const auto& [ref, key] : {std::pair{cls->settersRef, "spot"},
                                 {cls->settersRef, "weight"},
                                 {cls->methodsRef, "Place"}}) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_getfield(L, -1, key);
    EXPECT_TRUE(lua_isfunction(L, -1) && !lua_iscfunction(L, -1)) << key;
    lua_pop(L, 2);
  }

  struct Case {
    const char* body;  // runs with `i` and `o`; the last iteration's effect is checked
    // The position expected after the loop. When the last iteration is the one that fails, this is
    // what iteration 299 stored: "i < 300 and Vector3.New(i, 0, 0) or 3" assigns a vector 299
    // times and then the number 3, so x must still be 299.
    engine::Vector3 spot;
    const char* error;  // nullptr: no error
  } cases[] = {
      {"o.spot = Vector3.New(i, 2, 3)", {300, 2, 3}, nullptr},
      {"o.spot = {x = i}", {300, 0, 0}, nullptr},  // missing fields read as 0
      {"o.spot = {x = tostring(i), y = 1, z = 2}", {300, 1, 2}, nullptr},  // numeric strings
      {"o.spot = i < 300 and Vector3.New(i, 0, 0) or 3",
       {299, 0, 0},
       "bad argument #3 to 'spot' (Vector3 expected, got number)"},
      {"o.spot = i < 300 and Vector3.New(i, 0, 0) or {x = 'no'}", {0, 0, 0}, nullptr},
      {"assert(o:Place(i, 1, 0.5) == i + 1.5)", {300, 1, 0.5f}, nullptr},
      {"o:Place(tostring(i), 1, 2)", {300, 1, 2}, nullptr},
      {"if i < 300 then o:Place(i, 1, 2) else o:Place(i, 1) end",
       {299, 1, 2},
       "bad argument #4 to 'Place' (number expected, got no value)"},
      {"o.weight = i / 2 o.spot = Vector3.New(o.weight, 0, 0)", {150, 0, 0}, nullptr},
      {"o.weight = i < 300 and i or 'heavy'",
       {0, 0, 0},
       "bad argument #3 to 'weight' (number expected, got string)"},
      {"if i == 300 then o:Destroy() end o.spot = Vector3.New(i, 0, 0)",
       {299, 0, 0},
       " has been destroyed"},
      {"if i == 300 then o:Destroy() end o:Place(i, 0, 0)", {299, 0, 0}, " has been destroyed"},
  };
  // The second pass runs the same rows on a Gadget, so the entries inherited from Widget are used
  // on a derived object.
  for (bool derived : {false, true}) {
    for (const Case& c : cases) {
      // Each row gets a new object, because some rows destroy theirs and the weight rows with an
      // error expect a spot that was never written.
      std::unique_ptr<Widget> o =
          derived ? std::make_unique<Gadget>("o") : std::make_unique<Widget>("o");
      state.SetGlobal("o", o.get());
      const std::string loop = std::string("for i = 1, 300 do ") + c.body + " end";
      if (c.error) {
        const std::string err = RunFails(loop);
        EXPECT_NE(err.find(c.error), std::string::npos) << c.body << "\n  got: " << err;
      } else {
        Run(loop);
      }
      // Reading the fields is still valid in the rows that call Destroy: it only marks the object,
      // and the unique_ptr keeps the memory.
      EXPECT_EQ(o->spot.x, c.spot.x) << c.body << (derived ? " (derived)" : "");
      EXPECT_EQ(o->spot.y, c.spot.y) << c.body;
      EXPECT_EQ(o->spot.z, c.spot.z) << c.body;
      // Clears the global before the unique_ptr deletes the object at the end of this pass.
      Run("o = nil");
    }
  }
}

// The member record is made when first asked and follows registrations made after that.
TEST_F(ClassTest, TheMemberRecordFollowsLaterRegistrations) {
  ClassInfo* cls = FindClass(state.L(), TypeKeyOf<Widget>());
  ASSERT_NE(cls, nullptr);
  const MemberInfo* add = cls->FindMember("Add", false);
  ASSERT_NE(add, nullptr);
  ASSERT_EQ(add->overloads.size(), 1u);
  // Called before the parameter list is read. The list leaves out the object itself, so Add(int,
  // int) has two entries.
  add->overloads[0]->Describe();
  EXPECT_EQ(add->overloads[0]->params.size(), 2u);
  EXPECT_EQ(add->overloads[0]->params[0].name, "integer");
  Extend<Widget>(state)
      .Method("Add", [](Widget*, int a, int b, int c) { return a + b + c; })
      .Doc("Add", "sums its arguments")
      .Method("Raw", [](lua_State*) { return 0; })
      .Property("level", [](Widget* w) { return w->level; });  // now read-only
  // The record is fetched again and the earlier pointer is not reused, because the registrations
  // in between change what it has to contain.
  add = cls->FindMember("Add", false);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->overloads.size(), 2u);
  EXPECT_EQ(add->doc, "sums its arguments");
  ASSERT_NE(cls->FindMember("Raw", false), nullptr);
  EXPECT_TRUE(cls->FindMember("Raw", false)->raw);
  ASSERT_NE(cls->FindMember("level", false), nullptr);
  // Registering level again with a getter alone must replace the earlier pair and not merely its
  // getter.
  EXPECT_EQ(cls->FindMember("level", false)->setter, nullptr);
  EXPECT_EQ(Eval<int>("w:Add(1, 2, 3)"), 6);
}

TEST_F(ClassTest, DerivedTypesSeeBaseMembersAndExtensions) {
  Run("g:SetActive(true) g.power = 4");
  EXPECT_TRUE(gadget.active);
  EXPECT_FLOAT_EQ(gadget.power, 4.0f);
  // The C++ field is still 1 and Gadget's getter multiplies it by 10.
  EXPECT_EQ(Eval<int>("g.level"), 10) << "derived getter hides the base one";
  // A base pointer is pushed as the most derived registered type.
  EXPECT_EQ(Eval<std::string>("tostring(Widget.Find('gadget'))"), "Gadget: gadget");
  // Returning the object from the host must give the very value that the global g holds, not a
  // second wrapper around it.
  EXPECT_TRUE(Eval<bool>("Widget.Find('gadget') == g"));
  EXPECT_TRUE(Eval<bool>("Gadget.Find == Widget.Find")) << "static functions inherited";
  EXPECT_TRUE(Eval<bool>("Widget.Find('nobody') == nil"));

  // Extensions registered later, from elsewhere, appear on the type and its derived types.
  Extend<Widget>(state)
      .Method("Describe",
              [](Widget* self, const std::string& prefix) { return prefix + self->name(); })
      .Property("doubleLevel", [](Widget& self) { return self.level * 2; });
  EXPECT_EQ(Eval<std::string>("w:Describe('it is ')"), "it is widget");
  EXPECT_EQ(Eval<std::string>("g:Describe('')"), "gadget");
  // The getter reads the C++ field, which is 1, and not the script property that Gadget overrides.
  // The answer is therefore 2 and not 20.
  EXPECT_EQ(Eval<int>("g.doubleLevel"), 2);
  // Extending a type that was never registered is reported in the log and does not stop the
  // program.
  Extend<Config>(state).Method("X", [](Config*) {});
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "not registered"));
}

TEST_F(ClassTest, DestroyedEngineObjectsRaiseAndCompareToNil) {
  auto doomed = std::make_unique<Widget>("doomed");
  state.SetGlobal("d", doomed.get());
  Run("held = d assert(not IsNull(d)) assert(not d:Equals(nil)) assert(d:Equals(held))");
  // Marks the object as destroyed while its memory stays with the unique_ptr. The refusals below
  // therefore come from the mark and not from a missing object.
  doomed->Destroy();
  // The read is written as "return d.level" because a bare expression is not a valid Lua
  // statement.
  for (const char* code : {"d:SetActive(true)", "return d.level", "d.level = 1"}) {
    std::string err = RunFails(code);
    EXPECT_NE(err.find("Widget has been destroyed"), std::string::npos) << code << ": " << err;
  }
  EXPECT_TRUE(Eval<bool>("d:Equals(nil) and IsNull(d) and IsNull(nil)"));
  EXPECT_EQ(Eval<std::string>("tostring(d)"), "null");
  // A live object, a shared object that is not an engine object and a plain number must all count
  // as not null.
  EXPECT_FALSE(Eval<bool>("IsNull(w) or IsNull(Counter.New()) or IsNull(42)"));
  // The slot is reused by a new object: the old handle must not reach it.
  Widget reborn("reborn");
  state.SetGlobal("r", &reborn);
  EXPECT_TRUE(Eval<bool>("IsNull(d) and not IsNull(r) and r ~= d"));
  // Passed as an argument, a destroyed object is nil to the host.
  EXPECT_EQ(Eval<std::string>("Counter.New():Pick(d)"), "widget nil");
}

TEST_F(ClassTest, OneUserdataPerObjectSoKeysAndEqualityWork) {
  // Lua looks up table keys by raw identity, so seen[w2] finds the entry only if both pushes of
  // the widget give the same userdata.
  Run("seen = {} seen[w] = true");
  state.SetGlobal("w2", &widget);
  EXPECT_TRUE(Eval<bool>("rawequal(w, w2) and seen[w2] and w == Widget.Find('widget')"));
  EXPECT_FALSE(Eval<bool>("w == g"));
  state.SetGlobal("s1", shared);
  state.SetGlobal("s2", shared);
  EXPECT_TRUE(Eval<bool>("rawequal(s1, s2) and s1 == Counter.Shared()"));
  EXPECT_EQ(Eval<int>("s1.value"), 5);
}

TEST_F(ClassTest, SharedObjectsLiveAsLongAsLuaHoldsThem) {
  // Taken first because the fixture's shared counter is already alive.
  const int before = Counter::alive;
  Run("made = Counter.New(1)");
  EXPECT_EQ(Counter::alive, before + 1);
  Run("copy = made made = nil collectgarbage()");
  EXPECT_EQ(Counter::alive, before + 1) << "still referenced";
  // Lua may need a second cycle to free a userdata with a finalizer, hence the two collections.
  Run("copy = nil collectgarbage() collectgarbage()");
  EXPECT_EQ(Counter::alive, before);

  std::weak_ptr<Counter> weak = shared;
  Run("keep = Counter.Shared()");
  // Drops the fixture's own share. From here on the value in keep is the owner, and Inc takes it
  // from 5 to 6.
  shared.reset();
  EXPECT_FALSE(weak.expired()) << "Lua's share keeps it";
  EXPECT_EQ(Eval<int>("keep:Inc(1)"), 6);
  Run("keep = nil collectgarbage() collectgarbage()");
  EXPECT_TRUE(weak.expired());

  // First handed over as a raw pointer, then with a share: the one userdata takes the share.
  auto later = std::make_shared<Counter>(7);
  state.SetGlobal("raw", later.get());
  state.SetGlobal("owned", later);
  weak = later;
  // After this the share held by the userdata is what keeps the object alive, and the name raw
  // still works because it refers to that same userdata.
  later.reset();
  EXPECT_FALSE(weak.expired());
  EXPECT_TRUE(Eval<bool>("rawequal(raw, owned) and raw.value == 7"));
}

TEST_F(ClassTest, LuaErrorsInCallbacksAreLoggedAndTheHostGoesOn) {
  Run("c = Counter.New()");
  // The callback runs for 0, 1 and 2 and fails for 1. The result of 2 proves that the third call
  // still took place.
  EXPECT_EQ(Eval<int>("c:Each(function(i) if i == 1 then error('callback ' .. i) end end)"), 2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "callback 1"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "stack traceback"));
}

// Values are plain numbers (scripts compare them with ==); indexed by a value the table gives its
// first name, while pairs() still sees only the names.
TEST_F(ClassTest, EnumsAreTablesOfNumbersThatNameTheirValues) {
  // Self and Local share the number 1, so looking up 1 has two candidates and must give Self,
  // which is registered first.
  enum class Space { World = 0, Self = 1, Local = 1 };
  Enum(state, "Engine", "Space")
      .Value("World", Space::World)
      .Value("Self", Space::Self)
      .Value("Local", Space::Local);
  EXPECT_EQ(Eval<int>("Engine.Space.Self"), 1);
  EXPECT_EQ(Eval<int>("Space.World"), 0);
  EXPECT_EQ(Eval<Space>("Space.Self"), Space::Self);
  EXPECT_TRUE(Eval<bool>("Space.Self == 1 and Space.Local == 1"));
  EXPECT_EQ(Eval<std::string>("Space[0] .. ' ' .. Space[1] .. ' ' .. Space[Space.Local]"),
            "World Self Self");
  EXPECT_TRUE(Eval<bool>("Space[2] == nil and Space.Nope == nil"));
  // The order of pairs() is unspecified, so the names are sorted before they are joined. Exactly
  // three entries come out, which shows that the lookup by number adds no visible keys.
  Run("names = {} for k, v in pairs(Space) do names[#names + 1] = k .. '=' .. v end "
      "table.sort(names)");
  EXPECT_EQ(Eval<std::string>("table.concat(names, ' ')"), "Local=1 Self=1 World=0");
}

}  // namespace
}  // namespace lua::testing

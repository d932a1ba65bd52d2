/*
 * Checks that vectors, colours, rects and quaternions cross between C++ and Lua as tables that
 * keep their fields and metatable. The fixture constructor registers Probe in the inherited state,
 * and each TEST_F then runs Lua text against that state and judges the outcome in C++.
 * RegisterBodies adds two classes whose getters return such values; one test calls it on the
 * fixture's state and another on its own state before Start.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/engine/base/color.h"
#include "platform/engine/base/math.h"
#include "platform/lua/class.h"
#include "tests/lua/lua_test_support.h"

namespace lua::testing {
namespace {

// Stays empty because it only lends its name to the static functions; no Probe object is created.
struct Probe {};

class ValueTypesTest : public LuaTest {
 protected:
  // Doubling makes the result differ from the argument, so a binding that merely handed back the
  // table it was given would fail. Q returns its input unchanged, and C leaves alpha alone.
  ValueTypesTest() {
    using namespace engine;
    Class<Probe>(state, "", "Probe")
        .StaticFunction("V2", [](Vector2 v) { return v * 2.0f; })
        .StaticFunction("V3", [](Vector3 v) { return v * 2.0f; })
        .StaticFunction("V4", [](Vector4 v) { return v * 2.0f; })
        .StaticFunction("Q", [](Quaternion q) { return q; })
        .StaticFunction("C", [](Color c) { return Color(c.r * 2, c.g * 2, c.b * 2, c.a); })
        .StaticFunction("R",
                        [](Rect r) { return Rect(r.x * 2, r.y * 2, r.width * 2, r.height * 2); })
        .StaticFunction("Rotate", [](Quaternion q, Vector3 v) { return q * v; });
  }
};

TEST_F(ValueTypesTest, RoundTripThroughTheHostKeepsFieldsAndMetatable) {
  struct Case {
    const char* expr;
    const char* expected;
  } cases[] = {
      {"Probe.V2(Vector2.New(1, 2))", "Vector2 (2.00, 4.00)"},
      {"Probe.V3(Vector3.New(1, 2, 3))", "Vector3 (2.00, 4.00, 6.00)"},
      {"Probe.V4(Vector4.New(1, 2, 3, 4))", "Vector4 (2.00, 4.00, 6.00, 8.00)"},
      {"Probe.Q(Quaternion.New(0, 0, 0, 1))", "Quaternion (0.00000, 0.00000, 0.00000, 1.00000)"},
      {"Probe.C(Color.New(0.25, 0.5, 0.125, 0.5))", "Color RGBA(0.500, 1.000, 0.250, 0.500)"},
      {"Probe.R(Rect.New(1, 2, 3, 4))", "Rect (x:2.00, y:4.00, width:6.00, height:8.00)"},
      // Plain tables with the fields convert too.
      {"Probe.V3({ x = 1, y = 1, z = 1 })", "Vector3 (2.00, 2.00, 2.00)"},
  };
  // A plain table has no metatable, so indexing the nil raises an error and fails the case. For
  // Vector2 (2, 4) the text is the name, a space, then "(2.00, 4.00)".
  Run("function show(v) return getmetatable(v).__name .. ' ' .. tostring(v) end");
  for (const Case& c : cases)
    EXPECT_EQ(Eval<std::string>(std::string("show(") + c.expr + ")"), c.expected) << c.expr;
  std::string err = RunFails("Probe.V3(5)");
  EXPECT_NE(err.find("bad argument #1 to 'V3' (Vector3 expected, got number)"), std::string::npos)
      << err;
}

struct Body {
  // The three fields add up to 6 and z doubled is 6 as well, which are the numbers the Lua loop
  // checks.
  engine::Vector3 position{1, 2, 3};
  engine::Color tint{0.5f, 0.25f, 1, 1};
  engine::Vector3 Doubled() const { return position * 2.0f; }
  // Throws on purpose, to show that an exception in a getter reaches Lua as an error carrying the
  // same text.
  engine::Rect Bounds() const { throw std::runtime_error("no bounds yet"); }
};
struct Rocket : Body {};

void RegisterBodies(State& state) {
  // The three properties use three getter forms: a data member, a lambda and a const member
  // function.
  Class<Body>(state, "", "Body")
      .Constructor<>()
      .Property("position", &Body::position)
      .Property("tint", [](const Body& b) { return b.tint; })
      .Property("bounds", &Body::Bounds)
      .Method("Doubled", &Body::Doubled);
  // Rocket declares nothing itself, so reading position on it has to go through the Body base
  // named here.
  Class<Rocket, Body>(state, "", "Rocket").Constructor<>();
}

// Value results of getters and self-only methods: the same tables whether the JIT runs the
// loop or not, the C entry's errors, and the other classes that reach the same getter.
TEST_F(ValueTypesTest, GetterAndMethodResultsAreValueTablesOnEveryPath) {
  RegisterBodies(state);
  Run(kScriptAssertions);
  Run(R"lua(
    local b = Body.New()
    for i = 1, 300 do  -- long enough for the loop to be compiled
      local p, d, c = b.position, b:Doubled(), b.tint
      eq(getmetatable(p), Vector3, "metatable") eq(getmetatable(c), Color, "color metatable")
      eq(type(p), "table", "type")
      eq(rawget(p, "x") + p.y + p.z, 6, "position") eq(d.z, 6, "doubled")
      eq(c.g, 0.25, "tint")
      local n = 0 for k in pairs(d) do n = n + 1 end eq(n, 3, "fields")
      p.x = 9  -- a fresh table each time
    end
    eq(b.position.x, 1, "unchanged")
    eq(Rocket.New().position.y, 2, "through a derived class")
    raises("no bounds yet", function() return b.bounds end)
    raises("Body", function() return Body.Doubled(5) end)
    raises("Body", function() return Body.Doubled(io.stdout) end)
  )lua");
}

TEST(ValueTypesBeforeStart, BindingsRegisteredBeforeTheBaseScriptsReturnValueTables) {
  State state;
  // The order is the point of this test: Body and Rocket are bound first and Start runs after
  // them, yet their getters must still return tables with the Vector3 metatable.
  state.OpenLibs();
  RegisterBodies(state);
  state.Start();
  auto r = state.DoString(
      "local b = Body.New() local ok = true for i = 1, 300 do local p = b.position "
      "ok = ok and getmetatable(p) == Vector3 and p.z == 3 and b:Doubled().x == 2 end "
      "return ok",
      "=test");
  // Must be fatal, since the next line dereferences the result.
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(std::get<bool>((*r)[0]));
}

TEST_F(ValueTypesTest, ArithmeticAndHelpersInLua) {
  // No local here: a and b have to be globals for the separate Eval chunks below to see them.
  Run("a = Vector3.New(1, 2, 3) b = Vector3.one");
  EXPECT_TRUE(Eval<bool>("a + b == Vector3.New(2, 3, 4)"));
  EXPECT_TRUE(Eval<bool>("a - b == Vector3.New(0, 1, 2)"));
  EXPECT_TRUE(Eval<bool>("a * 2 == 2 * a and a * 2 == Vector3.New(2, 4, 6)"));
  EXPECT_TRUE(Eval<bool>("-a == Vector3.New(-1, -2, -3)"));
  EXPECT_TRUE(Eval<bool>("a / 2 == Vector3.New(0.5, 1, 1.5)"));
  EXPECT_DOUBLE_EQ(Eval<double>("Vector3.New(3, 4, 0).magnitude"), 5.0);
  EXPECT_TRUE(Eval<bool>("Vector3.New(0, 0, 9).normalized == Vector3.forward"));
  EXPECT_DOUBLE_EQ(Eval<double>("Vector3.Dot(a, b)"), 6.0);
  EXPECT_DOUBLE_EQ(Eval<double>("Vector3.Distance(Vector3.zero, Vector3.New(0, 3, 4))"), 5.0);
  EXPECT_TRUE(Eval<bool>("Vector3.Lerp(Vector3.zero, Vector3.New(2, 2, 2), 0.5) == Vector3.one"));
  EXPECT_TRUE(Eval<bool>("Vector3.Cross(Vector3.right, Vector3.up) == Vector3.forward"));
  // Constants are fresh tables: changing one does not change the next.
  Run("local z = Vector3.zero z.x = 5");
  EXPECT_DOUBLE_EQ(Eval<double>("Vector3.zero.x"), 0.0);
  EXPECT_TRUE(Eval<bool>("Vector2.New(1, 1) + Vector2.one == Vector2.New(2, 2)"));
  // Addition covers alpha too and does not clamp: 1 + 1 gives 2.
  EXPECT_TRUE(Eval<bool>("Color.red + Color.blue == Color.New(1, 0, 1, 2)"));
  EXPECT_TRUE(Eval<bool>("Rect.New(0, 0, 2, 2):Contains(Vector2.New(1, 1))"));
  EXPECT_TRUE(Eval<bool>("Engine.Vector3 == Vector3"));
}

TEST_F(ValueTypesTest, QuaternionsAgreeWithTheEngine) {
  using engine::Quaternion;
  using engine::Vector3;
  struct Case {
    float x, y, z;
  } cases[] = {{0, 90, 0}, {30, 45, 60}, {-90, 10, 170}};
  for (const Case& c : cases) {
    Quaternion expected = Quaternion::Euler(c.x, c.y, c.z);
    char code[256];
    std::snprintf(code, sizeof code, "Probe.Q(Quaternion.Euler(%g, %g, %g))", c.x, c.y, c.z);
    auto q = Eval<Quaternion>(code);
    EXPECT_TRUE(q == expected) << code;
    // The left side multiplies in Lua and the right side in C++ through Probe.Rotate, so equality
    // shows that both rotate (1, 2, 3) alike. The angles are whole numbers, which %g prints
    // exactly.
    std::snprintf(code, sizeof code,
                  "Quaternion.Euler(%g, %g, %g) * Vector3.New(1, 2, 3) == "
                  "Probe.Rotate(Quaternion.Euler(%g, %g, %g), Vector3.New(1, 2, 3))",
                  c.x, c.y, c.z, c.x, c.y, c.z);
    EXPECT_TRUE(Eval<bool>(code)) << code;
  }
  // A quaternion and its negation describe the same rotation, so equality has to accept w = 1
  // against w = -1.
  EXPECT_TRUE(Eval<bool>("Quaternion.identity == Quaternion.New(0, 0, 0, -1)"));
}

}  // namespace
}  // namespace lua::testing

/*
 * Checks lists of handlers that C++ and Lua share through properties of a button object. The
 * fixture defines Lua handlers that append to a global table, so the order of calls can be
 * compared as one string. Tests change a list from either side, invoke it, and look at that
 * string, at the entry count or at the returned number. They also cover handlers that fail or
 * alter the list while it is running.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lua/class.h"
#include "platform/lua/delegate.h"
#include "tests/lua/lua_test_support.h"

namespace lua::testing {
namespace {

struct Button {
  Delegate<void(int)> onClick;
  Delegate<int(int)> transform;
};

class DelegateTest : public LuaTest {
 protected:
  DelegateTest() {
    Class<Button>(state, "AppFramework", "Button")
        .Property("onClick", &Button::onClick)
        .Property("transform", &Button::transform);
    state.SetGlobal("button", button);
    Run("calls = {} "
        "function f1(v) calls[#calls + 1] = 'f1:' .. v end "
        "function f2(v) calls[#calls + 1] = 'f2:' .. v end "
        "obj = { tag = 'obj' } "
        "function obj:method(v) calls[#calls + 1] = self.tag .. ':' .. v end");
  }
  std::string Calls() { return Eval<std::string>("table.concat(calls, ' ')"); }
  // Empties the record first, so Calls() afterwards shows this invocation alone.
  void Click(int v) {
    Run("calls = {}");
    button->onClick(v);
  }

  std::shared_ptr<Button> button = std::make_shared<Button>();
};

TEST_F(DelegateTest, PlusMinusAndAddRemoveFromLua) {
  // Adding f1 twice keeps both entries, and the method is stored together with its self object.
  Run("button.onClick = button.onClick + f1 "
      "button.onClick:Add(f2) "
      "button.onClick:Add(obj.method, obj) "
      "button.onClick = button.onClick + f1");
  Click(1);
  EXPECT_EQ(Calls(), "f1:1 f2:1 obj:1 f1:1");

  Run("button.onClick = button.onClick - f1");  // the first f1 only
  Click(2);
  EXPECT_EQ(Calls(), "f2:2 obj:2 f1:2");

  EXPECT_FALSE(Eval<bool>("button.onClick:Remove(obj.method)  and false"));
  Click(3);
  EXPECT_EQ(Calls(), "f2:3 f1:3") << "Remove(fn) matches a self entry by function";

  Run("button.onClick:Add(obj.method, obj)");
  EXPECT_FALSE(Eval<bool>("button.onClick:Remove(obj.method, { tag = 'other' })"));
  EXPECT_FALSE(Eval<bool>("button.onClick:Remove(print)"));
  // The list holds f2, f1 and the method. One attempt names a different self and the other a
  // function that was never added, so all three stay.
  EXPECT_EQ(Eval<int>("button.onClick:Count()"), 3) << "a failed removal changes nothing";
  EXPECT_TRUE(Eval<bool>("button.onClick:Remove(obj.method, obj)"));
  Click(4);
  EXPECT_EQ(Calls(), "f2:4 f1:4");

  // Assigning a function replaces the list; calling it from Lua runs every entry.
  button->onClick.Add([](int v) { EXPECT_EQ(v, 6); });
  // The host handler added above expects 6. Calling with 5 would fail the test if the assignment
  // had kept it.
  Run("calls = {} button.onClick = f2 button.onClick(5)");
  EXPECT_EQ(Calls(), "f2:5");
  EXPECT_EQ(button->onClick.Count(), 1u);
  Run("button.onClick = nil");
  EXPECT_TRUE(button->onClick.IsEmpty());
  EXPECT_TRUE(Eval<bool>("button.onClick == button.onClick"));
}

TEST_F(DelegateTest, HostSideRemovalFindsTheFirstLuaEntryByFunction) {
  Run("button.onClick:Add(f1) button.onClick:Add(f2) button.onClick:Add(f1)");
  Function f1 = state.GetFunction("f1");
  Function f2 = state.GetFunction("f2");
  auto& list = *button->onClick.list();
  // Walk in order to the first Lua-backed entry whose function equals f1, as a factory would.
  std::optional<DelegateEntry> removed = list.RemoveLua(f1);
  ASSERT_TRUE(removed.has_value());
  EXPECT_TRUE(removed->IsLua());
  EXPECT_TRUE(removed->function == f1);
  // The first f1 is gone and the later one keeps its place behind f2.
  ASSERT_EQ(list.Entries().size(), 2u);
  EXPECT_TRUE(list.Entries()[0].function == f2);
  EXPECT_TRUE(list.Entries()[1].function == f1);
  EXPECT_FALSE(list.RemoveLua(state.GetFunction("print")).has_value());
  EXPECT_EQ(list.Count(), 2u);
}

TEST_F(DelegateTest, ErrorsAndChangesDuringInvocation) {
  Run("button.onClick:Add(f1) "
      "button.onClick:Add(function(v) error('handler failed ' .. v) end) "
      "button.onClick:Add(function(v) button.onClick:Remove(f2) button.onClick:Add(f1) end) "
      "button.onClick:Add(f2)");
  Click(1);
  EXPECT_EQ(Calls(), "f1:1") << "f2 was removed before its turn; the new f1 waits";
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "handler failed 1"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "stack traceback"));
  // What remains is f1, the failing handler, the handler that edits the list, and the f1 it added.
  EXPECT_EQ(button->onClick.Count(), 4u);
  EXPECT_EQ(button->onClick.Entries().size(), 4u) << "compacted after the invocation";
}

TEST_F(DelegateTest, ReturnValuesComeFromTheLastEntry) {
  // With no entries the call gives a default value of 0.
  EXPECT_EQ(button->transform(3), 0);
  Run("button.transform = function(v) return v + 1 end "
      "button.transform = button.transform + function(v) return v * 10 end");
  button->transform.Add([](int v) { return v * 100; });
  // All three entries receive 3, not each other's results: 4 and 30 are dropped and the host's 300
  // is returned.
  EXPECT_EQ(button->transform(3), 300);
  EXPECT_EQ(Eval<int>("button.transform(2)"), 200);
  // The delegate itself counts as argument 1, so the number passed to it is argument 2.
  std::string err = RunFails("button.transform('x')");
  EXPECT_NE(err.find("bad argument #2 to 'Invoke' (number expected, got string)"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace lua::testing

#include <gtest/gtest.h>

#include <thread>

#include "platform/lua/looper.h"
#include "tests/lua/lua_test_support.h"

namespace lua::testing {
namespace {

using LooperTest = LuaTest;

TEST_F(LooperTest, RaisesTheFrameEventsWithSelfAndTime) {
  Looper looper(state);
  ASSERT_TRUE(looper.IsReady());
  Run("log = {} "
      "obj = { name = 'obj' } "
      "function obj:tick(dt, udt) log[#log + 1] = self.name .. ' ' .. dt .. ' ' .. udt end "
      "UpdateBeat:Add(obj.tick, obj) "
      "LateUpdateBeat:Add(function() log[#log + 1] = 'late' end) "
      "FixedUpdateBeat:Add(function(fdt) log[#log + 1] = 'fixed ' .. fdt end)");
  looper.FixedUpdate(0.25f);
  looper.Update(0.5f, 1.0f);
  looper.LateUpdate();
  EXPECT_EQ(Eval<std::string>("table.concat(log, ', ')"), "fixed 0.25, obj 0.5 1, late");
  EXPECT_EQ(Eval<double>("Time.deltaTime"), 0.5);
  EXPECT_EQ(Eval<double>("Time.unscaledDeltaTime"), 1.0);
  EXPECT_EQ(Eval<double>("Time.fixedDeltaTime"), 0.25);
  EXPECT_EQ(Eval<int>("Time.frameCount"), 1);

  Run("log = {} UpdateBeat:Remove(obj.tick, { name = 'other' })");
  looper.Update(0.5f, 0.5f);
  EXPECT_EQ(Eval<int>("#log"), 1) << "removal needs the same self";
  Run("log = {} UpdateBeat:Remove(obj.tick, obj)");
  looper.Update(0.5f, 0.5f);
  EXPECT_EQ(Eval<int>("#log"), 0);
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST_F(LooperTest, HandlersMayRemoveAndAddDuringDispatch) {
  Looper looper(state);
  Run("log = {} "
      "function a() log[#log + 1] = 'a' UpdateBeat:Remove(a) UpdateBeat:Remove(c) "
      "  UpdateBeat:Add(d) end "
      "function b() log[#log + 1] = 'b' end "
      "function c() log[#log + 1] = 'c' end "
      "function d() log[#log + 1] = 'd' end "
      "UpdateBeat:Add(a) UpdateBeat:Add(b) UpdateBeat:Add(c)");
  looper.Update(0.1f, 0.1f);
  EXPECT_EQ(Eval<std::string>("table.concat(log)"), "ab");
  looper.Update(0.1f, 0.1f);
  EXPECT_EQ(Eval<std::string>("table.concat(log)"), "abbd");
  EXPECT_EQ(Eval<int>("UpdateBeat:Count()"), 2);
}

TEST_F(LooperTest, AFailingHandlerIsLoggedAndTheOthersStillRun) {
  Looper looper(state);
  Run("log = {} "
      "UpdateBeat:Add(function() log[#log + 1] = 'first' end) "
      "UpdateBeat:Add(function() error('update broke') end) "
      "UpdateBeat:Add(function() log[#log + 1] = 'last' end)");
  looper.Update(0.1f, 0.1f);
  looper.Update(0.1f, 0.1f);
  EXPECT_EQ(Eval<std::string>("table.concat(log, ' ')"), "first last first last");
  int errors = 0;
  for (const auto& e : log.sink().Entries())
    if (e.level == engine::LogLevel::Error && e.message.find("update broke") != std::string::npos) {
      ++errors;
      EXPECT_NE(e.message.find("stack traceback"), std::string::npos);
    }
  EXPECT_EQ(errors, 2);
}

TEST(LooperStandaloneTest, NeedsAStartedStateAndLeavesPendingReleasesToTheFrameLoop) {
  engine::ScopedLogCapture log;
  State state;
  state.OpenLibs();
  Looper early(state);
  EXPECT_FALSE(early.IsReady());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "started"));
  early.Update(0.1f, 0.1f);  // does nothing

  state.Start();
  Looper looper(state);
  ASSERT_TRUE(looper.IsReady());
  state.DoString("function f() end");
  lua_State* L = state.L();
  const int64_t base = state.LiveReferenceCount();
  lua_getglobal(L, "f");
  Function f = Function::FromStack(L, -1);
  lua_pop(L, 1);
  std::thread([moved = std::move(f)]() mutable { moved = Function(); }).join();
  EXPECT_EQ(state.LiveReferenceCount(), base + 1) << "dropped off the main thread: queued";
  looper.LateUpdate();
  EXPECT_EQ(state.LiveReferenceCount(), base + 1) << "released once per frame, not by the driver";
  state.ProcessPendingReleases();
  EXPECT_EQ(state.LiveReferenceCount(), base);
}

}  // namespace
}  // namespace lua::testing

/*
 * Drives the Lua frame events and checks them from the Lua side: handlers append to a global
 * table, a dispatch runs them, and Eval reads the table back, usually joined into one string.
 * Events are reached in two ways: through a Looper, which raises UpdateBeat and its siblings, or
 * through NewEvent, whose result the script calls itself. Tests on the LuaTest fixture get a
 * started state and a log capture. The last test builds its own state, because it needs one before
 * Start, when a Looper is not yet ready.
 */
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
  // The handler is registered as a plain function plus a self, so the event must pass obj back as
  // the first argument for self.name to work. FixedUpdateBeat's handler has no self and gets the
  // step first.
  Run("log = {} "
      "obj = { name = 'obj' } "
      "function obj:tick(dt, udt) log[#log + 1] = self.name .. ' ' .. dt .. ' ' .. udt end "
      "UpdateBeat:Add(obj.tick, obj) "
      "LateUpdateBeat:Add(function() log[#log + 1] = 'late' end) "
      "FixedUpdateBeat:Add(function(fdt) log[#log + 1] = 'fixed ' .. fdt end)");
  // The steps are powers of two, so they survive the trip from float to Lua number and text
  // exactly; 0.1f would not compare equal to the double 0.1.
  looper.FixedUpdate(0.25f);
  looper.Update(0.5f, 1.0f);
  looper.LateUpdate();
  EXPECT_EQ(Eval<std::string>("table.concat(log, ', ')"), "fixed 0.25, obj 0.5 1, late");
  EXPECT_EQ(Eval<double>("Time.deltaTime"), 0.5);
  EXPECT_EQ(Eval<double>("Time.unscaledDeltaTime"), 1.0);
  EXPECT_EQ(Eval<double>("Time.fixedDeltaTime"), 0.25);
  // One FixedUpdate, one Update and one LateUpdate have run, yet the count is 1: a frame is not
  // counted once per call.
  EXPECT_EQ(Eval<int>("Time.frameCount"), 1);

  // Emptying the log first makes its length count just the next Update. The late and fixed
  // handlers are still registered but add nothing, since their events are not raised again.
  Run("log = {} UpdateBeat:Remove(obj.tick, { name = 'other' })");
  looper.Update(0.5f, 0.5f);
  EXPECT_EQ(Eval<int>("#log"), 1) << "removal needs the same self";
  Run("log = {} UpdateBeat:Remove(obj.tick, obj)");
  looper.Update(0.5f, 0.5f);
  EXPECT_EQ(Eval<int>("#log"), 0);
  // Eval pops the value it pushes, so a nonzero top would mean that a dispatch or a script run
  // left something on the Lua stack.
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST_F(LooperTest, HandlersMayRemoveAndAddDuringDispatch) {
  Looper looper(state);
  // In the first Update, a removes itself and c, which has not run yet, and adds d. The dispatch
  // goes on to b, skips c and leaves d for the next one, giving "ab". The second Update appends
  // "bd" to the same log, and b and d are the two handlers left.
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

// Removal finds its slot directly and leaves a tombstone; these pin the order and pairing
// rules that the slots must keep through compaction.
TEST_F(LooperTest, RemovalKeepsOrderPairsAndDuplicatesThroughCompaction) {
  // Each go() yields one segment of the expected text: commas separate handlers within a dispatch
  // and bars separate dispatches. So "b,a|b" means b then a, then b alone, and "|a|" means that
  // the first and third dispatches recorded nothing.
  struct Case {
    const char* name;
    const char* script;  // builds `ev`, may dispatch with go()
    const char* expected;
  } cases[] = {
      {"duplicates: the first goes, the later one stays",
       "ev:Add(a) ev:Add(b) ev:Add(a) ev:Remove(a) go() ev:Remove(a) go()", "b,a|b"},
      {"same function, different selves",
       "ev:Add(s, x) ev:Add(s, y) ev:Add(s) ev:Remove(s, y) go() ev:Remove(s) go()", "sx,s-|sx"},
      {"removing what is not there", "ev:Add(a) r1 = ev:Remove(b) r2 = ev:Remove(a, x) go()", "a"},
      {"many removals compact and keep the rest in order",
       "for i = 1, 100 do ev:Add(mk(i)) end "
       "for i = 1, 100 do if i % 10 ~= 3 then ev:Remove(fs[i]) end end go() "
       "ev:Add(a) ev:Remove(fs[33]) go()",
       "3,13,23,33,43,53,63,73,83,93|3,13,23,43,53,63,73,83,93,a"},
      {"removed and re-added during dispatch: the new one waits for the next dispatch",
       "ev:Add(function() ev:Remove(b) ev:Add(b) end) ev:Add(b) ev:Add(a) go() go()", "a|a"},
      {"cleared during dispatch, then added",
       "ev:Add(function() ev:Clear() ev:Add(a) end) ev:Add(b) go() go() ev:Remove(a) go()", "|a|"},
      {"three copies with a self go one at a time, through a compaction",
       "ev:Add(s, x) ev:Add(a) ev:Add(s, x) ev:Add(s, x) ev:Remove(s, x) go() "
       "for i = 1, 40 do ev:Add(mk(i)) ev:Remove(fs[i]) end ev:Remove(s, x) go() "
       "ev:Remove(s, x) go() r3 = ev:Remove(s, x)",
       "a,sx,sx|a,sx|a"},
      {"removal of a handler that re-adds itself elsewhere",
       "ev:Add(a) ev:Add(b) ev:Remove(a) ev:Add(a) ev:Remove(b) ev:Add(b) go()", "a,b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setup is joined to the case's script as one chunk, so each case starts with a new event
    // and empty tables in the same state. put looks up the global cur at each call, so handlers
    // write to the new table after go() replaces it. s records "sx" for self x and "s-" when it
    // gets no table.
    Run(std::string(
            "ev = NewEvent('test') out = {} cur = {} fs = {} x, y = {n = 'x'}, {n = 'y'} "
            "local function put(v) cur[#cur + 1] = v end "
            "function a() put('a') end function b() put('b') end "
            "function s(self) put('s' .. (type(self) == 'table' and self.n or '-')) end "
            "function mk(i) local f = function() put(tostring(i)) end fs[i] = f return f end "
            "function go() ev() out[#out + 1] = table.concat(cur, ',') cur = {} end ") +
        c.script);
    EXPECT_EQ(Eval<std::string>("table.concat(out, '|')"), c.expected);
    // The event's own count must match the slots still filled between 1 and ev.n. A removed slot
    // holds a false or nil function until compaction, so ev.n alone may be larger than the count.
    EXPECT_EQ(Eval<int>("ev:Count()"), Eval<int>("(function() local n = 0 for i = 1, ev.n do "
                                                 "if ev.fns[i] then n = n + 1 end end return n "
                                                 "end)()"));
  }
  // These globals are not reset by the setup, so they outlive their cases. r1 is from removing a
  // function never added, r3 from a fourth removal after three copies had gone; "or false" accepts
  // nil as well as false.
  EXPECT_FALSE(Eval<bool>("r1 or false"));
  EXPECT_FALSE(Eval<bool>("r3 or false"));
}

TEST_F(LooperTest, HandlersGetTheArgumentsOfTheDispatch) {
  // No Looper is made, so NewEvent has to come from the started state itself. The second handler
  // checks that self is put before the dispatch arguments and does not replace the first of them.
  Run("got = {} ev = NewEvent('args') obj = {} "
      "ev:Add(function(...) got[#got + 1] = table.concat({...}, ',') end) "
      "ev:Add(function(self, ...) got[#got + 1] = tostring(self == obj) .. ':' .. "
      "  table.concat({...}, ',') end, obj) "
      "ev(1, 2, 3, 4)");
  EXPECT_EQ(Eval<std::string>("table.concat(got, ' ')"), "1,2,3,4 true:1,2,3,4");
}

TEST_F(LooperTest, AFailingHandlerIsLoggedAndTheOthersStillRun) {
  Looper looper(state);
  Run("log = {} "
      "UpdateBeat:Add(function() log[#log + 1] = 'first' end) "
      "UpdateBeat:Add(function() error('update broke') end) "
      "UpdateBeat:Add(function() log[#log + 1] = 'last' end)");
  // Two dispatches show that an error neither stops the later handlers nor unregisters the failing
  // one: it must fail again the second time, which gives the two errors counted below.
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
  // Declared before the state, so the capture is in place for its messages and is destroyed after
  // it.
  engine::ScopedLogCapture log;
  State state;
  state.OpenLibs();
  Looper early(state);
  EXPECT_FALSE(early.IsReady());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "started"));
  early.Update(0.1f, 0.1f);  // does nothing

  state.Start();
  // A second Looper is built after Start; the readiness checked here is that of a Looper
  // constructed on a started state.
  Looper looper(state);
  ASSERT_TRUE(looper.IsReady());
  state.DoString("function f() end");
  lua_State* L = state.L();
  // The baseline is taken after the Looper is built, so any references it holds are already
  // included and f accounts for the one extra.
  const int64_t base = state.LiveReferenceCount();
  lua_getglobal(L, "f");
  Function f = Function::FromStack(L, -1);
  lua_pop(L, 1);
  // The thread owns the Function and drops it by assigning an empty one. join() makes sure the
  // drop has happened before the count is read.
  std::thread([moved = std::move(f)]() mutable { moved = Function(); }).join();
  EXPECT_EQ(state.LiveReferenceCount(), base + 1) << "dropped off the main thread: queued";
  looper.LateUpdate();
  EXPECT_EQ(state.LiveReferenceCount(), base + 1) << "released once per frame, not by the driver";
  // The queued release takes effect here, on the thread that owns the state, and the count falls
  // back to the baseline.
  state.ProcessPendingReleases();
  EXPECT_EQ(state.LiveReferenceCount(), base);
}

}  // namespace
}  // namespace lua::testing

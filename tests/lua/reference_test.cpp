#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/lua/reference.h"
#include "platform/lua/state.h"
#include "tests/lua/lua_test_support.h"

namespace lua::testing {
namespace {

using ReferenceTest = LuaTest;

TEST_F(ReferenceTest, CopiesShareOneSlotReleasedWithTheLastHolder) {
  Run("function f(x) return x + 1 end");
  const int64_t base = state.LiveReferenceCount();
  {
    Function a = state.GetFunction("f", false);  // held by the state's cache too
    Function b = a;
    Function c = std::move(b);
    EXPECT_FALSE(b.IsSet());
    EXPECT_EQ(a.RegistrySlot(), c.RegistrySlot());
    EXPECT_EQ(state.LiveReferenceCount(), base + 1);
    a.Dispose();  // one holder lets go; the others still call it
    EXPECT_EQ(c.Invoke<int>(1), 2);
  }
  EXPECT_EQ(state.LiveReferenceCount(), base + 1) << "the cache still holds it";

  lua_State* L = state.L();
  lua_getglobal(L, "f");
  Function fresh = Function::FromStack(L, -1);
  lua_pop(L, 1);
  EXPECT_EQ(state.LiveReferenceCount(), base + 2);
  fresh = Function();
  EXPECT_EQ(state.LiveReferenceCount(), base + 1);
}

TEST_F(ReferenceTest, EqualityComparesTheLuaValue) {
  Run("function f() end g = f function h() end");
  lua_State* L = state.L();
  lua_getglobal(L, "f");
  lua_getglobal(L, "g");
  lua_getglobal(L, "h");
  Function f = Function::FromStack(L, -3), g = Function::FromStack(L, -2),
           h = Function::FromStack(L, -1);
  lua_pop(L, 3);
  EXPECT_NE(f.RegistrySlot(), g.RegistrySlot());
  EXPECT_TRUE(f == g);
  EXPECT_FALSE(f == h);
  EXPECT_FALSE(f == Function());
  EXPECT_TRUE(Function() == Function());
}

TEST_F(ReferenceTest, NoRegistrySlotLeaksOverAMillionCycles) {
  Run("function f() end");
  lua_State* L = state.L();
  lua_getglobal(L, "f");
  const int64_t base = state.LiveReferenceCount();
  int maxSlot = 0;
  for (int i = 0; i < 1000000; ++i) {
    Function f = Function::FromStack(L, -1);
    Function copy = f;
    maxSlot = std::max(maxSlot, f.RegistrySlot());
  }
  lua_pop(L, 1);
  EXPECT_EQ(state.LiveReferenceCount(), base);
  EXPECT_LT(maxSlot, 200) << "slots are not being reused";
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ReferenceTest, ReleasesFromOtherThreadsAreQueuedForTheMainThread) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 10000;
  Run("function f() end");
  lua_State* L = state.L();
  const int64_t base = state.LiveReferenceCount();
  std::vector<std::vector<Function>> batches(kThreads);
  lua_getglobal(L, "f");
  int maxSlot = 0;
  for (auto& batch : batches) {
    batch.reserve(kPerThread);
    for (int i = 0; i < kPerThread; ++i) {
      batch.push_back(Function::FromStack(L, -1));
      maxSlot = std::max(maxSlot, batch.back().RegistrySlot());
    }
  }
  lua_pop(L, 1);
  ASSERT_EQ(state.LiveReferenceCount(), base + kThreads * kPerThread);

  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (auto& batch : batches) {
    threads.emplace_back([&batch, &done] {
      for (Function& f : batch) {
        Function copy = f;  // copies made and dropped off the main thread too
        f = Function();
      }
      batch.clear();
      done.fetch_add(1);
    });
  }
  while (done.load() < kThreads) state.ProcessPendingReleases();
  for (auto& t : threads) t.join();
  state.ProcessPendingReleases();
  EXPECT_EQ(state.LiveReferenceCount(), base);
  // Slots came back to Lua's free list: new references reuse them instead of growing it.
  lua_getglobal(L, "f");
  for (int i = 0; i < 100; ++i) {
    Function again = Function::FromStack(L, -1);
    EXPECT_LE(again.RegistrySlot(), maxSlot);
  }
  lua_pop(L, 1);
}

TEST_F(ReferenceTest, FourStepCallReadsResultsUntilEnd) {
  Run("function split(s, n) return s:upper(), n * 2, true, nil end");
  lua_State* L = state.L();
  Function f = state.GetFunction("split");
  ASSERT_TRUE(f.BeginPCall());
  f.Push("abc");
  f.Push(21);
  ASSERT_TRUE(f.PCall());
  EXPECT_EQ(f.ResultCount(), 4);
  EXPECT_EQ(f.CheckString(1), "ABC");
  EXPECT_EQ(f.CheckNumber(2), 42);
  EXPECT_TRUE(f.CheckBoolean(3));
  EXPECT_THROW(f.CheckNumber(1), Error);
  EXPECT_THROW(f.CheckNumber(5), Error);
  f.EndPCall();
  EXPECT_EQ(lua_gettop(L), 0);

  Run("function fails() error('inside callback') end");
  Function g = state.GetFunction("fails");
  ASSERT_TRUE(g.BeginPCall());
  EXPECT_FALSE(g.PCall());
  EXPECT_EQ(g.ResultCount(), 0);
  g.EndPCall();
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "inside callback"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "stack traceback"));
  EXPECT_FALSE(g.Invoke<int>().has_value());
  EXPECT_FALSE(state.GetFunction("split").Invoke<int>("x", 1).has_value()) << "string is no int";
}

TEST_F(ReferenceTest, ByteBuffersKeepEmbeddedZeros) {
  Run("function echo(s) return s, #s, s:byte(2) end");
  const std::string bytes("a\0b\0\xff", 5);
  Function f = state.GetFunction("echo");
  ASSERT_TRUE(f.BeginPCall());
  f.Push(ByteBuffer(bytes));
  ASSERT_TRUE(f.PCall());
  EXPECT_EQ(f.CheckValue<ByteBuffer>(1).bytes, bytes);
  EXPECT_EQ(f.CheckNumber(2), 5);
  EXPECT_EQ(f.CheckNumber(3), 0);
  f.EndPCall();
  auto vec = f.Invoke<std::vector<uint8_t>>(std::vector<uint8_t>{0, 1, 0, 2});
  ASSERT_TRUE(vec.has_value());
  EXPECT_EQ(*vec, (std::vector<uint8_t>{0, 1, 0, 2}));
}

TEST_F(ReferenceTest, TablesReadWriteAndWalk) {
  Run("t = { name = 'box', size = 3, nested = { 1, 2, 3 }, "
      "      area = function(self) return self.size * self.size end }");
  Table t = state.GetTable("t");
  ASSERT_TRUE(t.IsSet());
  EXPECT_EQ(t.Get<std::string>("name"), "box");
  EXPECT_EQ(t.Get<int>("size"), 3);
  EXPECT_FALSE(t.Get<int>("name").has_value()) << "wrong type reads as absent";
  EXPECT_FALSE(t.Get<int>("missing").has_value());
  EXPECT_EQ(t.GetOr<int>("missing", 9), 9);
  EXPECT_EQ(t.Get<std::vector<int>>("nested"), (std::vector<int>{1, 2, 3}));
  Function area = t.GetLuaFunction("area");
  ASSERT_TRUE(area.IsSet());
  EXPECT_EQ(area.Invoke<int>(t), 9);
  EXPECT_FALSE(t.GetLuaFunction("name").IsSet());

  t.Set("size", 5);
  t.Set(1, "first");
  EXPECT_EQ(Eval<int>("t.size"), 5);
  EXPECT_EQ(Eval<std::string>("t[1]"), "first");
  EXPECT_EQ(t.Length(), 1u);

  Run("d = { a = 1, b = 2, c = 'x' }");
  auto dict = state.GetTable("d").ToDictTable<std::string, int>();
  std::map<std::string, int> m(dict.begin(), dict.end());
  EXPECT_EQ(m, (std::map<std::string, int>{{"a", 1}, {"b", 2}}));
  EXPECT_EQ(lua_gettop(state.L()), 0);
  EXPECT_FALSE(Table(Ref(area)).IsSet()) << "a function is no table";
}

}  // namespace
}  // namespace lua::testing

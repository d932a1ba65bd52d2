#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/lua/class.h"
#include "platform/lua/file_reader.h"
#include "platform/lua/state.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/temp_dir.h"

namespace lua::testing {
namespace {

namespace fs = std::filesystem;

// The shared temporary folder, with writes relative to it.
class TempDir : public apphost_test::TempDir {
 public:
  void Write(const std::string& rel, const std::string& text) const {
    apphost_test::WriteFile(path() / rel, text);
  }
};

// Each test gets its own reader, registered as the instance for its lifetime.
class ModuleTest : public LuaTest {
 protected:
  FileReader reader;
  TempDir dir;
};

TEST(FileReaderTest, SearchDirectoriesBecomePatterns) {
  struct Case {
    const char* dir;
    bool development;
    const char* pattern;
  } cases[] = {
      {"/data/lua", true, "/data/lua/?.lua"},       {"/data/lua/", true, "/data/lua/?.lua"},
      {"C:\\game\\Lua", true, "C:/game/Lua/?.lua"}, {"/data/lua", false, "/data/lua/?.lua.bytes"},
      {"D:\\x\\", false, "D:/x/?.lua.bytes"},
  };
  for (const Case& c : cases) {
    FileReader reader;
    reader.SetDevelopmentMode(c.development);
    EXPECT_EQ(reader.MakePattern(c.dir), c.pattern) << c.dir;
    EXPECT_TRUE(reader.AddSearchPath(c.dir));
    EXPECT_FALSE(reader.AddSearchPath(c.dir)) << "duplicate added";
    EXPECT_EQ(&FileReader::Instance(), &reader);
  }
}

TEST(FileReaderTest, ModuleNamesNeverClimbOutOfTheSearchDirectory) {
  EXPECT_EQ(FileReader::ModulePath("a.b.c"), "a/b/c");
  EXPECT_EQ(FileReader::ModulePath("Main.lua"), "Main");
  EXPECT_EQ(FileReader::ModulePath("..secret"), "//secret");
  TempDir dir;
  dir.Write("inside/x.lua", "return 1");
  FileReader reader;
  reader.AddSearchPath((dir.path() / "inside").string());
  EXPECT_EQ(reader.FindFile("x"), (dir.path() / "inside/x.lua").string());
  EXPECT_EQ(reader.FindFile("../inside/x"), "");
  EXPECT_FALSE(reader.ReadFile("missing").has_value());
}

TEST_F(ModuleTest, DevelopmentModeRunsSourceFiles) {
  dir.Write("Main.lua", "loaded_main = true\nreturn 1, 'two'");
  dir.Write("game/util.lua", "return { answer = 42 }");
  reader.SetDevelopmentMode(true);
  state.AddSearchPath(dir.path().string());

  auto results = state.DoFile("Main");
  ASSERT_TRUE(results.has_value()) << LastError();
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ(std::get<double>((*results)[0]), 1.0);
  EXPECT_EQ(std::get<std::string>((*results)[1]), "two");
  // require inside Lua goes through the same search.
  EXPECT_EQ(Eval<int>("require('game.util').answer"), 42);
  EXPECT_EQ(Eval<bool>("require('game.util') == require('game.util')"), true);
}

TEST_F(ModuleTest, ReleaseModeRunsByteCodeFiles) {
  // Source beside byte code: only the .lua.bytes file may be picked in release mode.
  dir.Write("src/Main.lua", "mode = 'bytecode'\nreturn 7");
  dir.Write("lua/Main.lua", "mode = 'source'\nreturn 0");
  fs::create_directories(dir.path() / "lua");
  std::string cmd = "luajit -b '" + (dir.path() / "src/Main.lua").string() + "' '" +
                    (dir.path() / "lua/Main.lua.bytes").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "luajit -b failed";
  std::ifstream bytes(dir.path() / "lua/Main.lua.bytes", std::ios::binary);
  ASSERT_EQ(bytes.get(), 0x1b) << "not a byte-code file";

  reader.SetDevelopmentMode(false);
  state.AddSearchPath((dir.path() / "lua").string());
  auto results = state.DoFile("Main");
  ASSERT_TRUE(results.has_value()) << LastError();
  EXPECT_EQ(std::get<double>((*results)[0]), 7.0);
  EXPECT_EQ(Eval<std::string>("mode"), "bytecode");
}

TEST_F(ModuleTest, MissingAndBrokenFilesAreLoggedFailures) {
  reader.SetDevelopmentMode(true);
  state.AddSearchPath(dir.path().string());
  EXPECT_FALSE(state.DoFile("Nope").has_value());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Nope"));

  dir.Write("Broken.lua", "local = 1");
  EXPECT_FALSE(state.DoFile("Broken").has_value());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Broken.lua"));

  std::string err = RunFails("require('absent.module')");
  EXPECT_NE(err.find("absent.module"), std::string::npos) << err;
  const std::string searched = (dir.path() / "absent/module.lua").string();
  EXPECT_NE(err.find("no file '" + searched + "'"), std::string::npos) << err;
}

int OpenAnswer(lua_State* L) {
  lua_newtable(L);
  lua_pushnumber(L, 42);
  lua_setfield(L, -2, "value");
  return 1;
}

int OpenGlobal(lua_State* L) {
  lua_pushboolean(L, 1);
  lua_setfield(L, LUA_GLOBALSINDEX, "opened_by_library");
  return 0;
}

int OpenFailing(lua_State* L) {
  return luaL_error(L, "cannot open this");
}

TEST_F(LuaTest, LibrariesAndPreloads) {
  EXPECT_TRUE(state.OpenLibrary(&OpenGlobal));
  EXPECT_TRUE(Eval<bool>("opened_by_library"));
  EXPECT_FALSE(state.OpenLibrary(&OpenFailing));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "cannot open this"));

  int top = lua_gettop(state.L());
  state.BeginPreLoad();
  state.RegFunction("answer.core", &OpenAnswer);
  state.EndPreLoad();
  EXPECT_EQ(lua_gettop(state.L()), top);
  EXPECT_EQ(Eval<int>("require('answer.core').value"), 42);
  EXPECT_EQ(state.Require("answer.core").has_value(), true);
}

TEST_F(LuaTest, ErrorsInsideLuaAreLoggedWithTracebackAndReturnFailure) {
  std::string err = RunFails(
      "local function inner() error('boom') end\n"
      "local function outer() inner() end\n"
      "outer()");
  EXPECT_NE(err.find("boom"), std::string::npos) << err;
  EXPECT_NE(err.find("stack traceback"), std::string::npos) << err;
  EXPECT_NE(err.find("inner"), std::string::npos) << err;
  // Non-string error objects still produce a message.
  err = RunFails("error({})");
  EXPECT_NE(err.find("table"), std::string::npos) << err;
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

// These used to crash the process (C stack) or hang the message handler.
TEST_F(LuaTest, RecursionThroughCFunctionsEndsInALuaError) {
  struct Host {};
  Class<Host>(state, "AppFramework", "RecursionHost").StaticFunction("Call", [](Function fn) {
    return fn.Invoke<int>();
  });
  const char* cases[] = {
      "local function f(s) return (s:gsub('.', f)) end return f('abc')",
      "local function f() return string.gsub('a', 'a', f) end return f()",
      "local function f() return coroutine.wrap(f)() end return f()",
      "local function f() local ok, e = coroutine.resume(coroutine.create(f)) error(e, 0) end "
      "return f()",
  };
  for (const char* code : cases) {
    SCOPED_TRACE(code);
    Run(std::string("ok, err = pcall(function() ") + code + " end)");
    EXPECT_FALSE(Eval<bool>("ok"));
    EXPECT_NE(Eval<std::string>("tostring(err)").find("overflow"), std::string::npos)
        << Eval<std::string>("tostring(err)");
  }
  // A host callback logs the error of the innermost call (the C or the Lua stack runs out first)
  // and returns nothing.
  log.sink().Clear();
  Run("local function f() return RecursionHost.Call(f) end f()");
  EXPECT_NE(LastError().find("stack overflow"), std::string::npos) << LastError();
  // The wrapped library functions still work as before.
  EXPECT_EQ(Eval<std::string>("(('a-b'):gsub('-', function() return '+' end))"), "a+b");
  EXPECT_EQ(Eval<int>("coroutine.wrap(function(a) return a * 2 end)(21)"), 42);
  EXPECT_EQ(Eval<int>("select(2, coroutine.resume(coroutine.create(function() return 7 end)))"), 7);
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST_F(LuaTest, ErrorObjectsWithFaultyToStringFallBackToTheTypeName) {
  struct Case {
    const char* toString;
    const char* expected;
  } cases[] = {
      {"function() return 'custom text' end", "custom text"},
      {"function() error('raised in __tostring') end", "(error object is a table value)"},
      {"function(t) return tostring(t) end", "(error object is a table value)"},  // endless
      {"function(t) local s = tostring(t) return s end", "(error object is a table value)"},
      {"function() while true do pcall(function() while true do end end) end end",
       "(error object is a table value)"},
      {"function() return {} end", "(error object is a table value)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toString);
    std::string err =
        RunFails(std::string("error(setmetatable({}, {__tostring = ") + c.toString + "}))");
    EXPECT_NE(err.find(c.expected), std::string::npos) << err;
    EXPECT_NE(err.find("stack traceback"), std::string::npos) << err;
  }
  // The compiler is back on afterwards.
  EXPECT_TRUE(Eval<bool>("jit.status()"));
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST_F(LuaTest, GlobalFunctionsByDottedName) {
  Run("a = { b = { c = function(x) return x * 2 end } } function top(x, y) return x + y, 'ok' end");
  Function f = state.GetFunction("a.b.c");
  ASSERT_TRUE(f.IsSet());
  EXPECT_EQ(f.Invoke<int>(21), 42);
  // The cache hands back the same slot while the global is unchanged.
  EXPECT_EQ(state.GetFunction("a.b.c").RegistrySlot(), f.RegistrySlot());
  Run("a.b.c = function() return 0 end");
  EXPECT_FALSE(state.GetFunction("a.b.c") == f);

  auto r = state.CallFunction("top", {Value(2.0), Value(3.0)});
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ(std::get<double>((*r)[0]), 5.0);
  EXPECT_EQ(std::get<std::string>((*r)[1]), "ok");

  EXPECT_FALSE(state.GetFunction("a.missing").IsSet());
  EXPECT_FALSE(state.GetFunction("a.b.c.d").IsSet());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "a.missing"));
  EXPECT_FALSE(state.CallFunction("nothing_here", {}).has_value());
  // A raising __index on the globals cannot escape the lookup.
  Run("setmetatable(_G, { __index = function(_, k) error('strict: ' .. k) end })");
  EXPECT_FALSE(state.GetFunction("undefined_global").IsSet());
  EXPECT_EQ(lua_gettop(state.L()), 0);
}

TEST(StateLifetimeTest, CallsOnAClosedStateAreSkippedQuietly) {
  engine::ScopedLogCapture log;
  Function f;
  Table t;
  {
    State state;
    state.OpenLibs();
    state.DoString("function f() return 1 end t = { x = 1 }");
    f = state.GetFunction("f");
    t = state.GetTable("t");
    EXPECT_TRUE(f.IsAlive());
    state.Dispose();
    state.Dispose();  // harmless
    EXPECT_FALSE(state.IsAlive());
    EXPECT_FALSE(state.DoString("return 1").has_value());
  }
  EXPECT_TRUE(f.IsSet());
  EXPECT_FALSE(f.IsAlive());
  EXPECT_FALSE(f.Call());
  EXPECT_FALSE(f.Invoke<int>().has_value());
  EXPECT_FALSE(t.Get<int>("x").has_value());
  t.Set("x", 2);
  for (const auto& e : log.sink().Entries())
    EXPECT_NE(e.level, engine::LogLevel::Error) << e.message;
  f.Dispose();
  EXPECT_FALSE(f.IsSet());
}

TEST_F(LuaTest, GarbageCollection) {
  Run("junk = {} for i = 1, 10000 do junk[i] = { i } end junk = nil");
  int before = state.LuaGC(LUA_GCCOUNT, 0);
  state.LuaGC(LUA_GCCOLLECT, 0);
  EXPECT_LT(state.LuaGC(LUA_GCCOUNT, 0), before);
}

}  // namespace
}  // namespace lua::testing

namespace lua::testing {
namespace {

int CloseOwnState(lua_State* L) {
  State::From(L)->Dispose();
  return 0;
}

// A script that closes its own state from inside a host call, by every call path: the state
// turns dead at once, the running code finishes, and the close happens once it has returned.
TEST(StateCloseTest, ClosingFromInsideACallWaitsForTheCallToEnd) {
  for (int path = 0; path < 3; ++path) {
    SCOPED_TRACE(path);
    State state;
    state.OpenLibs();
    state.Start();
    lua_register(state.L(), "closeme", &CloseOwnState);
    state.DoString(
        "function f() closeme(); local t = {} for i = 1, 100 do t[i] = i end return #t end");
    Function f = state.GetFunction("f");
    ASSERT_TRUE(f.IsAlive());
    if (path == 0) {
      f.Call();
    } else if (path == 1) {
      EXPECT_EQ(f.Invoke<int>(), 100) << "the running code finishes";
    } else {
      ASSERT_TRUE(f.BeginPCall());
      EXPECT_TRUE(f.PCall());
      f.EndPCall();
    }
    EXPECT_FALSE(state.IsAlive());
    EXPECT_FALSE(f.IsAlive());
    EXPECT_FALSE(f.Call()) << "nothing calls into a dead state";
    EXPECT_FALSE(state.InCall());
    state.Dispose();  // the real close, now that no Lua frame is active
  }
}

}  // namespace
}  // namespace lua::testing

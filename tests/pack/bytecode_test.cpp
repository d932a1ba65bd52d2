#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "app/pack/lua_bytecode.h"

namespace {

using apphost::LuaCompiler;

// Table constructors with constant keys are where the runtime's seeded string hashes show
// through; nested ones and number keys take the same path.
constexpr const char* kSource = R"(
local t = {alpha = 1, beta = "two", gamma = 3.5, delta = true, epsilon = false,
           zeta = {eta = 1, theta = 2, iota = 3, kappa = 4}, [1.5] = "x", [7] = "y",
           lambda = 1, mu = 2, nu = 3, xi = 4, omicron = 5, pi = 6}
local function f(a) return a.alpha + t.gamma end
return t, f
)";

// Loads and runs a chunk returning (table, function); describes the result as text.
std::string RunChunk(const std::string& code) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  std::string out;
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 2, 0) != 0) {
    out = std::string("error: ") + lua_tostring(L, -1);
  } else {
    // Serialise the returned table in key order, so equal contents give equal text.
    const char* dump = R"(
      local t, f = ...
      local function ser(v)
        if type(v) ~= "table" then return tostring(v) end
        local keys = {}
        for k in pairs(v) do keys[#keys + 1] = k end
        table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
        local parts = {}
        for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. "=" .. ser(v[k]) end
        return "{" .. table.concat(parts, ",") .. "}"
      end
      return ser(t) .. " f=" .. f(t)
    )";
    if (luaL_loadstring(L, dump) != 0) std::abort();
    lua_insert(L, -3);
    if (lua_pcall(L, 2, 1, 0) != 0) {
      out = std::string("error: ") + lua_tostring(L, -1);
    } else {
      out = lua_tostring(L, -1);
    }
  }
  lua_close(L);
  return out;
}

TEST(LuaBytecode, CompilationIsCanonicalAcrossStatesAndLoadsToTheSameValues) {
  for (bool strip : {false, true}) {
    std::vector<std::string> dumps;
    for (int i = 0; i < 8; ++i) {
      LuaCompiler compiler;  // a fresh state, a fresh hash seed
      std::string error;
      auto dump = compiler.Compile(kSource, "a/b.lua", strip, &error);
      ASSERT_TRUE(dump) << error;
      dumps.push_back(*dump);
    }
    for (const std::string& d : dumps) EXPECT_EQ(d, dumps.front()) << "strip " << strip;
    EXPECT_EQ(RunChunk(dumps.front()), RunChunk(kSource));
  }
}

TEST(LuaBytecode, DebugInfoKeepsChunkAndLinesUnlessStripped) {
  const std::string source = "local x = 1\nlocal y = 2\nerror('boom')\n";
  LuaCompiler compiler;
  std::string error;
  auto kept = compiler.Compile(source, "a/b.lua", false, &error);
  auto stripped = compiler.Compile(source, "a/b.lua", true, &error);
  ASSERT_TRUE(kept && stripped) << error;
  EXPECT_LT(stripped->size(), kept->size());
  EXPECT_EQ(RunChunk(*kept).rfind("error: a/b.lua:3: boom", 0), 0u) << RunChunk(*kept);
  EXPECT_EQ(RunChunk(*stripped).find("a/b.lua"), std::string::npos) << RunChunk(*stripped);
}

TEST(LuaBytecode, SyntaxErrorsNameChunkAndLineAndByteCodeInputIsRefused) {
  LuaCompiler compiler;
  std::string error;
  EXPECT_FALSE(compiler.Compile("local a = 1\nlocal = 2\n", "m/bad.lua", false, &error));
  EXPECT_EQ(error.rfind("m/bad.lua:2:", 0), 0u) << error;
  EXPECT_FALSE(compiler.Check("x = = 1", "c.lua", &error));
  EXPECT_EQ(error.rfind("c.lua:1:", 0), 0u) << error;

  // A "Lua file" that already holds byte code is not source: it is not checked, so refuse it.
  auto dump = compiler.Compile("return 1", "x.lua", true, &error);
  ASSERT_TRUE(dump);
  EXPECT_FALSE(compiler.Check(*dump, "x.lua", &error));
}

TEST(LuaBytecode, CanonicalizeRefusesDumpsItCannotWalk) {
  LuaCompiler compiler;
  std::string error;
  auto dump = compiler.Compile(kSource, "a.lua", false, &error);
  ASSERT_TRUE(dump);
  for (const std::string& bad :
       {std::string("not byte code"), dump->substr(0, dump->size() / 2), *dump + "extra"}) {
    std::string copy = bad;
    EXPECT_FALSE(apphost::CanonicalizeBytecode(copy, &error));
    EXPECT_EQ(copy, bad) << "a refused dump stays as it was";
  }
}

}  // namespace

// Runs the table-driven suite in tests/lua/pb/compat.lua: each case, in a fresh Lua state with
// "pb" and "protobuf.c" opened, is a function whose results must equal the expected ones (or
// whose error must contain the expected text). Schemas are compiled by protoc at test time
// through the `protoc` helper, which also encodes and decodes messages for round trips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/lua/modules/modules.h"
#include "tests/lua/lua_test_support.h"
#include "tests/support/temp_dir.h"

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

namespace {

namespace fs = std::filesystem;

const char* const kSuite = APPHOST_SOURCE_DIR "/tests/lua/pb/compat.lua";

const fs::path& WorkDir() {
  static const apphost_test::TempDir dir;
  return dir.path();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// protoc(files, args[, input]): writes `files` (name -> text) to a new folder, runs protoc there
// with `args` and `input` on stdin; returns its stdout, or raises with its stderr.
int Protoc(lua_State* L) {
  static int serial = 0;
  luaL_checktype(L, 1, LUA_TTABLE);
  std::string args = luaL_checkstring(L, 2);
  size_t n = 0;
  const char* input = luaL_optlstring(L, 3, "", &n);
  bool failed = false;
  {
    fs::path dir = WorkDir() / ("p" + std::to_string(serial++));
    fs::create_directories(dir);
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
      fs::path file = dir / lua_tostring(L, -2);
      fs::create_directories(file.parent_path());
      size_t len;
      const char* text = lua_tolstring(L, -1, &len);
      std::ofstream(file, std::ios::binary).write(text, static_cast<std::streamsize>(len));
      lua_pop(L, 1);
    }
    std::ofstream(dir / "stdin", std::ios::binary).write(input, static_cast<std::streamsize>(n));
    std::string command = "cd '" + dir.string() + "' && '" APPHOST_PROTOC "' -I . " + args +
                          " < stdin > stdout 2> stderr";
    failed = std::system(command.c_str()) != 0;
    std::string out = ReadFile(dir / (failed ? "stderr" : "stdout"));
    if (failed) out = "protoc " + args + ": " + out;
    lua_pushlstring(L, out.data(), out.size());
  }
  if (failed) return lua_error(L);
  return 1;
}

const char* const kRunner = R"lua(
local suite, index = ...
local c = suite[index]
local want = c[3]
local function pack(...) return {n = select("#", ...), ...} end
local got = pack(pcall(c[2]))
if type(want) == "table" and want.raises then
  if got[1] then error("expected an error with '" .. want.raises .. "', got none", 0) end
  if not tostring(got[2]):find(want.raises, 1, true) then
    error("expected an error with '" .. want.raises .. "', got " .. tostring(got[2]), 0)
  end
  return
end
if not got[1] then error(tostring(got[2]), 0) end
local results = {}
for i = 2, got.n do results[i - 1] = got[i] end
deepeq(results, want)
)lua";

const char* const kPrelude = R"lua(
function deepeq(got, want, path)
  path = path or "result"
  if type(got) ~= type(want) then
    error(path .. ": expected " .. type(want) .. " " .. tostring(want) .. ", got " .. type(got) ..
          " " .. tostring(got), 0)
  end
  if type(want) ~= "table" then
    if got ~= want and not (got ~= got and want ~= want) then
      error(path .. ": expected " .. tostring(want) .. ", got " .. tostring(got), 0)
    end
    return
  end
  for k, v in pairs(want) do deepeq(rawget(got, k), v, path .. "." .. tostring(k)) end
  for k, v in pairs(got) do
    if want[k] == nil then error(path .. "." .. tostring(k) .. ": unexpected " .. tostring(v), 0) end
  end
end
)lua";

lua_State* NewState() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  for (lua_CFunction open : {luaopen_pb, luaopen_protobuf_c}) {
    lua_pushcfunction(L, open);
    lua_call(L, 0, 1);
    lua_pop(L, 1);
  }
  lua_register(L, "protoc", Protoc);
  lua_pushstring(L, WorkDir().string().c_str());
  lua_setglobal(L, "WORK");
  luaL_dostring(L, lua::testing::kScriptAssertions);
  luaL_dostring(L, kPrelude);
  return L;
}

// Loads the suite into L and leaves its case table on the stack; "" or the error.
std::string LoadSuite(lua_State* L) {
  if (luaL_loadfile(L, kSuite) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
  }
  return "";
}

TEST(PbCompatTest, EveryCaseGivesItsExpectedResult) {
  lua_State* L = NewState();
  ASSERT_EQ(LoadSuite(L), "");
  int count = static_cast<int>(lua_objlen(L, -1));
  lua_close(L);
  ASSERT_GT(count, 0);
  for (int i = 1; i <= count; ++i) {
    L = NewState();
    ASSERT_EQ(LoadSuite(L), "");
    lua_rawgeti(L, -1, i);
    lua_rawgeti(L, -1, 1);
    std::string name = lua_tostring(L, -1);
    lua_pop(L, 2);
    int suite = lua_gettop(L);
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_remove(L, -2);
    int handler = lua_gettop(L);
    luaL_loadstring(L, kRunner);
    lua_pushvalue(L, suite);
    lua_pushinteger(L, i);
    if (lua_pcall(L, 2, 0, handler) != 0) ADD_FAILURE() << name << ": " << lua_tostring(L, -1);
    lua_close(L);
  }
}

}  // namespace

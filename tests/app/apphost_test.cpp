// The apphost program as a game developer runs it: exit codes, logs and files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "tests/support/host_fixture.h"

namespace apphost_test {
namespace {

struct Result {
  int code = -1;
  std::string output;
};

Result RunApphost(const std::string& args) {
  const std::string cmd = std::string(APPHOST_BINARY_DIR) + "/app/apphost " + args + " 2>&1";
  Result r;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  const int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(Apphost, LuaScriptStepsFramesAndExitsWithItsCode) {
  TempDir dir;
  WriteFile(dir / "helper.lua", "return { twice = function(x) return 2 * x end }");
  WriteFile(dir / "t.lua", R"(
    local helper = require("helper")
    local frames = 0
    UpdateBeat:Add(function() frames = frames + 1 end)
    Host.Step(0.25, 8)
    assert(frames == 8 and math.abs(Time.time - 2) < 1e-4)
    assert(LuaManager.Instanse ~= nil and GameManager.Instanse ~= nil)
    os.exit(helper.twice(21))
  )");
  Result r = RunApphost("lua " + (dir / "t.lua").string() + " --data " + (dir / "data").string());
  EXPECT_EQ(r.code, 42) << r.output;
}

TEST(Apphost, LuaScriptThatRaisesExitsOneWithTraceback) {
  TempDir dir;
  WriteFile(dir / "t.lua", "local function f() error('exploded') end f()");
  Result r = RunApphost("lua " + (dir / "t.lua").string() + " --data " + (dir / "data").string());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("exploded"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("stack traceback"), std::string::npos) << r.output;
}

TEST(Apphost, RunsTheDemoCapturesAndShutsDownCleanly) {
  TempDir dir;
  const fs::path shot = dir / "shot.png";
  Result r = RunApphost("run " + std::string(APPHOST_SOURCE_DIR) +
                        "/examples/demo --frames 240 --fps 0 --data " + (dir / "data").string() +
                        " --packages " + (dir / "packages").string() + " --screenshot " +
                        shot.string());
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("demo: Main started"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("~GameManager was destroyed"), std::string::npos) << r.output;
  // The panel came from its bundle with its shared dependency, the atlas from Lua, and the
  // release named what it freed.
  EXPECT_NE(r.output.find("demo: atlas 'ui' requested, answered from Lua with 1 sprite(s)"),
            std::string::npos) << r.output;
  EXPECT_NE(r.output.find("demo: panel shop(Clone) loaded from res/ui/shop.unity3d.bytes with "
                          "res/common/icons.unity3d.bytes"),
            std::string::npos) << r.output;
  EXPECT_NE(r.output.find("demo: released ui/shop, res/common/icons, res/common/late and atlas"),
            std::string::npos) << r.output;
  EXPECT_EQ(ReadFile(shot).substr(1, 3), "PNG");
  EXPECT_NE(ReadFile(dir / "data/apphost.log").find("~GameManager was destroyed"), std::string::npos);
  // The first start packed and installed; the second finds both current.
  EXPECT_NE(r.output.find("packed demo"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("installed "), std::string::npos) << r.output;
  Result again = RunApphost("run " + std::string(APPHOST_SOURCE_DIR) + "/examples/demo --fps 0 --data " +
                            (dir / "data").string() + " --packages " + (dir / "packages").string());
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(again.output.find("packed demo"), std::string::npos) << again.output;
  EXPECT_EQ(again.output.find("installed "), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("demo: Main started"), std::string::npos) << again.output;
}

TEST(Apphost, BrokenGamesAndBadArgumentsFailClearly) {
  TempDir dir;
  fs::create_directories(dir / "nomain/Assets/GameRes/Lua");
  WriteFile(dir / "syntax/Assets/GameRes/Lua/Main.lua", "local = 1");
  for (const char* game : {"nomain", "syntax"})
    WriteFile(dir / game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  const std::string data =
      " --data " + (dir / "data").string() + " --packages " + (dir / "packages").string();
  struct Case {
    const char* name;
    std::string args;
    int code;
    const char* says;
  } cases[] = {
      {"missing Main", "run " + (dir / "nomain").string() + data, 1, "Main"},
      {"missing Main, from sources", "run " + (dir / "nomain").string() + data + " --debug", 1,
       "Main"},
      {"syntax error in Main", "run " + (dir / "syntax").string() + data, 1, "expected near"},
      {"syntax error in Main, from sources", "run " + (dir / "syntax").string() + data + " --debug",
       1, "expected near"},
      {"no such folder", "run " + (dir / "absent").string(), 2, "not found"},
      {"unknown flag", "run " + (dir / "nomain").string() + " --bogus", 2, "--bogus"},
      {"no command", "", 2, "subcommand"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = RunApphost(c.args);
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace apphost_test

// The apphost program as a game developer runs it: exit codes, logs and files.
#include <gtest/gtest.h>
#include <algorithm>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "tests/support/host_fixture.h"
#include "tests/support/run_apphost.h"

namespace apphost_test {
namespace {

using Result = ApphostResult;

// Runs apphost with the arguments, sends `sig` (when not 0) `delaySeconds` after its output
// shows `waitFor` (at once when empty), and waits for it to end.
Result RunApphostSignalled(const std::vector<std::string>& args, int sig, double delaySeconds,
                           double* seconds = nullptr, const std::string& waitFor = "") {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const auto start = std::chrono::steady_clock::now();
  // posix_spawn rather than fork: a forked child of an instrumented (sanitizer) test process
  // may not get as far as exec.
  std::vector<char*> argv;
  const std::string program = std::string(APPHOST_BINARY_DIR) + "/app/apphost";
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return {};
  }
  ::close(fds[1]);
  Result r;
  char buf[4096];
  ssize_t n = 1;
  while (!waitFor.empty() && r.output.find(waitFor) == std::string::npos &&
         (n = ::read(fds[0], buf, sizeof buf)) > 0)
    r.output.append(buf, static_cast<size_t>(n));
  if (sig != 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(delaySeconds));
    ::kill(pid, sig);
  }
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (seconds)
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

// The fixture playground driven by injected input: the ball lands, a tap clicks the button, a
// drag past the threshold moves the handle, the marker follows it, the object's timer ticks.
TEST(Apphost, PlaygroundRespondsToInjectedInput) {
  TempDir dir;
  WriteFile(dir / "Playground.lua",
            ReadFile(fs::path(APPHOST_SOURCE_DIR) / "tests/app/fixtures/Playground.lua"));
  WriteFile(dir / "t.lua", R"(
    local P = require("Playground")
    P.Start()
    Host.Step(0.02, 100)
    assert(P.state.collisions[1] == "Ground", "the ball lands on the ground")
    Host.Pointer("down", 100, 100); Host.Pointer("up", 100, 100); Host.Step(0.02)
    assert(P.state.clicks == 1, "one tap, one click")
    Host.Pointer("down", 400, 100, 0); Host.Step(0.02)
    for i = 1, 10 do Host.Pointer("move", 400 + i * 10, 100 + i * 5, 0); Host.Step(0.02) end
    Host.Pointer("up", 500, 150, 0); Host.Step(0.02)
    assert(P.state.drags == 10 and P.state.clicks == 1, "drags " .. P.state.drags)
    local h = P.handle.transform.position
    assert(math.abs(h.x - 500) < 1e-3 and math.abs(h.y - 150) < 1e-3, h.x .. "," .. h.y)
    Host.Step(0.02, 30)
    local m = P.marker.transform.position
    assert(Vector3.Distance(m, h) <= 2 and P.state.arrivals > 0, "the marker caught up")
    assert(P.state.ticks >= 5 and P.state.timer.looptime == 10 - P.state.ticks)
    os.exit(0)
  )");
  Result r = RunApphost("lua " + (dir / "t.lua").string() + " --data " + (dir / "data").string());
  EXPECT_EQ(r.code, 0) << r.output;
}

TEST(Apphost, LuaScriptThatRaisesExitsOneWithTraceback) {
  TempDir dir;
  WriteFile(dir / "t.lua", "local function f() error('exploded') end f()");
  Result r = RunApphost("lua " + (dir / "t.lua").string() + " --data " + (dir / "data").string());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("exploded"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("stack traceback"), std::string::npos) << r.output;
}

// The README's first command, bounded: the first start packs and installs the demo, starts it,
// captures its screen and shuts down cleanly; the second finds both current. What the demo does
// in play is tests/app/demo_session_test.cpp's.
TEST(Apphost, RunsTheDemoCapturesAndShutsDownCleanly) {
  TempDir dir;
  const fs::path shot = dir / "shot.png";
  const std::string demo = "run " + std::string(APPHOST_SOURCE_DIR) +
                           "/examples/demo --fps 0 --data " + (dir / "data").string() +
                           " --packages " + (dir / "packages").string();
  Result r = RunApphost(demo + " --frames 30 --screenshot " + shot.string());
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("demo: Main started"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("demo: camera fitted to 1280x720, orthographic size 5.50"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("~GameManager was destroyed"), std::string::npos) << r.output;
  EXPECT_EQ(ReadFile(shot).substr(1, 3), "PNG");
  EXPECT_NE(ReadFile(dir / "data/apphost.log").find("~GameManager was destroyed"),
            std::string::npos);
  EXPECT_NE(r.output.find("packed demo"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("installed "), std::string::npos) << r.output;
  Result again = RunApphost(demo + " --frames 5");
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_EQ(again.output.find("packed demo"), std::string::npos) << again.output;
  EXPECT_EQ(again.output.find("installed "), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("demo: Main started"), std::string::npos) << again.output;
}

// --screenshot-at captures the frames asked for, several at once, counted as --frames counts;
// on the manual clock every frame is 1/60 s and two runs draw the same pictures.
TEST(Apphost, ScreenshotsAtFramesOnTheManualClock) {
  TempDir dir;
  const fs::path game = dir / "mover";
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", R"(
    local cam = GameObject.New("Main Camera"); cam.tag = "MainCamera"
    cam.transform.position = Vector3.New(0, 0, -10)
    cam:AddComponent(Camera).orthographic = true
    local box = GameObject.New("Box"):AddComponent(SpriteRenderer)
    box.size = Vector2.New(1, 1)
    local frames = 0
    UpdateBeat:Add(function()
      frames = frames + 1
      box.transform.position = Vector3.New(-4 + Time.time * 20, Util.Random(0, 100) / 100, 0)
      if frames == 10 then Debug.Log(string.format("mover: time %.6f at frame 10", Time.time)) end
    end)
  )");
  const std::string run = "run " + game.string() + " --debug --manual-clock --frames 20 --data " +
                          (dir / "data").string();
  auto shotsAt = [&](const std::string& tag) {
    return " --screenshot-at 5:" + (dir / (tag + "a.png")).string() +
           " --screenshot-at 5:" + (dir / (tag + "b.png")).string() +
           " --screenshot-at 12:" + (dir / (tag + "c.png")).string();
  };
  Result r = RunApphost(run + shotsAt("1"));
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("mover: time 0.166667 at frame 10"), std::string::npos) << r.output;
  const std::string a = ReadFile(dir / "1a.png"), c = ReadFile(dir / "1c.png");
  EXPECT_EQ(a.substr(1, 3), "PNG");
  EXPECT_TRUE(a == ReadFile(dir / "1b.png")) << "one frame, one picture";
  EXPECT_FALSE(a == c) << "the box moved between frames 5 and 12";
  Result again = RunApphost(run + shotsAt("2"));
  ASSERT_EQ(again.code, 0) << again.output;
  EXPECT_TRUE(a == ReadFile(dir / "2a.png") && c == ReadFile(dir / "2c.png"))
      << "the manual clock and its fixed seed draw the same frames";

  // A frame the run never reaches fails the run, naming it; a malformed request is refused.
  Result late = RunApphost(run + " --screenshot-at 50:" + (dir / "late.png").string());
  EXPECT_EQ(late.code, 1) << late.output;
  EXPECT_NE(
      late.output.find("the screenshot at frame 50 was not written, the run ended at frame 20"),
      std::string::npos)
      << late.output;
  for (const char* bad : {"x:shot.png", "0:shot.png", "12", "12:"}) {
    Result refused = RunApphost(run + " --screenshot-at " + bad);
    EXPECT_NE(refused.code, 0) << bad;
    EXPECT_NE(refused.output.find("expected N:FILE"), std::string::npos) << bad << "\n"
                                                                         << refused.output;
  }
  Result windowed = RunApphost(run + " --window");
  EXPECT_EQ(windowed.code, 2) << windowed.output;
  EXPECT_NE(windowed.output.find("--manual-clock runs headless"), std::string::npos)
      << windowed.output;
}

// A game run by `apphost run` drives itself through HostArgs: a tap it injects clicks its
// button at the next frames, a focus change reaches its slot, and --arg values sit beside them.
TEST(Apphost, RunGameInjectsInputThroughHostArgs) {
  TempDir dir;
  const fs::path game = dir / "tapper";
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", R"(
    GameObject.New("EventSystem"):AddComponent(EventSystem)
    local canvas = GameObject.New("Canvas"); canvas:AddComponent(RectTransform)
    canvas:AddComponent(Canvas); canvas:AddComponent(GraphicRaycaster)
    local button = GameObject.New("Button"); button:AddComponent(RectTransform)
    button.transform:SetParent(canvas.transform, false)
    button.transform.sizeDelta = Vector2.New(100000, 100000)
    button:AddComponent(Image)
    button:OnPointerClick_Lua(function(e)
      Debug.Log("tapper: clicked at " .. e.position.x .. "," .. e.position.y)
      Application.Quit(7)
    end)
    button:OnApplicationFocus_Lua(function(focus) Debug.Log("tapper: focus " .. tostring(focus)) end)
    Debug.Log("tapper: mode " .. HostArgs.mode)
    local frames = 0
    UpdateBeat:Add(function()
      frames = frames + 1
      if frames == 2 then HostArgs.SetFocus(false); HostArgs.Pointer("down", 40, 30) end
      if frames == 3 then HostArgs.Pointer("up", 40, 30) end
    end)
  )");
  Result r = RunApphost("run " + game.string() +
                        " --debug --splash 0 --fps 0 --frames 100 --arg mode=auto --data " +
                        (dir / "data").string());
  EXPECT_EQ(r.code, 7) << r.output;
  EXPECT_NE(r.output.find("tapper: mode auto"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("tapper: focus false"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("tapper: clicked at 40,30"), std::string::npos) << r.output;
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

// A script that closes its own state, or destroys what owns it, from the main chunk or from a
// frame callback: the host goes on without calling into the state and ends cleanly.
TEST(Apphost, ScriptClosingItsOwnStateEndsCleanly) {
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      {"Close from the main chunk", "LuaManager.Instanse:Close()"},
      {"Close from a frame callback",
       "UpdateBeat:Add(function() LuaManager.Instanse:Close() end) Host.Step(0.02)"},
      {"the GameManager object destroyed", "GameObject.Destroy(GameObject.Find('GameManager'))"},
      {"the GameManager object destroyed at once",
       "UpdateBeat:Add(function() Object.DestroyImmediate(GameObject.Find('GameManager')) end)"
       " Host.Step(0.02)"},
      {"LuaManager destroyed at once", "Object.DestroyImmediate(LuaManager.Instanse)"},
      {"GameManager destroyed at once", "Object.DestroyImmediate(GameManager.Instanse)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The frames after the close must neither crash nor call the dead state's handlers.
    WriteFile(dir / "t.lua", std::string("UpdateBeat:Add(function() print('tick') end)\n") +
                                 c.script + "\nHost.Step(0.02, 5)\nprint('after')\nos.exit(3)\n");
    Result r = RunApphost("lua " + (dir / "t.lua").string() + " --data " + (dir / "data").string());
    EXPECT_EQ(r.code, 3) << r.output;
    EXPECT_NE(r.output.find("after"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("tick\ntick\ntick"), std::string::npos) << r.output;
  }
}

// apphost lua runs the file it is given, whatever its name, and before its first line the
// first scene has already started, as a device starts it before "Main".
TEST(Apphost, LuaRunsTheGivenFileAfterTheFirstSceneStarted) {
  TempDir dir;
  fs::create_directories(dir / "my");
  WriteFile(dir / "my/test.lua", "os.exit(9)");
  WriteFile(dir / "my.test.lua", R"(
    AppConst.DebugMode = false
    AppConst.IsOpenUpdate = true
    Host.Step(0.02, 2)
    assert(AppConst.DebugMode == false and AppConst.IsOpenUpdate == true)
    Debug.LogWarning('first')
    Debug.LogError('second')
    local log = Host.TakeLog()
    assert(#log == 2, #log)
    assert(log[1].level == 'warning' and log[1].text == 'first')
    assert(log[2].level == 'error' and log[2].text == 'second')
    assert(#Host.TakeLog() == 0)
    os.exit(4)
  )");
  Result r =
      RunApphost("lua " + (dir / "my.test.lua").string() + " --data " + (dir / "data").string());
  EXPECT_EQ(r.code, 4) << r.output;
  EXPECT_NE(ReadFile(dir / "data/apphost.log").find("second"), std::string::npos);
  WriteFile(dir / "other.txt", "os.exit(5)");
  WriteFile(dir / "other.lua", "os.exit(6)");
  EXPECT_EQ(RunApphost("lua " + (dir / "other.txt").string()).code, 5);
}

// Scripts that never return still let a signal or the run's deadline end the process: running
// Lua is interrupted where it can be, and otherwise the process ends with a message.
TEST(Apphost, EndlessScriptsStopOnSignalsAndDeadlines) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* main;
    int sig;
    const char* extra;
    int code;
    const char* says;
  } cases[] = {
      {"interpreted loop, SIGTERM", "Debug.Log('looping') jit.off() while true do local t = {} end",
       SIGTERM, "", 143, "interrupted"},
      {"compiled loop, SIGINT", "Debug.Log('looping') while true do end", SIGINT, "", 130,
       "did not stop"},
      {"compiled loop, --seconds", "Debug.Log('looping') while true do end", 0, "--seconds", 1,
       "--seconds reached"},
      // --debug's Lua time-out keeps the compiler off: the loop is interrupted at its line.
      {"loop under the time-out, SIGINT", "Debug.Log('looping')\nwhile true do end", SIGINT,
       "timeout", 130, "Assets/GameRes/Lua/Main.lua:2: interrupted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path game = dir / c.name;
    WriteFile(game / "Assets/GameRes/Lua/Main.lua", c.main);
    WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
    // No --lua-timeout: the compiler stays on, as in release, and compiled loops stay compiled.
    std::vector<std::string> args = {"run",    game.string(),          "--debug", "--splash", "0",
                                     "--data", (dir / "data").string()};
    if (std::string(c.extra) != "timeout") {
      args.push_back("--lua-timeout");
      args.push_back("0");
    }
    if (std::string(c.extra) == "--seconds") {
      args.push_back("--seconds");
      args.push_back("1");
    }
    double seconds = 0;
    Result r = RunApphostSignalled(args, c.sig, 0.2, &seconds, "looping");
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_LT(seconds, 60.0) << "the process must end, not hang";
  }
}

// A failed installation still lets the game run, then says so and exits non-zero; a signal
// during the installation says the installation was interrupted.
TEST(Apphost, AnEditedGameRunsItsEditWithoutANewVersion) {
  TempDir dir;
  const fs::path game = dir / "game";
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", "Debug.Log('says one')");
  const std::string run = "run " + game.string() + " --splash 0 --frames 2 --packages " +
                          (dir / "packages").string() + " --data " + (dir / "data").string();
  Result first = RunApphost(run);
  ASSERT_EQ(first.code, 0) << first.output;
  EXPECT_NE(first.output.find("says one"), std::string::npos) << first.output;
  // The package is installed; a run of the same package does not install again.
  Result same = RunApphost(run);
  EXPECT_EQ(same.output.find("installing it again"), std::string::npos) << same.output;
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", "Debug.Log('says two')");
  Result edited = RunApphost(run);
  ASSERT_EQ(edited.code, 0) << edited.output;
  EXPECT_NE(edited.output.find("installing it again"), std::string::npos) << edited.output;
  EXPECT_NE(edited.output.find("says two"), std::string::npos) << edited.output;
  EXPECT_EQ(edited.output.find("says one"), std::string::npos) << edited.output;
}

TEST(Apphost, FailedOrInterruptedInstallationsAreReported) {
  TempDir dir;
  const fs::path game = dir / "game";
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", "Debug.Log('game ran')");
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  WriteFile(game / "Assets/StreamingAssets/data/a.txt", "a");
  const std::string packages = (dir / "packages").string();
  Result packed = RunApphost("pack " + game.string() + " " + packages);
  ASSERT_EQ(packed.code, 0) << packed.output;
  // A listed file goes missing from the package.
  fs::remove(fs::path(packages) / "game.linux/StreamingAssets/data/a.txt");
  Result r = RunApphostSignalled({"run", game.string(), "--packages", packages, "--data",
                                  (dir / "data").string(), "--frames", "3", "--splash", "0"},
                                 0, 0);
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("game ran"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("the installation failed"), std::string::npos) << r.output;

  Result stopped = RunApphostSignalled({"run", game.string(), "--packages", packages, "--data",
                                        (dir / "data2").string(), "--splash", "30"},
                                       SIGTERM, 1.0);
  EXPECT_EQ(stopped.code, 143) << stopped.output;
  EXPECT_NE(stopped.output.find("interrupted by SIGTERM during start-up"), std::string::npos)
      << stopped.output;
}

// "." , "game/" and "./game" name the game by its folder: the package is the game's, not ".".
TEST(Apphost, RelativeGamePathsNameTheGameByItsFolder) {
  TempDir dir;
  const fs::path game = dir / "tilegame";
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", "Debug.Log('tiles ran')");
  struct Case {
    fs::path cwd;
    std::string path;
  } cases[] = {{game, "."}, {game, "./"}, {dir.path(), "tilegame/"}, {dir.path(), "./tilegame"}};
  for (const Case& c : cases) {
    const std::string data = (dir / ("data" + std::to_string(&c - cases))).string();
    Result r = RunApphost("run " + c.path + " --splash 0 --frames 2 --packages " +
                              (dir / "pk").string() + " --data " + data,
                          c.cwd);
    EXPECT_EQ(r.code, 0) << c.path << "\n" << r.output;
    EXPECT_NE(r.output.find("tiles ran"), std::string::npos) << c.path << "\n" << r.output;
    EXPECT_EQ(r.output.find("packed  into"), std::string::npos) << r.output;
  }
  EXPECT_TRUE(fs::is_directory(dir / "pk/tilegame.linux"));
  EXPECT_FALSE(fs::exists(dir / "pk/.linux"));
}

// The installer says what it installs over what, on the terminal and in apphost.log, with the
// packing line and its closing summary.
TEST(Apphost, InstallerLinesReachTheLogFileAndNameTheVersions) {
  TempDir dir;
  const fs::path game = dir / "game";
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", "Debug.Log('v1')");
  const std::string run = "run " + game.string() + " --splash 0 --frames 2 --packages " +
                          (dir / "pk").string() + " --data " + (dir / "data").string();
  Result first = RunApphost(run);
  ASSERT_EQ(first.code, 0) << first.output;
  EXPECT_NE(first.output.find("installing main_version 1 into"), std::string::npos) << first.output;
  WriteFile(game / "game.json", R"({"main_version": 2})");
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 2})");
  Result bumped = RunApphost(run);
  ASSERT_EQ(bumped.code, 0) << bumped.output;
  EXPECT_NE(bumped.output.find("installing main_version 2 over 1"), std::string::npos)
      << bumped.output;
  EXPECT_EQ(bumped.output.find("installing it again"), std::string::npos) << bumped.output;
  const std::string log = ReadFile(dir / "data/apphost.log");
  for (const char* line : {"packed game into", "installing main_version 1 into",
                           "installing main_version 2 over 1", "installed "})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// Profiles that say something the host does not know are refused, naming the key, the closest
// known key and the expected type; nothing runs on a profile that tests nothing.
TEST(Apphost, DeviceProfilesAreCheckedAgainstTheirKeys) {
  TempDir dir;
  WriteFile(dir / "t.lua", "os.exit(0)");
  struct Case {
    const char* profile;
    const char* message;
  } cases[] = {
      {"[]", "a device profile is a JSON object"},
      {"\"x\"", "got string"},
      {"42", "got number"},
      {"null", "got null"},
      {"{\"locaton\": {}}", "unknown key \"locaton\" (did you mean \"location\"?)"},
      {"{\"ads\": [{\"kind\": \"rewardedVideo\", \"fil\": false}]}",
       "ads[0]: unknown key \"fil\" (did you mean \"fill\"?)"},
      {"{\"ads\": [{\"kind\": \"banner\", \"failCode\": 3001}]}",
       "ads[0].failCode must be a string, got number 3001"},
      {"{\"ads\": {\"kind\": \"banner\"}}", "ads must be an array of ad units"},
      {"{\"ads\": [{\"fill\": false}]}", "ads[0]: the unit needs a \"kind\""},
      {"{\"ads\": [{\"kind\": \"video\"}]}", "ads[0].kind must be rewardedVideo"},
      {"{\"location\": {\"enabled\": 1}}", "location.enabled must be a boolean, got number 1"},
      {"{\"location\": []}", "location must be an object, got array"},
      {"{\"safeArea\": {\"top\": -4}}", "safeArea.top must be a whole number of at least 0"},
      {"{\"location\": {\"enabled\": true", "parse error"},
      {"{\"location\": {\"latitude\": 1e400}}", "number overflow"},  // ended the process
  };
  for (const Case& c : cases) {
    WriteFile(dir / "p.json", c.profile);
    Result r = RunApphost("lua " + (dir / "t.lua").string() + " --device " +
                          (dir / "p.json").string() + " --data " + (dir / "data").string());
    EXPECT_EQ(r.code, 2) << c.profile << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.profile << "\n" << r.output;
  }
  // A device file without end is refused, not read.
  Result zero = RunApphost("lua " + (dir / "t.lua").string() + " --device /dev/zero --data " +
                           (dir / "data").string());
  EXPECT_EQ(zero.code, 2) << zero.output;
  EXPECT_NE(zero.output.find("cannot read the device profile /dev/zero"), std::string::npos)
      << zero.output;

  // The Lua injections take the same keys, with the same checks.
  WriteFile(dir / "inject.lua", R"(
    local function refused(f, text)
      local ok, err = pcall(f)
      assert(not ok, "accepted: " .. text)
      assert(err:find(text, 1, true), err)
    end
    refused(function() Host.Ads{kind = "rewardedVideo", fil = false} end,
            'Host.Ads: ads: unknown key "fil" (did you mean "fill"?)')
    refused(function() Host.Ads{kind = "banner", failCode = 3001} end,
            "ads.failCode must be a string, got number 3001")
    refused(function() Host.SetLocation{latitude = "north"} end,
            'location.latitude must be a number, got string "north"')
    refused(function() Host.SetLocation{enabled = print} end,
            "location.enabled must be a boolean, got function")
    Host.Ads{kind = "rewardedVideo", placement = "shop", fill = false, progress = {0, 100}}
    Host.SetLocation{latitude = 48.5, startSeconds = 0}
    os.exit(0)
  )");
  Result inject =
      RunApphost("lua " + (dir / "inject.lua").string() + " --data " + (dir / "data").string());
  EXPECT_EQ(inject.code, 0) << inject.output;
}

// The schema the profile is checked by, written for editors and CI; the page of the keys is
// generated from the same table and must not go stale.
TEST(Apphost, ProfileSchemaIsWrittenAndEveryKeyIsDocumented) {
  TempDir dir;
  Result r = RunApphost("schema profile -o " + (dir / "profile.schema.json").string());
  ASSERT_EQ(r.code, 0) << r.output;
  const auto schema = nlohmann::json::parse(ReadFile(dir / "profile.schema.json"));
  EXPECT_EQ(schema["additionalProperties"], false);
  const auto& props = schema["properties"];
  EXPECT_EQ(props["ads"]["items"]["required"], nlohmann::json::array({"kind"}));
  EXPECT_EQ(props["ads"]["items"]["properties"]["fill"]["default"], true);
  EXPECT_EQ(props["location"]["properties"]["startSeconds"]["default"], 1);
  EXPECT_EQ(RunApphost("schema profile").output, ReadFile(dir / "profile.schema.json"));
  EXPECT_EQ(RunApphost("schema nonsense").code, 2);

  Result table = RunApphost("schema profile --markdown");
  ASSERT_EQ(table.code, 0) << table.output;
  const std::string doc = ReadFile(fs::path(APPHOST_SOURCE_DIR) / "docs/device-profile.md");
  const std::string begin =
      "<!-- generated by apphost schema profile --markdown: do not edit by hand -->\n";
  const size_t at = doc.find(begin);
  const size_t end = doc.find("<!-- end of generated table -->");
  ASSERT_TRUE(at != std::string::npos && end != std::string::npos);
  EXPECT_EQ(doc.substr(at + begin.size(), end - at - begin.size()), table.output)
      << "docs/device-profile.md is stale: paste the output of `apphost schema profile --markdown`";
}

// The scene schema and the docs' field table come from the declarations: every declared type is
// in both, enum fields list their names, and the checked-in table is the one the program writes.
TEST(Apphost, SceneSchemaIsWrittenAndTheDocsTableIsCurrent) {
  TempDir dir;
  Result r = RunApphost("schema scene -o " + (dir / "scene.schema.json").string());
  ASSERT_EQ(r.code, 0) << r.output;
  const auto schema = nlohmann::json::parse(ReadFile(dir / "scene.schema.json"));
  const auto& defs = schema["$defs"];
  const auto& names = defs["Component"]["properties"]["type"]["enum"];
  for (const char* type : {"Canvas", "Text", "UnderLineText", "Rigidbody2D", "BehaviorTree",
                           "ParticleSystem", "Camera", "LuaTableExt", "RectTransform"})
    EXPECT_NE(std::find(names.begin(), names.end(), type), names.end()) << type;
  const auto& camera = defs["fields.Camera"]["properties"];
  EXPECT_EQ(camera["clearFlags"]["default"], "Skybox");
  EXPECT_EQ(camera["clearFlags"]["anyOf"][0]["enum"],
            nlohmann::json::array({"Skybox", "SolidColor", "Depth", "Nothing"}));
  EXPECT_EQ(camera["backgroundColor"]["$ref"], "#/$defs/Color");
  EXPECT_EQ(defs["fields.Text"]["properties"]["fontSize"]["default"], 14);
  EXPECT_EQ(defs["fields.Text"]["properties"]["alignment"]["default"], "UpperLeft");
  EXPECT_EQ(defs["fields.Text"]["additionalProperties"], false);

  Result table = RunApphost("schema scene --markdown");
  ASSERT_EQ(table.code, 0) << table.output;
  EXPECT_NE(table.output.find("| clearFlags | enum CameraClearFlags (Skybox, SolidColor, Depth, "
                              "Nothing) | \"Skybox\" |"),
            std::string::npos)
      << table.output;
  const std::string doc = ReadFile(fs::path(APPHOST_SOURCE_DIR) / "docs/scene-data.md");
  const std::string begin =
      "<!-- generated by apphost schema scene --markdown: do not edit by hand -->\n";
  const size_t at = doc.find(begin);
  const size_t end = doc.find("<!-- end of generated table -->");
  ASSERT_TRUE(at != std::string::npos && end != std::string::npos);
  EXPECT_EQ(doc.substr(at + begin.size(), end - at - begin.size()), table.output)
      << "docs/scene-data.md is stale: paste the output of `apphost schema scene --markdown`";
}

// A level written as scene data only (camera, scaled canvas, texts, a button, an input field,
// colliders, a trigger, particles, a behaviour tree) looks the same from the sources (--debug)
// and from the package; a scene both must refuse is refused by both with one message.
TEST(Apphost, ASceneDataLevelLooksTheSameInDevelopmentAndRelease) {
  TempDir dir;
  const fs::path game = dir / "level";
  WriteFile(game / "game.json", R"({"route": "files", "main_version": 1, "bytecode": false})");
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  WriteFile(game / "Assets/Resources/ai.json", R"({"root": {"type": "Sequence"}})");
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", "SceneManager.LoadScene('Level')");
  WriteFile(game / "Assets/Scenes/Level.scene", R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "transform": {"localPosition": [0, 0, -10]},
     "components": [{"type": "Camera", "fields": {"orthographic": true, "clearFlags": "SolidColor",
                                                  "backgroundColor": "#203040"}}]},
    {"name": "EventSystem", "components": [{"type": "EventSystem"}]},
    {"name": "Canvas", "rectTransform": {},
     "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"},
                    {"type": "CanvasScaler", "fields": {"uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [720, 1280],
                                                        "matchWidthOrHeight": 0.5}}],
     "children": [
       {"name": "Title", "rectTransform": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
                                           "anchoredPosition": [0, -100], "sizeDelta": [600, 100]},
        "components": [{"type": "Text", "fields": {"text": "Level One", "fontSize": 60, "alignment": "MiddleCenter",
                                                   "fontStyle": "Bold", "color": "#ffcc00"}}]},
       {"name": "Hint", "rectTransform": {"anchoredPosition": [0, 150], "sizeDelta": [600, 60]},
        "components": [{"type": "UnderLineText", "fields": {"text": "Tap to start", "fontSize": 36}}]},
       {"id": 2, "name": "Start", "rectTransform": {"anchoredPosition": [0, -150], "sizeDelta": [300, 100]},
        "components": [{"type": "Image", "id": 20, "fields": {"color": "#30a050"}},
                       {"type": "Button", "fields": {"targetGraphic": {"ref": 20}}}]},
       {"name": "Name", "rectTransform": {"anchoredPosition": [0, 0], "sizeDelta": [400, 70]},
        "components": [{"type": "Image"}, {"type": "InputField", "fields": {"text": "Player",
                                                                           "textComponent": {"ref": 31}}}],
        "children": [{"name": "Text", "rectTransform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                      "components": [{"type": "Text", "id": 31, "fields": {"text": "Player", "fontSize": 36}}]}]}]},
    {"name": "Ground", "transform": {"localPosition": [0, -4, 0]},
     "components": [{"type": "SpriteRenderer", "fields": {"size": [10, 1], "color": "#806040"}},
                    {"type": "BoxCollider2D", "fields": {"size": [10, 1]}}]},
    {"name": "Crate", "transform": {"localPosition": [0, 2, 0]},
     "components": [{"type": "SpriteRenderer", "fields": {"color": "#e04040"}},
                    {"type": "BoxCollider2D"}, {"type": "Rigidbody2D", "fields": {"bodyType": "Static"}},
                    {"type": "BehaviorTree", "fields": {"tree": "Assets/Resources/ai.json"}}]},
    {"name": "Goal", "components": [{"type": "BoxCollider2D", "fields": {"isTrigger": true}},
                                    {"type": "ParticleSystem", "fields": {"rateOverTime": 20}}]}]})");
  auto run = [&](const std::string& mode, const std::string& shot) {
    return RunApphost("run " + game.string() + " " + mode + " --frames 3 --fps 0 --data " +
                      (dir / ("data" + mode)).string() + " --packages " +
                      (dir / ("pk" + mode)).string() + " --screenshot " + (dir / shot).string());
  };
  Result debug = run("--debug", "debug.png");
  ASSERT_EQ(debug.code, 0) << debug.output;
  Result release = run("--release", "release.png");
  ASSERT_EQ(release.code, 0) << release.output;
  EXPECT_EQ(debug.output.find("[ERROR]"), std::string::npos) << debug.output;
  EXPECT_EQ(release.output.find("[ERROR]"), std::string::npos) << release.output;
  const std::string a = ReadFile(dir / "debug.png"), b = ReadFile(dir / "release.png");
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(a == b) << "the level looks different from the sources and from the package";

  // A sprite of a bundle named from Assets/Scenes: both refuse, with the same words.
  WriteFile(game / "Assets/Res/Hero/hero.png", ReadFile(dir / "debug.png"));
  WriteFile(game / "Assets/Scenes/Level.scene", R"({"objects": [{"name": "Hero", "components": [
    {"type": "SpriteRenderer", "fields": {"sprite": "Assets/Res/Hero/hero.png"}}]}]})");
  const std::string refusal =
      "Assets/Scenes/Level.scene: Hero: SpriteRenderer.sprite: 'Assets/Res/Hero/hero.png' is "
      "packed "
      "into the bundle res/hero.unity3d.bytes";
  debug = run("--debug", "debug2.png");
  EXPECT_NE(debug.output.find(refusal), std::string::npos) << debug.output;
  release = run("--release", "release2.png");
  EXPECT_NE(release.code, 0);
  EXPECT_NE(release.output.find(refusal), std::string::npos) << release.output;
}

// A --debug run whose game cannot load its first scene fails, as the packer fails a release
// run of a scene it refuses; a release run goes on (a phone would), and --strict fails on any
// scene that does not load.
TEST(Apphost, ARunWhoseFirstSceneDoesNotLoadFailsInDevelopment) {
  TempDir dir;
  const fs::path game = dir / "game";
  WriteFile(game / "game.json", R"({"route": "files", "main_version": 1, "bytecode": false})");
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  WriteFile(game / "Assets/Scenes/Level.scene",
            R"({"objects": [{"name": "Cam", "components": [{"type": "Camera"}]}]})");
  WriteFile(
      game / "Assets/Scenes/Broken.scene",
      R"({"objects": [{"name": "Cam", "components": [{"type": "Camera", "fields": {"clearFlags": "Sky"}}]}]})");
  struct Case {
    const char* main;
    const char* mode;
    int code;
    const char* says;  // in the output
  } cases[] = {
      {"SceneManager.LoadScene('Levl')", "--debug", 1, "Scenes found: \"Broken\", \"Level\""},
      {"SceneManager.LoadScene('Levl')", "--debug", 1, "the game's first scene did not load"},
      {"SceneManager.LoadSceneAsync('Levl')", "--debug", 1, "the game's first scene did not load"},
      // A run watching for the fix still fails at its end.
      {"SceneManager.LoadScene('Levl')", "--debug --watch --seconds 0.5", 1,
       "the game's first scene did not load"},
      {"SceneManager.LoadScene('Broken')", "--debug", 1, "unknown CameraClearFlags \"Sky\""},
      {"SceneManager.LoadScene('Level') SceneManager.LoadScene('Levl')", "--debug", 0,
       "Scene 'Levl' couldn't be loaded"},
      {"SceneManager.LoadScene('Level')", "--debug", 0, ""},
      {"SceneManager.LoadScene('Levl')", "--release", 0, "Scenes found: \"Level\""},
      {"SceneManager.LoadScene('Levl')", "--release --strict", 1, "a scene did not load (--strict"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.main) + " " + c.mode);
    // The release package refuses the broken scene: it stays out of release runs.
    const bool release = std::string(c.mode).find("--release") != std::string::npos;
    if (release) fs::remove(game / "Assets/Scenes/Broken.scene");
    WriteFile(game / "Assets/GameRes/Lua/Main.lua", c.main);
    const std::string tag = std::to_string(n++);
    Result r = RunApphost("run " + game.string() + " " + c.mode + " --frames 5 --fps 0 --data " +
                          (dir / ("data" + tag)).string() + " --packages " +
                          (dir / ("pk" + tag)).string());
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

// `apphost lua` in a game project sees the game on every profile; android runs the package
// it packed into the data folder, installed by the installer as on a phone.
TEST(Apphost, LuaLoadsTheGameOnEveryProfile) {
  TempDir dir;
  const fs::path game = dir / "game";
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({"main_version": 1})");
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", "error('Main is the game, not the test')");
  WriteFile(game / "Assets/GameRes/Lua/rules.lua", "return { coins = function() return 7 end }");
  WriteFile(game / "tests/helper.lua", "return { expected = 7 }");
  WriteFile(game / "tests/t.lua", R"(
    local rules, helper = require("rules"), require("helper")
    assert(rules.coins() == helper.expected)
    print("platform " .. Application.platform .. " safe area height " .. Screen.safeArea.height)
    os.exit(0)
  )");
  struct Case {
    const char* platform;
    const char* says;
  } cases[] = {{"editor", "platform 0 safe area height 720"},
               {"linux", "platform 13 safe area height 720"},
               {"android", "platform 11 safe area height 1200"}};
  for (const Case& c : cases) {
    const fs::path data = dir / (std::string("data-") + c.platform);
    Result r = RunApphost("lua " + (game / "tests/t.lua").string() + " --platform " + c.platform +
                          " --data " + data.string());
    EXPECT_EQ(r.code, 0) << c.platform << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.platform << "\n" << r.output;
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "data-android/packages/game.apk"));
  // A device profile sets the insets of its phone.
  WriteFile(dir / "notch.json", R"({"safeArea": {"top": 100, "bottom": 34}})");
  Result notch =
      RunApphost("lua " + (game / "tests/t.lua").string() + " --platform android --device " +
                 (dir / "notch.json").string() + " --data " + (dir / "data-android").string());
  EXPECT_NE(notch.output.find("platform 11 safe area height 1146"), std::string::npos)
      << notch.output;
  // Outside a game project there is no package to run.
  WriteFile(dir / "lone.lua", "os.exit(0)");
  Result lone = RunApphost("lua " + (dir / "lone.lua").string() + " --platform android --data " +
                           (dir / "data-lone").string());
  EXPECT_EQ(lone.code, 2) << lone.output;
  EXPECT_NE(lone.output.find("in no game project"), std::string::npos) << lone.output;
}

}  // namespace
}  // namespace apphost_test

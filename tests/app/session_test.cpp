// The desktop window, session recordings and their replays, as a game developer uses them:
// a real X server (Xvfb) with SDL's X11 driver, the mouse moved and clicked through the X test
// extension, and replays compared byte for byte.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/host_fixture.h"

// Last: Xlib's macros (Status, None, Bool) would reach into the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace apphost_test {
namespace {

using namespace std::chrono_literals;

// A child process whose output (stdout and stderr) is collected as it comes.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      const std::string kv = *e;
      const std::string key = kv.substr(0, kv.find('='));
      bool replaced = false;
      for (const std::string& mine : env)
        if (mine.substr(0, mine.find('=')) == key) replaced = true;
      if (!replaced) envText.push_back(kv);
    }
    for (const std::string& mine : env)
      if (mine.find('=') + 1 < mine.size()) envText.push_back(mine);  // "KEY=" removes KEY
    std::vector<char*> envp;
    for (std::string& kv : envText) envp.push_back(kv.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int rc = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      pid_ = 0;
      ::close(fds[0]);
      return;
    }
    reader_ = std::thread([this, fd = fds[0]] {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        std::lock_guard lock(mutex_);
        output_.append(buf, static_cast<size_t>(n));
        changed_.notify_all();
      }
      ::close(fd);
      std::lock_guard lock(mutex_);
      eof_ = true;
      changed_.notify_all();
    });
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (reader_.joinable()) reader_.join();
  }
  bool started() const { return pid_ > 0; }
  bool WaitFor(const std::string& text, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      return output_.find(text) != std::string::npos || eof_;
    }) && output_.find(text) != std::string::npos;
  }
  // The exit code (-1 when killed), once the process ends.
  int Wait() {
    if (pid_ <= 0) return code_;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code_;
  }
  int WaitWithin(std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return code_;
      }
      std::this_thread::sleep_for(10ms);
    }
    return pid_ > 0 ? -2 : code_;
  }
  std::string output() {
    if (reader_.joinable() && pid_ <= 0) reader_.join();
    std::lock_guard lock(mutex_);
    return output_;
  }

 private:
  pid_t pid_ = 0;
  int code_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
  bool eof_ = false;
};

// Under the address sanitizer: what the system's libraries behind SDL keep until exit.
std::string LeakSuppressions() {
  const char* given = std::getenv("LSAN_OPTIONS");
  return std::string("LSAN_OPTIONS=") + (given && *given ? std::string(given) + ":" : "") +
         "suppressions=" + APPHOST_SOURCE_DIR + "/tests/app/window.lsan.supp";
}

std::string Apphost() {
  return std::string(APPHOST_BINARY_DIR) + "/app/apphost";
}

struct Outcome {
  int code = -1;
  std::string output;
};

Outcome RunApphost(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), Apphost());
  Child child(args, env);
  Outcome r;
  r.code = child.WaitWithin(std::chrono::seconds(120));
  r.output = child.output();
  return r;
}

// A game whose playground button logs each click; the log also shows what the game drew from
// its random numbers, its calendar clock and the device.
fs::path WriteGame(const fs::path& dir) {
  const fs::path game = dir / "clicker";
  WriteFile(game / "Assets/GameRes/Lua/Playground.lua",
            ReadFile(fs::path(APPHOST_SOURCE_DIR) / "tests/app/fixtures/Playground.lua"));
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({ "main_version": 1 })");
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", R"(
    require("Playground").Start()
    Debug.Log("clicker: mode " .. tostring(HostArgs and HostArgs.mode))
    Debug.Log("clicker: window " .. tostring(HostArgs.window))
    Debug.Log("clicker: random " .. Util.Random(1, 1000000) .. " at " .. Util.GetTime() ..
      " os " .. os.time() .. " " .. os.date("!%Y-%m-%d") .. " clock " .. os.clock())
    -- A name field that takes the keyboard whenever the app has focus.
    local input = GameObject.New("Name")
    input:AddComponent(RectTransform)
    local field = input:AddComponent(InputField)
    field.textComponent = input:AddComponent(Text)
    field.onEndEdit:AddListener(function(s) Debug.Log("clicker: typed " .. s) end)
    input:OnApplicationFocus_Lua(function(hasFocus)
      Debug.Log("clicker: focus " .. tostring(hasFocus))
      if hasFocus then field:ActivateInputField() end
      -- With ads on, each focus shows a rewarded video, the way a game offers one on return.
      if hasFocus and HostArgs.ads == "on" then
        local video = RewardedVideoCallbackListener.New()
        video.OnRewardedVideoAdLoaded_Lua = function(id) AdMediation.ShowRewardedVideo(id, video) end
        video.OnReward_Lua = function(id) Debug.Log("clicker: rewarded by " .. id) end
        AdMediation.LoadRewardedVideo("clicker_video", video)
      end
    end)
    local frames = 0
    UpdateBeat:Add(function()
      frames = frames + 1
      if Input.GetKeyDown("h") then Debug.Log("clicker: key h at frame " .. frames) end
      if HostArgs.quit and frames == tonumber(HostArgs.quit) then Application.Quit() end
      if frames % 20 == 0 then
        local a = Input.acceleration
        Debug.Log(string.format("clicker: frame %d at %.4f, ball %.4f, random %d %.6f, accel %.2f",
          frames, Time.time, require("Playground").ball.transform.position.y, Util.Random(1, 1000),
          Random.value, a.z))
      end
    end)
  )");
  return game;
}

// An X server of the test's own on a free display, or nothing without Xvfb. The server picks
// the display and writes its number once it listens: two tests starting servers at once never
// end up on one display (a free-looking number could be taken between the look and the start,
// and the loser's XOpenDisplay then reached the winner's server).
class XServer {
 public:
  XServer(int width, int height) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                                 std::to_string(width) + "x" + std::to_string(height) + "x24",
                                 "-nolisten", "tcp", "-noreset"},
        std::vector<std::string>{});
    // The number is a line of its own among whatever the server says on stderr.
    for (int i = 0; i < 3000 && name_.empty(); ++i) {
      std::istringstream lines(server_->output());
      for (std::string line; std::getline(lines, line) && name_.empty();) {
        if (lines.eof()) break;  // a line still being written
        if (!line.empty() &&
            std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); }))
          name_ = ":" + line;
      }
      if (name_.empty()) std::this_thread::sleep_for(10ms);
    }
    if (!name_.empty()) display_ = XOpenDisplay(name_.c_str());
    if (!display_) server_.reset();
  }
  ~XServer() {
    if (display_) XCloseDisplay(display_);
  }
  bool available() const { return display_ != nullptr; }
  const std::string& name() const { return name_; }

  void Click(int x, int y) {
    XTestFakeMotionEvent(display_, 0, x, y, 0);
    XSync(display_, False);
    std::this_thread::sleep_for(100ms);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XSync(display_, False);
    std::this_thread::sleep_for(100ms);
    XTestFakeButtonEvent(display_, 1, False, 0);
    XSync(display_, False);
  }

  void Type(const char* keys) {
    for (const char* k = keys; *k; ++k) {
      const char name[2] = {*k, 0};
      const KeySym sym = *k == '\n' ? XK_Return : XStringToKeysym(name);
      const KeyCode code = XKeysymToKeycode(display_, sym);
      XTestFakeKeyEvent(display_, code, True, 0);
      XTestFakeKeyEvent(display_, code, False, 0);
      XSync(display_, False);
      std::this_thread::sleep_for(30ms);
    }
  }

  void Key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(display_, sym);
    XTestFakeKeyEvent(display_, code, True, 0);
    XSync(display_, False);
    std::this_thread::sleep_for(30ms);
    XTestFakeKeyEvent(display_, code, False, 0);
    XSync(display_, False);
  }

  // Moves the keyboard focus to the first top-level window, or away to the root window.
  void Focus(bool onWindow) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    Window target = DefaultRootWindow(display_);
    for (unsigned i = 0; onWindow && i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable) {
        target = children[i];
        break;
      }
    }
    if (children) XFree(children);
    XSetInputFocus(display_, target, RevertToNone, CurrentTime);
    XSync(display_, False);
  }

  // Destroys every mapped top-level window from this client, as a tool without a window manager
  // (or a crashed one) may.
  int DestroyWindows() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int destroyed = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable) {
        XDestroyWindow(display_, children[i]);
        ++destroyed;
      }
    }
    if (children) XFree(children);
    XSync(display_, False);
    return destroyed;
  }

  // Asks every top-level window that takes it to close, as a window manager's close button does.
  int CloseWindows() {
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom del = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int closed = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      Atom* supported = nullptr;
      int n = 0;
      if (!XGetWMProtocols(display_, children[i], &supported, &n)) continue;
      for (int k = 0; k < n; ++k) {
        if (supported[k] != del) continue;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = children[i];
        ev.xclient.message_type = protocols;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(del);
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, children[i], False, NoEventMask, &ev);
        ++closed;
      }
      XFree(supported);
    }
    if (children) XFree(children);
    XSync(display_, False);
    return closed;
  }

 private:
  std::string name_;
  std::unique_ptr<Child> server_;
  Display* display_ = nullptr;
};

// Two replays of one recording, each on a data folder of its own: screenshots and logs (with
// each run's own folder name taken out) must match byte for byte.
void ExpectIdenticalReplays(const fs::path& game, const fs::path& recording, const fs::path& dir,
                            const std::string& mustLog) {
  std::string shots[2], logs[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path data = dir / ("replay" + std::to_string(i));
    const fs::path shot = dir / ("replay" + std::to_string(i) + ".png");
    Outcome r = RunApphost({"run", game.string(), "--debug", "--replay", recording.string(),
                            "--data", data.string(), "--screenshot", shot.string()},
                           {"DISPLAY=", "SDL_VIDEODRIVER="});
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find(mustLog), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("the replay left the recording"), std::string::npos) << r.output;
    shots[i] = ReadFile(shot);
    logs[i] = ReadFile(data / "apphost.log");
    for (size_t at; (at = logs[i].find(data.string())) != std::string::npos;)
      logs[i].replace(at, data.string().size(), "DATA");
  }
  ASSERT_FALSE(shots[0].empty());
  EXPECT_EQ(shots[0].substr(1, 3), "PNG");
  EXPECT_TRUE(shots[0] == shots[1]) << "the replays' screenshots differ";
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_NE(logs[0].find(mustLog), std::string::npos) << logs[0];
}

// A real window on a real X server: the mouse click reaches the game's button, closing the
// window quits normally, and the session it recorded replays headless to identical results.
TEST(ApphostWindow, ClickReachesTheGameClosingQuitsAndTheRecordingReplays) {
  XServer x(320, 240);
  if (!x.available()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  TempDir dir;
  const fs::path game = WriteGame(dir.path());
  const fs::path recording = dir / "session.jsonl";
  Child app(
      {Apphost(), "run", game.string(), "--debug", "--window", "--size", "320x240", "--fps", "30",
       "--data", (dir / "data").string(), "--record", recording.string(), "--arg", "ads=on"},
      {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", LeakSuppressions()});
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(app.WaitFor("playground: ready", 60s)) << app.output();
  // The window fills the X screen; the button sits 100 pixels from the bottom-left corner.
  std::this_thread::sleep_for(300ms);
  x.Click(100, 240 - 1 - 100);
  EXPECT_TRUE(app.WaitFor("playground: button clicked (1) at 100,100", 20s)) << app.output();
  // Focus comes and goes with the window's; typed text lands in the focused field.
  x.Focus(false);
  std::this_thread::sleep_for(400ms);
  x.Focus(true);
  EXPECT_TRUE(app.WaitFor("clicker: focus true", 20s)) << app.output();
  x.Type("hey\n");
  EXPECT_TRUE(app.WaitFor("clicker: typed hey", 20s)) << app.output();
  x.Focus(false);
  EXPECT_TRUE(app.WaitFor("clicker: focus false", 20s)) << app.output();
  std::this_thread::sleep_for(300ms);
  EXPECT_GE(x.CloseWindows(), 1);
  EXPECT_EQ(app.WaitWithin(30s), 0) << app.output();
  const std::string out = app.output();
  EXPECT_NE(out.find("~GameManager was destroyed"), std::string::npos) << out;

  const std::string recorded = ReadFile(recording);
  EXPECT_NE(recorded.find(R"("kind":"down")"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(R"("type":"frame")"), std::string::npos);
  EXPECT_NE(recorded.find(R"("type":"text")"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(R"("type":"focus")"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(R"("type":"ad","frame":)"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(R"("type":"key")"), std::string::npos) << recorded;
  EXPECT_NE(out.find("clicker: key h at frame "), std::string::npos) << out;
  ExpectIdenticalReplays(game, recording, dir.path(), "clicker: typed hey");
  // The game knew a person played it, and so does its replay.
  EXPECT_NE(out.find("clicker: window 1"), std::string::npos) << out;
  EXPECT_NE(ReadFile(dir / "replay0/apphost.log").find("clicker: window 1"), std::string::npos);
  const size_t keyAt = out.find("clicker: key h at frame ");
  EXPECT_NE(
      ReadFile(dir / "replay0/apphost.log").find(out.substr(keyAt, out.find('\n', keyAt) - keyAt)),
      std::string::npos)
      << "the key replays on its frame";
  EXPECT_NE(ReadFile(dir / "replay0/apphost.log").find("clicker: rewarded by clicker_video"),
            std::string::npos);

  // A recording whose ad work sits a frame later than the game asks for it: the replay says
  // where it left the recording.
  std::string shifted = recorded;
  const size_t ad = shifted.find(R"("type":"ad","frame":)");
  const size_t digits = ad + std::string(R"("type":"ad","frame":)").size();
  const size_t end = shifted.find(',', digits);
  const std::string frame = shifted.substr(digits, end - digits);
  shifted.replace(digits, end - digits, std::to_string(std::stoi(frame) + 1));
  WriteFile(dir / "shifted.jsonl", shifted);
  Outcome r = RunApphost({"run", game.string(), "--replay", (dir / "shifted.jsonl").string()},
                         {"DISPLAY=", "SDL_VIDEODRIVER="});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("the replay diverged from the recording at frame " + frame + "\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("the replay left the recording at frame " + frame + ": it has " + frame +
                          " ad rewardedVideo/clicker_video, the recording " +
                          std::to_string(std::stoi(frame) + 1) + " ad rewardedVideo/clicker_video"),
            std::string::npos)
      << r.output;
}

// A development run in a window stops at a Lua error on the error screen: Return goes on, C
// copies the error, F5 starts the game again from its first scene, in the same process.
TEST(ApphostWindow, ErrorScreenWaitsForItsKeys) {
  XServer x(320, 240);
  if (!x.available()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  TempDir dir;
  const fs::path game = dir / "errgame";
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({ "main_version": 1 })");
  WriteFile(game / "Assets/GameRes/Lua/Main.lua", R"(
    Debug.Log("errgame: main")
    local n = 0
    UpdateBeat:Add(function()
      n = n + 1
      if n == 10 or n == 20 then error("errgame: broken at " .. n) end
      if n == 12 then Debug.Log("errgame: went on") end
    end)
  )");
  Child app({Apphost(), "run", game.string(), "--debug", "--window", "--size", "320x240", "--fps",
             "30", "--data", (dir / "data").string()},
            {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", LeakSuppressions()});
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(app.WaitFor("errgame: broken at 10", 60s)) << app.output();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(app.output().find("errgame: went on"), std::string::npos) << "the game waits";
  x.Focus(true);
  x.Key(XK_Return);
  EXPECT_TRUE(app.WaitFor("errgame: went on", 20s)) << app.output();
  ASSERT_TRUE(app.WaitFor("errgame: broken at 20", 20s)) << app.output();
  x.Key(XK_c);
  EXPECT_TRUE(app.WaitFor("the error is on the clipboard", 20s)) << app.output();
  x.Key(XK_F5);
  EXPECT_TRUE(app.WaitFor("apphost: restarting the game", 20s)) << app.output();
  bool mainAgain = false;
  for (int i = 0; i < 200 && !mainAgain; ++i) {
    const std::string out = app.output();
    mainAgain = out.rfind("errgame: main") > out.find("restarting the game");
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(mainAgain) << "Main ran again\n" << app.output();
  EXPECT_GE(x.CloseWindows(), 1);
  EXPECT_EQ(app.WaitWithin(30s), 0) << app.output();
}

// Under --watch, saving a fix while the error screen shows goes on with the game, which reloads
// the fixed module: no key needed.
TEST(ApphostWindow, ASavedFixLeavesTheErrorScreen) {
  XServer x(320, 240);
  if (!x.available()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  TempDir dir;
  const fs::path game = dir / "fixgame";
  WriteFile(game / "Assets/StreamingAssets/config/config.json", R"({ "main_version": 1 })");
  WriteFile(game / "Assets/GameRes/Lua/Main.lua",
            "local Game = require('Game')\nUpdateBeat:Add(function() Game.Tick() end)\n");
  const fs::path module = game / "Assets/GameRes/Lua/Game.lua";
  WriteFile(module, R"(local G = { n = 0 }
    function G.Tick() G.n = G.n + 1 if G.n == 5 then error("fixgame: broken") end end
    return G)");
  Child app({Apphost(), "run", game.string(), "--debug", "--watch", "--window", "--size", "320x240",
             "--fps", "30", "--data", (dir / "data").string()},
            {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", LeakSuppressions()});
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(app.WaitFor("fixgame: broken", 60s)) << app.output();
  std::this_thread::sleep_for(300ms);
  WriteFile(module, R"(local G = { n = 0 }
    function G.Tick() G.n = G.n + 1 if G.n == 8 then Debug.Log("fixgame: fixed") end end
    return G)");
  EXPECT_TRUE(app.WaitFor("apphost: reloaded Assets/GameRes/Lua/Game.lua", 20s)) << app.output();
  EXPECT_TRUE(app.WaitFor("fixgame: fixed", 20s)) << app.output();
  EXPECT_GE(x.CloseWindows(), 1);
  EXPECT_EQ(app.WaitWithin(30s), 0) << app.output();
}

TEST(ApphostWindow, AWindowDestroyedFromOutsideEndsTheRunAsACloseDoes) {
  XServer x(320, 240);
  if (!x.available()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  TempDir dir;
  const fs::path game = WriteGame(dir.path());
  Child app({Apphost(), "run", game.string(), "--debug", "--window", "--size", "320x240", "--fps",
             "30", "--data", (dir / "data").string()},
            {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", LeakSuppressions()});
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(app.WaitFor("playground: ready", 60s)) << app.output();
  std::this_thread::sleep_for(300ms);
  EXPECT_GE(x.DestroyWindows(), 1);
  EXPECT_EQ(app.WaitWithin(30s), 0) << app.output();
  EXPECT_NE(app.output().find("~GameManager was destroyed"), std::string::npos) << app.output();
}

// A window closed by its player runs no more frames, so the capture --screenshot asked for never
// ran and no file was written: the picture is the last frame the window showed, in the format
// its extension names. A screenshot that cannot be written fails the run.
TEST(ApphostWindow, ClosingTheWindowWritesTheScreenshotOfItsLastFrame) {
  XServer x(320, 240);
  if (!x.available()) GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
  TempDir dir;
  const fs::path game = WriteGame(dir.path());
  const fs::path shot = dir / "last.JPG";
  Child app({Apphost(), "run", game.string(), "--debug", "--window", "--size", "320x240", "--fps",
             "30", "--data", (dir / "data").string(), "--screenshot", shot.string()},
            {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", LeakSuppressions()});
  ASSERT_TRUE(app.started());
  ASSERT_TRUE(app.WaitFor("playground: ready", 60s)) << app.output();
  std::this_thread::sleep_for(300ms);
  EXPECT_GE(x.CloseWindows(), 1);
  EXPECT_EQ(app.WaitWithin(30s), 0) << app.output();
  EXPECT_NE(app.output().find("apphost: screenshot written to " + shot.string()), std::string::npos)
      << app.output();
  const std::string bytes = ReadFile(shot);
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xff\xd8\xff") << "a JPEG, as its extension says";

  // A path that cannot be a file: the run says so and fails.
  WriteFile(dir / "taken.png/kept.txt", "a folder in the way");
  Outcome r = RunApphost({"run", game.string(), "--debug", "--frames", "5", "--data",
                          (dir / "data").string(), "--screenshot", (dir / "taken.png").string()},
                         {"DISPLAY=", "SDL_VIDEODRIVER="});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(
      r.output.find("apphost: the screenshot was not written: " + (dir / "taken.png").string()),
      std::string::npos)
      << r.output;
}

// A recording written by hand (what a test or another tool injects): every kind of event, and
// the replays agree with each other and with what the events mean.
TEST(ApphostReplay, InjectedSessionReplaysIdentically) {
  TempDir dir;
  const fs::path game = WriteGame(dir.path());
  std::string lines =
      R"({"type":"header","version":1,"game":"clicker","platform":"linux","width":320,"height":240,)"
      R"("seed":1234,"epoch":1700000000.5,"device":{"location":{"latitude":48.5}},"debug":true,)"
      R"("splash":0.5,"args":{"mode":"test"}})"
      "\n";
  for (int f = 1; f <= 200; ++f) {
    if (f == 100) {
      lines += R"({"frame":100,"type":"pointer","kind":"down","x":100,"y":100,"id":0})"
               "\n";
      lines += R"({"frame":100,"type":"focus","value":false})"
               "\n";
    }
    if (f == 101) {
      lines += R"({"frame":101,"type":"pointer","kind":"up","x":100,"y":100,"id":0})"
               "\n";
      lines += R"({"frame":101,"type":"focus","value":true})"
               "\n";
      lines += R"({"frame":101,"type":"text","text":"hi"})"
               "\n";
    }
    if (f == 120) {
      lines += R"({"frame":120,"type":"key","key":"h","down":true})"
               "\n";
      lines += R"({"frame":122,"type":"key","key":"h","down":false})"
               "\n";
    }
    if (f == 140) {
      lines += R"({"frame":140,"type":"acceleration","x":0,"y":0,"z":-1})"
               "\n";
      lines += R"({"frame":140,"type":"pause","value":true})"
               "\n";
      lines += R"({"frame":141,"type":"pause","value":false})"
               "\n";
      lines += R"({"frame":140,"type":"location","location":{"latitude":1.5,"longitude":2}})"
               "\n";
    }
    // Uneven frame times, as a real session has them.
    lines += R"({"type":"frame","frame":)" + std::to_string(f) + R"(,"dt":)" +
             (f % 3 == 0 ? "0.0171" : "0.0159") + "}\n";
  }
  WriteFile(dir / "injected.jsonl", lines);
  ExpectIdenticalReplays(game, dir / "injected.jsonl", dir.path(),
                         "playground: button clicked (1) at 100,100");
  const std::string log = ReadFile(dir / "replay0/apphost.log");
  // The recording's seed and clock: what the game drew is fixed by the file.
  EXPECT_NE(log.find("clicker: random "), std::string::npos) << log;
  EXPECT_NE(log.find(" at 17000000010"), std::string::npos) << log;  // half a second of splash in
  EXPECT_NE(log.find("clicker: mode test"), std::string::npos) << log;
  EXPECT_NE(log.find("clicker: window nil"), std::string::npos) << log;
  EXPECT_NE(log.find(" os 1700000001 2023-11-14 clock 0.5"), std::string::npos) << log;
  EXPECT_NE(log.find("accel -1.00"), std::string::npos) << log;
  EXPECT_NE(log.find("clicker: key h at frame "), std::string::npos) << log;
}

// A replay whose game takes another path than the recorded one fails and names the frame where
// it left: SDK work the recording lacks, recorded work that never comes, a game quitting early.
TEST(ApphostReplay, DivergedReplayFailsNamingTheFrame) {
  TempDir dir;
  const fs::path game = WriteGame(dir.path());
  struct Case {
    const char* what;
    std::string args;    // the header's args
    std::string events;  // events before frame 99
    int code;
    std::string message;  // in the output; empty for none
  };
  const std::vector<Case> cases = {
      {"the recording as played", "{}", "", 0, ""},
      {"ad work the recording lacks", R"({"ads":"on"})",
       R"({"frame":99,"type":"focus","value":false})"
       "\n"
       R"({"frame":100,"type":"focus","value":true})",
       1, "the replay diverged from the recording at frame 101\n"},
      {"recorded ad work that never comes", "{}",
       R"({"frame":100,"type":"ad","unit":"rewardedVideo/clicker_video"})", 1,
       "the replay diverged from the recording at frame 100\n"},
      {"the game quits early", R"({"quit":"60"})", "", 1,
       "the replay diverged from the recording at frame "},
  };
  for (const Case& c : cases) {
    std::string lines =
        R"({"type":"header","version":1,"game":"clicker","platform":"linux","width":320,"height":240,)"
        R"("seed":1,"epoch":1700000000,"device":null,"debug":true,"splash":0.1,"args":)" +
        c.args + "}\n";
    for (int f = 1; f <= 200; ++f) {
      if (f == 99 && !c.events.empty()) lines += c.events + "\n";
      lines += R"({"type":"frame","frame":)" + std::to_string(f) +
               R"(,"dt":0.016})"
               "\n";
    }
    WriteFile(dir / "rec.jsonl", lines);
    Outcome r = RunApphost({"run", game.string(), "--replay", (dir / "rec.jsonl").string(),
                            "--data", (dir / "data").string()},
                           {"DISPLAY=", "SDL_VIDEODRIVER="});
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.output;
    if (!c.message.empty())
      EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
    else
      EXPECT_EQ(r.output.find("diverged"), std::string::npos) << c.what << "\n" << r.output;
  }
}

TEST(ApphostReplay, MalformedRecordingsAndBadOptionsFailClearly) {
  TempDir dir;
  const fs::path game = WriteGame(dir.path());
  const std::string header =
      R"({"type":"header","version":1,"game":"g","platform":"linux","width":32,"height":24,"seed":1,"epoch":0})";
  struct Case {
    const char* what;
    std::string file;  // the recording, or empty for none
    std::vector<std::string> extra;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"broken JSON",
       header + "\n" + R"({"type":"frame","frame":1,"dt":0.1})" + "\n{oops\n",
       {},
       "rec.jsonl:3:"},
      {"no header",
       R"({"type":"frame","frame":1,"dt":0.1})"
       "\n",
       {},
       "rec.jsonl:1: the first line must be the header"},
      {"frames out of order",
       header + "\n" + R"({"type":"frame","frame":2,"dt":0.1})" + "\n",
       {},
       "rec.jsonl:2: frame 2 follows frame 0"},
      {"unknown event",
       header + "\n" + R"({"type":"shake","frame":1})" + "\n",
       {},
       "rec.jsonl:2: unknown type \"shake\""},
      {"negative frame time",
       header + "\n" + R"({"type":"frame","frame":1,"dt":-1})" + "\n",
       {},
       "rec.jsonl:2: \"dt\" must be"},
      {"pointer without x",
       header + "\n" + R"({"type":"pointer","frame":1,"kind":"down","y":1})" + "\n",
       {},
       "rec.jsonl:2: missing \"x\""},
      {"event after its frame",
       header + "\n" + R"({"type":"frame","frame":1,"dt":0.1})" + "\n" +
           R"({"type":"text","frame":1,"text":"a"})" + "\n",
       {},
       "rec.jsonl:3: an event for frame 1 after that frame's line"},
      {"empty file", "", {}, "empty recording"},
      // Header sizes were unbounded: 100000x100000 aborted, 1x2e9 grew to 23 GB.
      {"huge screen",
       R"({"type":"header","version":1,"width":100000,"height":100000,"seed":1,"epoch":0})"
       "\n",
       {},
       "rec.jsonl:1: the screen width must be a whole number from 1 to 16384, as --size takes it"},
      {"tall screen",
       R"({"type":"header","version":1,"width":1,"height":2e9,"seed":1,"epoch":0})"
       "\n",
       {},
       "rec.jsonl:1: the screen height must be a whole number from 1 to 16384"},
      {"fractional screen",
       R"({"type":"header","version":1,"width":32.5,"height":24,"seed":1,"epoch":0})"
       "\n",
       {},
       "the screen width must be a whole number"},
      // Converted to integers without a range check (undefined behaviour).
      {"huge version",
       R"({"type":"header","version":1e300,"width":32,"height":24,"seed":1,"epoch":0})"
       "\n",
       {},
       "rec.jsonl:1: version 1e+300 is not supported"},
      {"negative seed",
       R"({"type":"header","version":1,"width":32,"height":24,"seed":-1,"epoch":0})"
       "\n",
       {},
       "rec.jsonl:1: \"seed\" must be a whole number from 0 to 2^64 - 1"},
      {"huge seed",
       R"({"type":"header","version":1,"width":32,"height":24,"seed":1e30,"epoch":0})"
       "\n",
       {},
       "\"seed\" must be a whole number"},
      // Positions and accelerations past a float's range were read as infinity and written back
      // as null, and a pointer id past an int's range was converted without a check.
      {"pointer past a float",
       header + "\n" + R"({"type":"pointer","frame":1,"kind":"up","x":1,"y":2.2e42})" + "\n",
       {},
       "rec.jsonl:2: \"y\" must be a number from -3.4e38 to 3.4e38"},
      {"acceleration past a float",
       header + "\n" + R"({"type":"acceleration","frame":1,"x":-1e39,"y":0,"z":0})" + "\n",
       {},
       "rec.jsonl:2: \"x\" must be a number from -3.4e38 to 3.4e38"},
      {"pointer id past an int",
       header + "\n" + R"({"type":"pointer","frame":1,"kind":"up","x":1,"y":2,"id":1e300})" + "\n",
       {},
       "rec.jsonl:2: \"id\" must be a whole number from -2^31 to 2^31 - 1"},
      // A device was read without end.
      {"recording from a device",
       "",
       {"--replay", "/dev/zero"},
       "cannot read the recording /dev/zero: not a regular file"},
      {"replay in a window", header + "\n", {"--window"}, "--replay runs headless"},
      {"bad size", "", {"--size", "12by4"}, "--size must be WIDTHxHEIGHT"},
      {"window without a display", "", {"--window"}, "--window needs a display"},
      {"recording into a missing folder",
       "",
       {"--record", "/nonexistent/dir/rec.jsonl"},
       "cannot write the recording /nonexistent/dir/rec.jsonl"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {
        "run", game.string(), "--debug", "--data", (dir / "data").string(), "--frames", "1"};
    if (!c.file.empty() || std::string(c.what) == "empty file") {
      WriteFile(dir / "rec.jsonl", c.file);
      args.insert(args.end(), {"--replay", (dir / "rec.jsonl").string()});
    }
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Outcome r = RunApphost(args, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
    EXPECT_NE(r.code, 0) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << "\n" << r.output;
  }
}

}  // namespace
}  // namespace apphost_test

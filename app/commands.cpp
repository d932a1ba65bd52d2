#include "app/commands.h"
#include "app/device_profile.h"
#include "app/host_input.h"
#include "app/live_reload.h"
#include "app/lua_restart.h"
#include "app/scene_schema.h"
#include "app/session.h"
#include "app/window.h"

#include "app/pack/pack.h"
#include "app/progress_bar.h"
#include "app/watchdog.h"
#include "host/boot/main.h"
#include "platform/engine/graphics/image_codec.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "host/behaviortree/lua_task.h"
#include "host/boot/game_manager.h"
#include "host/boot/host_runtime.h"
#include "host/luahost/lua_manager.h"
#include "host/services/util.h"
#include "platform/engine/assets/asset_files.h"
#include "platform/engine/assets/asset_types.h"
#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/base/file_io.h"
#include "platform/engine/base/log.h"
#include "platform/engine/base/random.h"
#include "platform/engine/base/strings.h"
#include "platform/engine/core/clock.h"
#include "platform/engine/device/prefs.h"
#include "platform/engine/device/profile.h"
#include "platform/engine/graphics/framebuffer.h"
#include "platform/engine/graphics/screen.h"
#include "platform/engine/render/error_screen.h"
#include "platform/engine/render/profiler_overlay.h"
#include "platform/lua/error_log.h"
#include "platform/lua/file_reader.h"
#include "platform/sdk/ad_mediation.h"
#include "platform/sdk/reward_plugin.h"

namespace fs = std::filesystem;

namespace apphost {
void AddSdkInjections(lua_State* L);  // host_sdk.cpp

namespace {

fs::path XdgDir(const char* var, const char* fallback) {
  const char* xdg = std::getenv(var);
  const char* home = std::getenv("HOME");
  return xdg && *xdg ? fs::path(xdg) : fs::path(home ? home : "/tmp") / fallback;
}

std::string DefaultDataDir(const std::string& name, const std::string& platform) {
  return (XdgDir("XDG_DATA_HOME", ".local/share") / "apphost" / name / platform).string();
}

std::string DefaultPackageDir(const std::string& name) {
  return (XdgDir("XDG_CACHE_HOME", ".cache") / "apphost" / name / "packages").string();
}

// The launch profile: in development mode the project's Assets folder plays the packaged
// folder; in packaged mode the profile points at the package `apphost pack` built.
bool MakeProfile(const RunOptions& options, bool development, const fs::path& game,
                 const std::string& packages, const std::string& data, engine::LaunchProfile* out,
                 std::string* error) {
  const fs::path assets = game / "Assets";
  const std::string name = PackageName(game);
  if (options.platform == "editor") {
    *out = engine::LaunchProfile::Editor(game.string(), data);
  } else if (development) {
    if (options.platform != "linux") {
      *error = "--debug runs from the project's sources, which --platform " + options.platform +
               " cannot read; use --platform linux or editor";
      return false;
    }
    *out = engine::LaunchProfile::LinuxPlayer(assets.string(), data);
  } else if (options.platform == "linux") {
    *out =
        engine::LaunchProfile::LinuxPlayer((fs::path(packages) / (name + ".linux")).string(), data);
  } else {
    *out = engine::LaunchProfile::Android((fs::path(packages) / (name + ".apk")).string(), data);
  }
  // Development mode reads asset bundles and scenes from the sources too.
  engine::AssetDatabase::SetSourceFolder(development ? assets.string() : std::string());
  return true;
}

std::shared_ptr<engine::FileSink> OpenLogFile(const std::string& dataDir) {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  auto sink = std::make_shared<engine::FileSink>((fs::path(dataDir) / "apphost.log").string());
  if (sink->IsOpen()) engine::Log::AddSink(sink);
  return sink;
}

// The installer installs only for a new main_version, as on a device. A developer who changed
// the game expects the run to show the change, so the data folder remembers the package it was
// last run with ("apphost-package"); a package packed since then with the same main_version
// makes it forget the recorded version, so the installer installs it again over the installed
// files (saves stay). A new main_version installs by itself, and the installer says which over
// which.
void FollowPackage(const std::string& data, const std::string& digest, int mainVersion) {
  if (digest.empty()) return;
  const std::string marker = (fs::path(data) / "apphost-package").string();
  std::string seen, error;
  if (engine::ReadWholeFile(marker, &seen, &error, 64) && seen == digest) return;
  std::error_code ec;
  fs::create_directories(data, ec);
  {
    engine::Prefs prefs((fs::path(data) / "prefs.sqlite").string());
    if (prefs.IsOpen() && prefs.HasKey("main_version") &&
        prefs.GetInt("main_version", -1) == mainVersion) {
      prefs.DeleteKey("main_version");
      engine::Log::Info("apphost: the package changed since the last run; installing it again");
    }
  }
  if (!engine::WriteFileDurably(marker, digest, &error))
    engine::Log::Error("apphost: cannot write " + marker + ": " + error);
}

}  // namespace

namespace {

std::atomic<bool> g_restartRequested{false};
void RequestRestart() {
  g_restartRequested.store(true);
}
bool TakeRestartRequest() {
  return g_restartRequested.exchange(false);
}

// HostArgs.Restart(): the game starts again from its first scene at the end of this frame.
int HostRestart(lua_State*) {
  RequestRestart();
  return 0;
}

// Development runs in a window stop at a Lua error and show it over the last frame until a key
// says what next: C copies the error, Return (or Space, Escape) goes on, F5 restarts the game.
class ErrorScreen {
 public:
  enum class Choice { Continue, Restart, Closed };

  explicit ErrorScreen(bool enabled) : enabled_(enabled) {
    if (enabled_)
      observer_ = lua::ErrorLog::AddObserver([this](const std::string& message) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.empty()) pending_ = message;
        ++inFrame_;
      });
  }
  ~ErrorScreen() { lua::ErrorLog::RemoveObserver(observer_); }
  ErrorScreen(const ErrorScreen&) = delete;
  ErrorScreen& operator=(const ErrorScreen&) = delete;

  bool pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !pending_.empty();
  }

  // Shows the first error of the frame over `frame` and waits for a key.
  // `beat` keeps the watchdog content while the screen waits; false when the run must end.
  Choice Show(Window& window, const engine::Framebuffer& frame, const std::function<bool()>& beat) {
    std::string message;
    int count = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      message.swap(pending_);
      count = inFrame_;
      inFrame_ = 0;
    }
    engine::Framebuffer shown = frame;
    engine::ErrorScreenText text;
    text.title = count > 1 ? "Lua error (and " + std::to_string(count - 1) + " more in this frame)"
                           : std::string("Lua error");
    text.message = message;
    text.keys = "C copy    Return continue    F5 restart";
    engine::DrawErrorScreen(shown, text);
    window.Present(shown);
    for (;;) {
      std::optional<Choice> choice;
      const bool open = window.Pump([&](SessionEvent e) {
        if (e.type != SessionEvent::Type::Key || !e.value || choice) return;
        if (e.text == "c") {
          window.SetClipboard(message);
          engine::Log::Info("apphost: the error is on the clipboard");
        } else if (e.text == "return" || e.text == "space" || e.text == "escape") {
          choice = Choice::Continue;
        } else if (e.text == "f5") {
          choice = Choice::Restart;
        }
      });
      if (!open) return Choice::Closed;
      if (choice) return *choice;
      if (!beat()) return Choice::Continue;
      window.Present(shown);
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }

 private:
  bool enabled_;
  int observer_ = 0;
  std::mutex mutex_;
  std::string pending_;
  int inFrame_ = 0;
};

// --strict: the first Lua error asks the run to stop; at exit the run's errors are counted on
// stderr, and a run that had any fails.
class StrictErrors {
 public:
  explicit StrictErrors(bool strict) {
    lua::ErrorLog::Reset();
    enabled_.store(strict);
    stopped_.store(false);
    if (strict)
      observer_ = lua::ErrorLog::AddObserver([](const std::string&) { stopped_.store(true); });
  }
  ~StrictErrors() { lua::ErrorLog::RemoveObserver(observer_); }
  StrictErrors(const StrictErrors&) = delete;
  StrictErrors& operator=(const StrictErrors&) = delete;

  static bool Stopped() { return stopped_.load(); }
  bool stop() const { return Stopped(); }
  // The exit status of a run that would end with `code`; says how many errors there were.
  static int Verdict(int code) {
    const std::uint64_t n = lua::ErrorLog::Count();
    if (n == 0) return code;
    std::cerr << "apphost: " << n << (n == 1 ? " Lua error" : " Lua errors") << " in this run"
              << (enabled_.load() ? " (--strict: the run fails)" : "") << "\n";
    return enabled_.load() && code == 0 ? 1 : code;
  }
  int Finish(int code) const { return Verdict(code); }

 private:
  int observer_ = 0;
  static inline std::atomic<bool> enabled_{false};
  static inline std::atomic<bool> stopped_{false};
};

// Scene loads that fail. The game's first scene failing (no scene has loaded yet) fails a
// --debug run, as a scene the packer refuses fails a release one; under --strict any failure
// does. A headless run stops there; a window or --watch stays open for the fix, and the run
// fails unless a scene loads after it.
class SceneFailures {
 public:
  SceneFailures(bool development, bool strict, bool stopAtOnce)
      : development_(development), strict_(strict), stopAtOnce_(stopAtOnce) {
    loaded_ = engine::SceneManager::AddSceneLoaded([this](engine::Scene*, engine::LoadSceneMode) {
      anyLoaded_ = true;
      firstFailed_ = false;
    });
    failed_ =
        engine::SceneManager::AddSceneLoadFailed([this](std::string_view, const std::string&) {
          if (strict_) stop_ = strictFailed_ = true;
          if (development_ && !anyLoaded_) {
            firstFailed_ = true;
            stop_ = stop_ || stopAtOnce_;
          }
        });
  }
  ~SceneFailures() {
    engine::SceneManager::RemoveListener(loaded_);
    engine::SceneManager::RemoveListener(failed_);
  }
  SceneFailures(const SceneFailures&) = delete;
  SceneFailures& operator=(const SceneFailures&) = delete;

  // The game starts again from its first scene.
  void Restarted() { anyLoaded_ = false; }
  bool stop() const { return stop_; }
  int Finish(int code) const {
    if (code != 0) return code;
    if (firstFailed_) {
      std::cerr << "apphost: the game's first scene did not load (--debug: the run fails)\n";
      return 1;
    }
    if (strictFailed_) {
      std::cerr << "apphost: a scene did not load (--strict: the run fails)\n";
      return 1;
    }
    return 0;
  }

 private:
  bool development_, strict_, stopAtOnce_;
  int loaded_ = 0, failed_ = 0;
  bool anyLoaded_ = false, firstFailed_ = false, strictFailed_ = false, stop_ = false;
};

bool ParseSize(const std::string& text, int* width, int* height) {
  int w = 0, h = 0;
  char x = 0, extra = 0;
  if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') ||
      w < 1 || h < 1 || w > kMaxScreenSide || h > kMaxScreenSide)
    return false;
  *width = w;
  *height = h;
  return true;
}

// A data folder of the run's own, removed at the end.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "apphost-replay-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// --manual-clock: the same start for every run (2024-01-01 00:00:00 UTC).
constexpr std::uint64_t kManualClockSeed = 1;
constexpr double kManualClockEpoch = 1704067200;

// Writes the screen's last frame, as JPEG when the extension is ".jpg" (any case) and otherwise
// as PNG, the way a capture does; an error is logged.
void WriteFrame(const std::string& path) {
  const engine::Framebuffer& fb = engine::Screen::framebuffer();
  engine::Image image;
  image.width = fb.width();
  image.height = fb.height();
  image.channels = 3;
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
  uint8_t* out = image.pixels.data();
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const engine::Color32 c = fb.GetPixel(x, y);  // both run top-down
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
    }
  const bool jpeg = engine::ToLowerAscii(fs::path(path).extension().string()) == ".jpg";
  const std::vector<uint8_t> bytes = jpeg ? engine::EncodeJPG(image) : engine::EncodePNG(image);
  std::string error;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (!engine::WriteFileDurably(
          path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
          &error))
    engine::Log::Error("apphost: the screenshot was not written: " + error);
  else
    engine::Log::Info("apphost: screenshot written to " + path);
}

std::uint64_t FreshSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// A recorded or replayed session must not depend on the machine's timing: the installer copies
// in one frame, the ad SDK's work runs between frames on the main thread, and a web request
// started in one frame has finished by the next.
void MakeDeterministic(std::uint64_t seed) {
  AppFramework::Util::SeedRandom(seed);
  engine::Random::InitState(
      static_cast<int>(static_cast<std::uint32_t>(seed >> 32) ^ static_cast<std::uint32_t>(seed)));
  AppFramework::Main::copyBudgetSeconds = 1e9;
  sdk::AdMediation::SetFrameStepped(true);
}

void AwaitTransfers(engine::WebRequestSystem& web) {
  const auto started = std::chrono::steady_clock::now();
  while (web.runningCount() > 0 && !Watchdog::StopSignal() &&
         std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string AdUnitName(std::string_view key) {
  static const char* kinds[] = {"rewardedVideo", "native", "banner", "interstitial"};
  const size_t colon = key.find(':');
  const int kind =
      colon == std::string_view::npos ? -1 : std::atoi(std::string(key.substr(0, colon)).c_str());
  const std::string placement(colon == std::string_view::npos ? key : key.substr(colon + 1));
  return (kind >= 0 && kind < 4 ? kinds[kind] : "unknown") + std::string("/") + placement;
}

}  // namespace

int Run(const RunOptions& options) {
  // "." and "game/" name the game by its folder, as they do for `apphost pack`.
  fs::path game = fs::absolute(options.game).lexically_normal();
  if (!game.has_filename()) game = game.parent_path();
  if (!fs::is_directory(game / "Assets")) {
    std::cerr << "apphost: " << options.game << " is not a game project (no Assets folder)\n";
    return 2;
  }
  if (options.debug && options.release) {
    std::cerr << "apphost: --debug and --release exclude each other\n";
    return 2;
  }
  const bool replaying = !options.replay.empty();
  if (replaying && (options.window || !options.record.empty() || !options.device.empty() ||
                    !options.size.empty())) {
    std::cerr << "apphost: --replay runs headless from the recording alone; it excludes "
                 "--window, --record, --device and --size\n";
    return 2;
  }
  if (options.manualClock && (options.window || replaying)) {
    std::cerr << "apphost: --manual-clock runs headless on its own clock; it excludes --window "
                 "and --replay\n";
    return 2;
  }
  // --screenshot-at N:FILE, in frame order (the option's check made N a number from 1).
  std::multimap<int, std::string> shotsAt;
  for (const std::string& at : options.screenshotsAt) {
    const size_t colon = at.find(':');
    shotsAt.emplace(std::stoi(at.substr(0, colon)), fs::absolute(at.substr(colon + 1)).string());
  }
  Session session;
  std::string error;
  if (replaying && !ReadSession(options.replay, &session, &error)) {
    std::cerr << "apphost: " << error << "\n";
    return 2;
  }
  RunOptions effective = options;
  if (replaying) {
    // The recording says how the game ran.
    effective.debug = session.header.debug;
    effective.release = !session.header.debug;
    effective.splashSeconds = session.header.splash;
    effective.args.clear();
    for (const auto& [key, value] : session.header.args)
      effective.args.push_back(key + "=" + value);
    if (options.platformGiven && options.platform != session.header.platform) {
      std::cerr << "apphost: the recording was made with --platform " << session.header.platform
                << ", not " << options.platform << "\n";
      return 2;
    }
    if (!session.header.platform.empty()) effective.platform = session.header.platform;
  }
  // A game tells a person's window from a headless run by HostArgs.window; a recording keeps
  // it among its arguments, so the replay sees the game the person played.
  if (options.window &&
      std::none_of(effective.args.begin(), effective.args.end(),
                   [](const std::string& kv) { return kv.rfind("window=", 0) == 0; }))
    effective.args.push_back("window=1");
  int width = 0, height = 0;
  if (!options.size.empty() && !ParseSize(options.size, &width, &height)) {
    std::cerr << "apphost: --size must be WIDTHxHEIGHT in pixels, got " << options.size << "\n";
    return 2;
  }
  engine::SetMaxTextureSize(options.maxTextureSize);

  const bool development =
      effective.debug || (effective.platform == "editor" && !effective.release);
  engine::Log::SetDevelopmentWarnings(development);
  const std::string name = PackageName(game);
  // A replay starts from an empty data folder of its own unless told otherwise, so two replays
  // of one recording start alike.
  std::unique_ptr<ScratchFolder> replayData;
  if (replaying && options.dataDir.empty()) {
    replayData = std::make_unique<ScratchFolder>();
    if (replayData->path.empty()) {
      std::cerr << "apphost: cannot make a data folder for the replay\n";
      return 1;
    }
  }
  const std::string data = replayData                ? replayData->path
                           : options.dataDir.empty() ? DefaultDataDir(name, effective.platform)
                                                     : fs::absolute(options.dataDir).string();
  const std::string packages = options.packageDir.empty()
                                   ? DefaultPackageDir(name)
                                   : fs::absolute(options.packageDir).string();
  engine::LaunchProfile profile;
  nlohmann::json device;
  if (!MakeProfile(effective, development, game, packages, data, &profile, &error) ||
      (!options.device.empty() && !LoadDeviceProfile(options.device, profile, &error))) {
    std::cerr << "apphost: " << error << "\n";
    return 2;
  }
  if (!options.device.empty() && !options.record.empty()) {
    std::string text;
    if (engine::ReadWholeFile(options.device, &text, &error, kDeviceProfileMaxBytes))
      device = nlohmann::json::parse(text, nullptr, false);
  }
  if (replaying) {
    if (!session.header.device.is_null() &&
        !ApplyDeviceProfile(session.header.device, profile, &error)) {
      std::cerr << "apphost: " << options.replay << ": the recorded device profile: " << error
                << "\n";
      return 2;
    }
    profile.screenWidth = session.header.width;
    profile.screenHeight = session.header.height;
  } else if (width > 0) {
    profile.screenWidth = width;
    profile.screenHeight = height;
  }

  std::unique_ptr<Window> window;
  if (options.window) {
    window = Window::Open("apphost: " + name, profile.screenWidth, profile.screenHeight, &error);
    if (!window) {
      std::cerr << "apphost: " << error << "\n";
      return 1;
    }
  }

  // The log file from here on: packing and installing are part of the run's story.
  auto logFile = OpenLogFile(data);
  std::string packageDigest;
  if (!development && !PackageIsCurrent(game, packages, &packageDigest)) {
    PackResult packed = PackGame(game, packages, &error);
    if (!packed.ok) {
      std::cerr << "apphost: packing " << options.game << " failed: " << error << "\n";
      return 1;
    }
    engine::Log::Info("apphost: packed " + name + " into " + packages);
    packageDigest = packed.digest;
  }
  if (!development && !replayData) {
    std::string ignored;
    const std::optional<PackSettings> settings = ReadPackSettings(game, &ignored);
    FollowPackage(data, packageDigest, settings ? settings->mainVersion : -1);
  }

  SessionRecorder recorder;
  const bool deterministic = replaying || !options.record.empty() || options.manualClock;
  double epoch = 0;
  if (!options.record.empty()) {
    SessionHeader header;
    header.game = name;
    header.platform = effective.platform;
    header.width = profile.screenWidth;
    header.height = profile.screenHeight;
    header.seed = options.manualClock ? kManualClockSeed : FreshSeed();
    header.epoch = epoch = options.manualClock ? kManualClockEpoch : engine::WallClock::Now();
    header.device = device;
    header.debug = development;
    header.splash = options.splashSeconds;
    for (const std::string& kv : effective.args) {
      const size_t eq = kv.find('=');
      header.args[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    if (!recorder.Open(fs::absolute(options.record).string(), header, &error)) {
      std::cerr << "apphost: " << error << "\n";
      return 2;
    }
    MakeDeterministic(header.seed);
  } else if (replaying) {
    epoch = session.header.epoch;
    MakeDeterministic(session.header.seed);
  } else if (options.manualClock) {
    epoch = kManualClockEpoch;
    MakeDeterministic(kManualClockSeed);
  }
  if (deterministic) engine::WallClock::Pin(epoch);

  FrameProfiler profiler;
  if (!profiler.Open(options.profile, &error)) {
    std::cerr << "apphost: " << error << "\n";
    return 2;
  }

  // --seconds bounds the whole run, the installation included.
  Watchdog watchdog(options.seconds);
  watchdog.SetLuaTimeout(options.luaTimeout >= 0 ? options.luaTimeout : development ? 5.0 : 0.0);
  StrictErrors strict(options.strict);
  SceneFailures sceneFailures(development, options.strict, !window && !options.watch);

  std::map<std::string, std::string> args;
  for (const std::string& kv : effective.args) {
    const size_t eq = kv.find('=');
    args[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  AppFramework::LuaManager::SetLaunchArguments(std::move(args));
  AppFramework::LuaManager::SetHostArgsExtension([](lua_State* L) {
    AddHostInput(L);
    lua_pushcfunction(L, HostRestart);
    lua_setfield(L, -2, "Restart");
  });

  AppFramework::Main::splashSeconds = static_cast<float>(effective.splashSeconds);
  // --watch reloads textures, fonts and data files into the assets made from them.
  engine::AssetFiles::SetTracking(options.watch && development);
  auto host = std::make_unique<AppFramework::HostRuntime>(profile);
  AppFramework::FirstSceneOptions scene;
  scene.debugMode = development;
  scene.installer = true;
  host->Start(scene, &error);

  auto clock = std::make_unique<engine::Clock>(host->engine(), options.fps);
  // F5, the error screen's restart and HostArgs.Restart(): the game starts again from its first
  // scene, in this process, with a new engine and Lua state (saved data stays).
  auto restart = [&] {
    engine::Log::Info("apphost: restarting the game");
    clock.reset();
    host->Shutdown();
    host.reset();
    lua::State::ForgetGameState();
    host = std::make_unique<AppFramework::HostRuntime>(profile);
    sceneFailures.Restarted();
    host->Start(scene, &error);
    clock = std::make_unique<engine::Clock>(host->engine(), options.fps);
  };
  ErrorScreen errorScreen(window.get() != nullptr && development);
  std::unique_ptr<LiveReload> reload;
  if (options.watch) {
    if (!development) {
      std::cerr << "apphost: --watch reloads the project's sources: use it with --debug\n";
      return 2;
    }
    reload = std::make_unique<LiveReload>();
    if (!reload->Open((game / "Assets").string(), &error)) {
      std::cerr << "apphost: " << error << "\n";
      return 1;
    }
  }
  ProgressBar bar;
  bar.SetSummarySink(
      [&](const std::string& line) { logFile->Write(engine::LogLevel::Info, line); });
  double elapsed = 0;
  std::uint64_t frame = 0;  // frames ticked
  size_t nextEvent = 0;     // the replay's next recorded event
  bool diverged = false;
  std::uint64_t divergedAt = 0;  // the frame where the replay left the recording
  bool windowOpen = true;
  // The SDKs' notes (ad work, plugin messages): what the recording has, and how far the replay
  // has matched them.
  auto noteOf = [](const SessionEvent& e) {
    return std::to_string(e.frame) + (e.type == SessionEvent::Type::Ad ? " ad " : " plugin ") +
           (e.type == SessionEvent::Type::Ad ? e.detail : e.text + "(" + e.detail + ")");
  };
  std::vector<std::string> recordedNotes;
  size_t matchedNotes = 0;
  for (const SessionEvent& e : session.events)
    if (e.type == SessionEvent::Type::Ad || e.type == SessionEvent::Type::Plugin)
      recordedNotes.push_back(noteOf(e));
  auto note = [&](const SessionEvent& e) {
    recorder.Event(e);
    if (!replaying || diverged || e.frame > session.deltas.size()) return;
    const std::string seen = noteOf(e);
    if (matchedNotes >= recordedNotes.size() || recordedNotes[matchedNotes] != seen) {
      diverged = true;
      divergedAt = e.frame;
      engine::Log::Warning(
          "apphost: the replay left the recording at frame " + std::to_string(e.frame) +
          ": it has " + seen + ", the recording " +
          (matchedNotes < recordedNotes.size() ? recordedNotes[matchedNotes] : "nothing more"));
    }
    ++matchedNotes;
  };
  if (deterministic)
    sdk::RewardPlugin::SetDeliveryObserver([&](const sdk::PluginMessage& m) {
      SessionEvent e;
      e.type = SessionEvent::Type::Plugin;
      e.frame = frame + 1;  // delivered inside the frame being ticked
      e.text = m.method;
      e.detail = m.arg;
      note(e);
    });

  // The on-screen profiler of --window, toggled with F3 (--profile-overlay shows it at start).
  engine::ProfilerOverlay overlay;
  overlay.SetVisible(options.profileOverlay && window);

  // One frame: the device's events, the SDK's work, then the tick. False when there is no
  // frame to run (the window closed, the recording ended).
  auto runFrame = [&](bool beyondRecording) -> bool {
    const std::uint64_t n = frame + 1;
    if (window) {
      windowOpen = window->Pump([&](SessionEvent e) {
        if (e.type == SessionEvent::Type::Key && e.text == "f3") {
          if (e.value) overlay.Toggle();  // the on-screen profiler is the player's, not the game's
          return;
        }
        if (e.type == SessionEvent::Type::Key && e.text == "f5" && development && !replaying) {
          if (e.value) RequestRestart();
          return;
        }
        e.frame = n;
        recorder.Event(e);
        ApplyEvent(e);
      });
      if (!windowOpen) return false;
    }
    double dt = 0;
    if (replaying) {
      if (n > session.deltas.size() && !beyondRecording) return false;
      for (; nextEvent < session.events.size() && session.events[nextEvent].frame <= n; ++nextEvent)
        ApplyEvent(session.events[nextEvent]);
      dt = n <= session.deltas.size() ? session.deltas[n - 1]
           : session.deltas.empty()   ? 1.0 / 60
                                      : session.deltas.back();
    }
    if (deterministic) {
      sdk::AdMediation::RunPosted([&](std::string_view key) {
        SessionEvent e;
        e.type = SessionEvent::Type::Ad;
        e.frame = n;
        e.detail = AdUnitName(key);
        note(e);
      });
      AwaitTransfers(host->web());
    }
    if (reload && AppFramework::LuaManager::Instanse() &&
        AppFramework::LuaManager::Instanse()->state())
      reload->Apply(AppFramework::LuaManager::Instanse()->state()->L());
    if (options.manualClock)
      dt = 1.0 / (options.fps > 0 ? options.fps : 60);
    else if (!replaying)
      dt = clock->Measure();
    elapsed += dt;
    if (deterministic) engine::WallClock::Pin(epoch + elapsed);
    profiler.BeforeFrame(n);
    // A restart makes a new host: the overlay is attached to whichever runs this frame.
    host->renderPass().SetOverlay(window ? &overlay : nullptr);
    host->engine().SetPhaseTiming(overlay.visible());
    const auto tickStart = std::chrono::steady_clock::now();
    host->Tick(dt);
    if (profiler.IsActive() || overlay.visible()) {
      const FrameSample sample = SampleFrame(
          *host,
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tickStart)
              .count());
      profiler.AfterFrame(n, sample);
      if (overlay.visible())
        overlay.Record(sample.frameMs, host->engine().lastFrameTimings(), sample.luaKB,
                       static_cast<size_t>(sample.objects));
    }
    // After the tick: the plugin's messages of this frame are delivered inside it.
    recorder.Frame(n, dt);
    frame = n;
    if (window && errorScreen.pending()) {
      // A saved fix (or any file the game uses) goes on with the game, which applies it.
      const auto beat = [&] {
        watchdog.Beat();
        return !watchdog.stopRequested() && !watchdog.deadlinePassed() &&
               !(reload && reload->Poll());
      };
      switch (errorScreen.Show(*window, engine::Screen::framebuffer(), beat)) {
        case ErrorScreen::Choice::Closed:
          windowOpen = false;
          return false;
        case ErrorScreen::Choice::Restart:
          RequestRestart();
          break;
        case ErrorScreen::Choice::Continue:
          break;
      }
    } else if (window) {
      window->Present(engine::Screen::framebuffer());
    }
    if (TakeRestartRequest()) restart();
    return true;
  };

  int gameFrames = 0;  // frames since the installer handed over
  while (!watchdog.stopRequested() && !engine::Application::IsQuitRequested()) {
    if (strict.stop() || sceneFailures.stop()) break;
    if (options.frames > 0 && gameFrames >= options.frames) break;
    if (options.seconds > 0 && elapsed >= options.seconds) break;
    if (!runFrame(false)) break;
    watchdog.Beat();
    const AppFramework::InstallProgress progress = AppFramework::Main::Progress();
    bar.Update(progress);
    if (progress.stage == AppFramework::InstallProgress::Stage::Activated) {
      ++gameFrames;
      // The frame just drawn, as the window shows it.
      for (auto [at, end] = shotsAt.equal_range(gameFrames); at != end; ++at)
        WriteFrame(at->second);
      shotsAt.erase(gameFrames);
    }
  }
  for (const auto& [at, path] : shotsAt)
    engine::Log::Error("apphost: the screenshot at frame " + std::to_string(at) +
                       " was not written, the run ended at frame " + std::to_string(gameFrames) +
                       ": " + path);
  watchdog.Finish();
  const AppFramework::InstallProgress installed = AppFramework::Main::Progress();
  if (replaying && !diverged && matchedNotes < recordedNotes.size() &&
      frame >= session.deltas.size()) {
    diverged = true;
    divergedAt = std::stoull(recordedNotes[matchedNotes]);  // the note starts with its frame
    engine::Log::Warning("apphost: the replay left the recording: it never came to frame " +
                         recordedNotes[matchedNotes]);
  }
  // A game that quits sooner than it did when recorded took another path.
  if (replaying && !diverged && engine::Application::IsQuitRequested() &&
      frame < session.deltas.size()) {
    diverged = true;
    divergedAt = frame;
    engine::Log::Warning(
        "apphost: the replay left the recording at frame " + std::to_string(frame) +
        ": the game quit, the recording goes on to frame " + std::to_string(session.deltas.size()));
  }

  bool screenshotMissing = false;
  if (!options.screenshot.empty() && !strict.stop() && !sceneFailures.stop()) {
    const std::string path = fs::absolute(options.screenshot).string();
    std::error_code ec;
    if (AppFramework::GameManager::Instanse() && (windowOpen || !window)) {
      AppFramework::GameManager::Instanse()->CaptureScreen(path, {});
      // The capture waits for the end of a frame, then one more frame before it writes.
      for (int i = 0; i < 3 && !fs::is_regular_file(path, ec) && (windowOpen || !window); ++i)
        if (!runFrame(true)) break;
    }
    // A closed window runs no more frames: the picture is the last frame it showed.
    if (window && !windowOpen && !fs::is_regular_file(path, ec)) WriteFrame(path);
    if (!fs::is_regular_file(path, ec)) {
      engine::Log::Error("apphost: the screenshot was not written: " + path);
      screenshotMissing = true;
    }
  }

  host->Shutdown();
  window.reset();
  const bool profileWritten = profiler.Finish(std::cerr);
  if (!recorder.Close(&error)) std::cerr << "apphost: " << error << "\n";
  if (deterministic) {
    sdk::RewardPlugin::SetDeliveryObserver({});
    engine::WallClock::Unpin();
    sdk::AdMediation::SetFrameStepped(false);
    sdk::AdMediation::RunPosted();
  }
  engine::Log::RemoveSink(logFile);
  int code = engine::Application::IsQuitRequested() ? engine::Application::QuitExitCode() : 0;
  if (const int sig = Watchdog::StopSignal()) {
    using Stage = AppFramework::InstallProgress::Stage;
    std::cerr << "apphost: interrupted by " << (sig == SIGINT ? "SIGINT" : "SIGTERM")
              << (installed.stage == Stage::Installing
                      ? " during the installation; the next start installs again"
                  : installed.stage == Stage::Starting ? " during start-up"
                                                       : "")
              << "\n";
    return 128 + sig;
  }
  if (diverged) {
    // What was played back is not what was recorded: a CI run of it must not pass.
    std::cerr << "apphost: the replay diverged from the recording at frame " << divergedAt << "\n";
    if (code == 0) code = 1;
  }
  if (!installed.failure.empty()) {
    // The game had its chance to run on what was installed; the run still failed.
    std::cerr << "apphost: the installation failed: " << installed.failure << "\n";
    if (code == 0) code = 1;
  }
  if (!profileWritten && code == 0) code = 1;
  if ((!shotsAt.empty() || screenshotMissing) && code == 0) code = 1;  // asked for, not taken
  return sceneFailures.Finish(strict.Finish(code));
}

void AddHostText(lua_State* L);  // host_text.cpp

namespace {

LiveReload* g_luaReload = nullptr;  // apphost lua --watch

// The profiler of `apphost lua`: frames are the script's Host.Step frames, and an exit from the
// script ends the trace before the process goes.
FrameProfiler* gLuaProfiler = nullptr;

void TickProfiled(AppFramework::HostRuntime& host, double dt) {
  if (!gLuaProfiler || !gLuaProfiler->IsActive()) return host.Tick(dt);
  const uint64_t frame = host.engine().frameCount() + 1;
  gLuaProfiler->BeforeFrame(frame);
  const auto start = std::chrono::steady_clock::now();
  host.Tick(dt);
  gLuaProfiler->AfterFrame(frame, SampleFrame(host, std::chrono::duration<double, std::milli>(
                                                        std::chrono::steady_clock::now() - start)
                                                        .count()));
}

// Ends the trace of `apphost lua` before a quick exit; false when it could not be written.
bool FinishLuaProfile() {
  return !gLuaProfiler || gLuaProfiler->Finish(std::cerr);
}

// The host the `Host` functions drive: a full userdata holding the pointer, shared by them as
// an upvalue, so a restart can point them at the new host.
AppFramework::HostRuntime* SlotHost(lua_State* L) {
  return *static_cast<AppFramework::HostRuntime**>(lua_touserdata(L, lua_upvalueindex(1)));
}

// apphost lua: restarts the game in the script's state (set while RunLua runs).
std::function<bool(std::string*)> g_luaRestart;

// Restarts the game; false with the error message pushed, once the reason's string is gone, so
// the caller raises it with nothing left to destroy.
bool RestartOrPushError(lua_State* L) {
  bool ok;
  {
    std::string why;
    ok = g_luaRestart(&why);
    if (!ok) {
      luaL_where(L, 1);
      lua_pushfstring(L, "restarting the game failed: %s", why.c_str());
      lua_concat(L, 2);
    }
  }
  return ok;
}

// Host.Step(dt[, n]): n frames of dt seconds.
int HostStep(lua_State* L) {
  const double dt = luaL_checknumber(L, 1);
  const lua_Integer n = luaL_optinteger(L, 2, 1);
  if (dt < 0) return luaL_argerror(L, 1, "the frame time must not be negative");
  if (n < 0) return luaL_argerror(L, 2, "the frame count must not be negative");
  if (SlotHost(L)->engine().inTick()) return luaL_error(L, "Host.Step cannot run inside a frame");
  for (lua_Integer i = 0; i < n; ++i) {
    if (Watchdog::StopSignal()) return luaL_error(L, "interrupted");
    if (g_luaReload) g_luaReload->Apply(L);
    TickProfiled(*SlotHost(L), dt);
    if (Watchdog* w = Watchdog::Current()) w->Beat();
    if (StrictErrors::Stopped()) {
      // The error is printed; the script's own code after this step must not run on.
      std::cerr << "apphost: stopped at the first Lua error (--strict)\n";
      FinishLuaProfile();
      const int code = StrictErrors::Verdict(1);
      std::fflush(stdout);
      std::fflush(stderr);
      std::quick_exit(code);
    }
    // HostArgs.Restart() from the game: at the end of its frame, as under apphost run.
    if (TakeRestartRequest() && g_luaRestart && !RestartOrPushError(L)) return lua_error(L);
  }
  return 0;
}

// Host.Restart(): the game starts again from its first scene now, between two steps.
int HostRestartNow(lua_State* L) {
  if (SlotHost(L)->engine().inTick())
    return luaL_error(L,
                      "Host.Restart cannot run inside a frame (HostArgs.Restart() restarts at "
                      "the end of it)");
  if (!g_luaRestart) return luaL_error(L, "Host.Restart: this host cannot restart its game");
  return RestartOrPushError(L) ? 0 : lua_error(L);
}

// Host.LuaErrors(): the run's Lua errors so far, each message with its traceback, in order;
// `count` is their number (the first hundred are kept).
int HostLuaErrors(lua_State* L) {
  const std::vector<std::string> messages = lua::ErrorLog::Messages();
  lua_createtable(L, static_cast<int>(messages.size()), 1);
  int i = 0;
  for (const std::string& m : messages) {
    lua_pushlstring(L, m.data(), m.size());
    lua_rawseti(L, -2, ++i);
  }
  lua_pushnumber(L, static_cast<lua_Number>(lua::ErrorLog::Count()));
  lua_setfield(L, -2, "count");
  return 1;
}

int HostFrameCount(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(SlotHost(L)->engine().frameCount()));
  return 1;
}

// Host.TakeLog(): every engine log line since the last call, as {level = "info" | "warning" |
// "error", text = ...}, then forgets them.
int HostTakeLog(lua_State* L) {
  auto* capture = static_cast<engine::CaptureSink*>(lua_touserdata(L, lua_upvalueindex(1)));
  const std::vector<engine::LogEntry> entries = capture->Entries();
  capture->Clear();
  lua_createtable(L, static_cast<int>(entries.size()), 0);
  int i = 0;
  for (const engine::LogEntry& e : entries) {
    lua_createtable(L, 0, 2);
    lua_pushstring(L, e.level == engine::LogLevel::Info      ? "info"
                      : e.level == engine::LogLevel::Warning ? "warning"
                                                             : "error");
    lua_setfield(L, -2, "level");
    lua_pushlstring(L, e.message.data(), e.message.size());
    lua_setfield(L, -2, "text");
    lua_rawseti(L, -2, ++i);
  }
  return 1;
}

// os.exit(code): the script's verdict. Ends the process at once, as Lua's own does, but
// without the exit-time handlers that would run while the Lua state is still in use.
int HostExit(lua_State* L) {
  int code = 0;
  if (lua_isboolean(L, 1))
    code = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  else
    code = static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
  code = StrictErrors::Verdict(code);
  if (!FinishLuaProfile() && code == 0) code = EXIT_FAILURE;
  std::fflush(stdout);
  std::fflush(stderr);
  std::quick_exit(code);
}

}  // namespace

namespace {

// The project a test file belongs to: the nearest folder at or above it that holds Assets/, as
// git finds .git; the file's own folder when none does.
fs::path FindProject(const fs::path& folder) {
  std::error_code ec;
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    if (fs::is_directory(p / "Assets", ec)) return p;
    if (p == p.parent_path()) break;
  }
  return folder;
}

}  // namespace

namespace {
char kHostSlotKey;
}  // namespace

void SetHostTableHost(lua_State* L, AppFramework::HostRuntime* host) {
  lua_pushlightuserdata(L, &kHostSlotKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (auto* slot = static_cast<AppFramework::HostRuntime**>(lua_touserdata(L, -1))) *slot = host;
  lua_pop(L, 1);
}

void PushHostTable(lua_State* L, AppFramework::HostRuntime* host, engine::CaptureSink* capture) {
  lua_newtable(L);
  auto* slot = static_cast<AppFramework::HostRuntime**>(lua_newuserdata(L, sizeof host));
  *slot = host;
  lua_pushlightuserdata(L, &kHostSlotKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  const int slotIndex = lua_gettop(L);
  for (const auto& [name, fn] : {std::pair<const char*, lua_CFunction>{"Step", HostStep},
                                 {"FrameCount", HostFrameCount},
                                 {"Restart", HostRestartNow}}) {
    lua_pushvalue(L, slotIndex);
    lua_pushcclosure(L, fn, 1);
    lua_setfield(L, -3, name);
  }
  lua_pop(L, 1);
  lua_pushlightuserdata(L, capture);
  lua_pushcclosure(L, HostTakeLog, 1);
  lua_setfield(L, -2, "TakeLog");
  lua_pushcfunction(L, HostLuaErrors);
  lua_setfield(L, -2, "LuaErrors");
  AddHostText(L);
  AddHostInput(L);
  AddSdkInjections(L);
}

int RunLua(const LuaOptions& options) {
  const fs::path file = fs::weakly_canonical(fs::absolute(options.file));
  const fs::path folder = file.parent_path();
  const fs::path project =
      options.game.empty() ? FindProject(folder) : fs::weakly_canonical(fs::absolute(options.game));
  const std::string data = options.dataDir.empty()
                               ? (fs::temp_directory_path() / "apphost-lua").string()
                               : fs::absolute(options.dataDir).string();
  // Inside a game project the script sees the game as `apphost run` shows it: the editor and
  // linux profiles read the project's sources (as --debug does); android runs the package,
  // packed into the data folder's "packages" and installed by the installer, as on a phone.
  const bool isProject = fs::is_directory(project / "Assets");
  const bool packaged = options.platform == "android";
  engine::LaunchProfile profile;
  if (packaged) {
    if (!isProject) {
      std::cerr << "apphost: --platform android runs a game's package, and " << options.file
                << " is in no game project (a folder holding Assets/; or give --game)\n";
      return 2;
    }
    const fs::path packages = fs::path(data) / "packages";
    std::string error;
    if (!PackageIsCurrent(project, packages, nullptr)) {
      PackResult packed = PackGame(project, packages, &error);
      if (!packed.ok) {
        std::cerr << "apphost: packing " << project.string() << " failed: " << error << "\n";
        return 1;
      }
    }
    profile =
        engine::LaunchProfile::Android((packages / (PackageName(project) + ".apk")).string(), data);
  } else if (options.platform == "linux") {
    profile = engine::LaunchProfile::LinuxPlayer(
        (isProject ? project / "Assets" : project).string(), data);
  } else {
    profile = engine::LaunchProfile::Editor(project.string(), data);
  }
  // Scenes and asset bundles come from the project's sources, as under run --debug; android
  // reads the installed package.
  engine::AssetDatabase::SetSourceFolder(isProject && !packaged ? (project / "Assets").string()
                                                                : std::string());
  engine::Log::SetDevelopmentWarnings(true);

  std::string source, error;
  if (!engine::ReadWholeFile(file.string(), &source, &error)) {
    std::cerr << "apphost: cannot read " << options.file << ": " << error << "\n";
    return 2;
  }
  if (!options.device.empty() && !LoadDeviceProfile(options.device, profile, &error)) {
    std::cerr << "apphost: " << error << "\n";
    return 2;
  }
  FrameProfiler profiler;
  if (!profiler.Open(options.profile, &error)) {
    std::cerr << "apphost: " << error << "\n";
    return 2;
  }
  gLuaProfiler = &profiler;
  struct Forget {
    ~Forget() { gLuaProfiler = nullptr; }
  } forget;

  auto logFile = OpenLogFile(data);
  Watchdog watchdog;
  watchdog.SetLuaTimeout(options.luaTimeout);
  auto capture = std::make_shared<engine::CaptureSink>();
  engine::Log::AddSink(capture);

  StrictErrors strict(options.strict);
  AppFramework::LuaManager::SetHostArgsExtension([](lua_State* L) {
    AddHostInput(L);
    lua_pushcfunction(L, HostRestart);
    lua_setfield(L, -2, "Restart");
  });
  engine::AssetFiles::SetTracking(options.watch);
  auto host = std::make_unique<AppFramework::HostRuntime>(profile);
  AppFramework::FirstSceneOptions scene;
  scene.debugMode = !packaged;
  if (packaged) {
    // The installer installs the package as on a first start, then hands over without "Main".
    AppFramework::Main::splashSeconds = 0;
    AppFramework::Main::startsGame = false;
    AppFramework::Main::copyBudgetSeconds = 1e9;
    host->Start(scene, &error);
    using Stage = AppFramework::InstallProgress::Stage;
    for (int frames = 0; frames < 100000 && !Watchdog::StopSignal(); ++frames) {
      const Stage stage = AppFramework::Main::Progress().stage;
      if (stage == Stage::Activated || stage == Stage::Failed) break;
      AwaitTransfers(host->web());
      host->Tick(1.0 / 60);
    }
    const AppFramework::InstallProgress installed = AppFramework::Main::Progress();
    if (installed.stage != AppFramework::InstallProgress::Stage::Activated ||
        !AppFramework::LuaManager::Instanse()) {
      std::cerr << "apphost: installing " << project.string() << " failed"
                << (installed.failure.empty() ? "" : ": " + installed.failure) << "\n";
      return 1;
    }
  } else if (!host->StartWithoutMain(scene, &error)) {
    std::cerr << "apphost: start-up failed: " << error << "\n";
    return 1;
  }
  // After the host's start: the managers, the search paths, the first scene's start step (it runs
  // before the script, as it runs before "Main" on a device).
  auto begin = [&] {
    host->engine().RunPendingStarts();
    AppFramework::LuaManager::Instanse()->InitStart();
    // The game's Lua folder comes first (InitStart), then the file's own folder for its helpers.
    lua::FileReader::Instance().SetDevelopmentMode(true);
    AppFramework::LuaManager::Instanse()->state()->AddSearchPath(folder.string());
    lua::FileReader::Instance().SetSourceName(project.string(), "");
  };
  begin();
  lua::State* state = AppFramework::LuaManager::Instanse()->state();

  lua_State* L = state->L();
  LiveReload reload;
  if (options.watch) {
    if (!reload.Open((project / "Assets").string(), &error)) {
      std::cerr << "apphost: " << error << "\n";
      return 1;
    }
    g_luaReload = &reload;
  }
  PushHostTable(L, host.get(), capture.get());
  lua_setglobal(L, "Host");
  lua_getglobal(L, "os");
  lua_pushcfunction(L, HostExit);
  lua_setfield(L, -2, "exit");
  lua_pop(L, 1);
  // What the game finds when it starts: a restart puts the globals back to this.
  SnapshotGlobals(L);
  auto runMain = [&] {
    if (!state->DoFile("Main")) return false;
    host->engine().RunPendingStarts();
    return true;
  };

  // Host.Restart() (and HostArgs.Restart() at the end of a step): the game is torn down around
  // the script's Lua state, which lives on with the script's locals: a new engine and host, the
  // globals and modules as they were before the game ran, the frame loop's events empty, then
  // "Main" again when the script was started with --main.
  g_luaRestart = [&](std::string* why) {
    engine::Log::Info("apphost: restarting the game");
    AppFramework::LuaManager* manager = AppFramework::LuaManager::Instanse();
    if (!manager || manager->state() != state) {
      *why = "the game's Lua state is not the script's";
      return false;
    }
    std::unique_ptr<lua::State> kept = manager->TakeState();
    AppFramework::LuaAction::SetModuleTables({});
    AppFramework::LuaConditional::SetModuleTables({});
    // The old game's destruction steps must not run its Lua code; what it held is released.
    kept->Suspend(true);
    host->Shutdown();
    host.reset();
    kept->Suspend(false);
    RestoreGlobals(L);
    kept->RestartGameScripts();
    kept->LuaGC(LUA_GCCOLLECT, 0);
    AppFramework::LuaManager::AdoptState(std::move(kept));
    host = std::make_unique<AppFramework::HostRuntime>(profile);
    SetHostTableHost(L, host.get());
    if (!host->StartWithoutMain(scene, why)) return false;
    begin();
    if (options.runMain && !runMain()) {
      *why = "the entry script \"Main\" failed (see the log above)";
      return false;
    }
    return true;
  };
  struct ForgetRestart {
    ~ForgetRestart() { g_luaRestart = nullptr; }
  } forgetRestart;

  bool ok = !options.runMain || runMain();
  // The file given, by its path: its name is no module name.
  if (ok)
    ok = state->DoString(source, "@" + lua::FileReader::Instance().SourceName(file.string()))
             .has_value();
  watchdog.Finish();
  g_luaReload = nullptr;
  g_luaRestart = nullptr;
  host->Shutdown();
  const bool profileWritten = profiler.Finish(std::cerr);
  engine::Log::RemoveSink(capture);
  engine::Log::RemoveSink(logFile);
  if (const int sig = Watchdog::StopSignal()) {
    std::cerr << "apphost: interrupted by " << (sig == SIGINT ? "SIGINT" : "SIGTERM") << "\n";
    return 128 + sig;
  }
  if (!ok || !profileWritten) return strict.Finish(1);
  return strict.Finish(engine::Application::IsQuitRequested() ? engine::Application::QuitExitCode()
                                                              : 0);
}

int Schema(const SchemaOptions& options) {
  std::string text;
  if (options.kind == "profile")
    text = options.markdown ? DeviceProfileKeyTables() : DeviceProfileSchema().dump(2) + "\n";
  if (options.kind == "scene")
    text = options.markdown ? SceneDataFieldTable() : SceneDataSchema().dump(2) + "\n";
  if (options.output.empty()) {
    std::cout << text;
    return std::cout.good() ? 0 : 1;
  }
  std::string error;
  if (!engine::WriteFileDurably(fs::absolute(options.output).string(), text, &error)) {
    std::cerr << "apphost: " << error << "\n";
    return 1;
  }
  return 0;
}

}  // namespace apphost

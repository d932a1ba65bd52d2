#include "app/commands.h"
#include "app/host_input.h"

#include "app/pack/pack.h"
#include "app/progress_bar.h"
#include "app/watchdog.h"
#include "host/boot/main.h"

#include <lua.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "host/boot/game_manager.h"
#include "host/boot/host_runtime.h"
#include "host/luahost/lua_manager.h"
#include "platform/engine/assets/asset_types.h"
#include "platform/engine/clock.h"
#include "platform/engine/file_io.h"
#include "platform/engine/log.h"
#include "platform/engine/profile.h"

namespace fs = std::filesystem;

namespace apphost {
void AddSdkInjections(lua_State* L);  // host_sdk.cpp
bool LoadDeviceProfile(const std::string& path, engine::LaunchProfile& profile, std::string* error);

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
                 const std::string& packages, const std::string& data,
                 engine::LaunchProfile* out, std::string* error) {
  const fs::path assets = game / "Assets";
  const std::string name = game.filename().string();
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
    *out = engine::LaunchProfile::LinuxPlayer((fs::path(packages) / (name + ".linux")).string(), data);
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

}  // namespace

int Run(const RunOptions& options) {
  const fs::path game = fs::absolute(options.game).lexically_normal();
  if (!fs::is_directory(game / "Assets")) {
    std::cerr << "apphost: " << options.game << " is not a game project (no Assets folder)\n";
    return 2;
  }
  if (options.debug && options.release) {
    std::cerr << "apphost: --debug and --release exclude each other\n";
    return 2;
  }
  const bool development = options.debug || (options.platform == "editor" && !options.release);
  const std::string name = game.filename().string();
  const std::string data = options.dataDir.empty() ? DefaultDataDir(name, options.platform)
                                                   : fs::absolute(options.dataDir).string();
  const std::string packages = options.packageDir.empty()
                                   ? DefaultPackageDir(name)
                                   : fs::absolute(options.packageDir).string();
  engine::LaunchProfile profile;
  std::string error;
  if (!MakeProfile(options, development, game, packages, data, &profile, &error) ||
      (!options.device.empty() && !LoadDeviceProfile(options.device, profile, &error))) {
    std::cerr << "apphost: " << error << "\n";
    return 2;
  }
  if (!development && !PackageIsCurrent(game, packages)) {
    PackResult packed = PackGame(game, packages, &error);
    if (!packed.ok) {
      std::cerr << "apphost: packing " << options.game << " failed: " << error << "\n";
      return 1;
    }
    std::cerr << "apphost: packed " << name << " into " << packages << "\n";
  }
  auto logFile = OpenLogFile(data);
  // --seconds bounds the whole run, the installation included.
  Watchdog watchdog(options.seconds);

  std::map<std::string, std::string> args;
  for (const std::string& kv : options.args) {
    const size_t eq = kv.find('=');
    args[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  AppFramework::LuaManager::SetLaunchArguments(std::move(args));
  AppFramework::LuaManager::SetHostArgsExtension(AddHostInput);

  AppFramework::Main::splashSeconds = static_cast<float>(options.splashSeconds);
  AppFramework::HostRuntime host(profile);
  AppFramework::FirstSceneOptions scene;
  scene.debugMode = development;
  scene.installer = true;
  host.Start(scene, &error);

  engine::Clock clock(host.engine(), options.fps);
  ProgressBar bar;
  double elapsed = 0;
  int gameFrames = 0;  // frames since the installer handed over
  while (!watchdog.stopRequested() && !engine::Application::IsQuitRequested()) {
    if (options.frames > 0 && gameFrames >= options.frames) break;
    if (options.seconds > 0 && elapsed >= options.seconds) break;
    elapsed += clock.Tick();
    watchdog.Beat();
    const AppFramework::InstallProgress progress = AppFramework::Main::Progress();
    bar.Update(progress);
    if (progress.stage == AppFramework::InstallProgress::Stage::Activated) ++gameFrames;
  }
  watchdog.Finish();
  const AppFramework::InstallProgress installed = AppFramework::Main::Progress();

  if (!options.screenshot.empty() && AppFramework::GameManager::Instanse()) {
    const std::string path = fs::absolute(options.screenshot).string();
    AppFramework::GameManager::Instanse()->CaptureScreen(path, {});
    // The capture waits for the end of a frame, then one more frame before it writes.
    for (int i = 0; i < 3 && !fs::exists(path); ++i) clock.Tick();
    if (!fs::exists(path)) engine::Log::Error("apphost: the screenshot was not written: " + path);
  }

  host.Shutdown();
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
  if (!installed.failure.empty()) {
    // The game had its chance to run on what was installed; the run still failed.
    std::cerr << "apphost: the installation failed: " << installed.failure << "\n";
    if (code == 0) code = 1;
  }
  return code;
}

void AddHostText(lua_State* L);  // host_text.cpp

namespace {

// Host.Step(dt[, n]): n frames of dt seconds.
int HostStep(lua_State* L) {
  auto* host = static_cast<AppFramework::HostRuntime*>(lua_touserdata(L, lua_upvalueindex(1)));
  const double dt = luaL_checknumber(L, 1);
  const lua_Integer n = luaL_optinteger(L, 2, 1);
  if (dt < 0) return luaL_argerror(L, 1, "the frame time must not be negative");
  if (n < 0) return luaL_argerror(L, 2, "the frame count must not be negative");
  if (host->engine().inTick()) return luaL_error(L, "Host.Step cannot run inside a frame");
  for (lua_Integer i = 0; i < n; ++i) {
    if (Watchdog::StopSignal()) return luaL_error(L, "interrupted");
    host->Tick(dt);
  }
  return 0;
}

int HostFrameCount(lua_State* L) {
  auto* host = static_cast<AppFramework::HostRuntime*>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_pushnumber(L, static_cast<lua_Number>(host->engine().frameCount()));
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
  std::fflush(stdout);
  std::fflush(stderr);
  std::quick_exit(code);
}

}  // namespace

int RunLua(const LuaOptions& options) {
  const fs::path file = fs::absolute(options.file);
  const fs::path folder = file.parent_path();
  const std::string data = options.dataDir.empty()
                               ? (fs::temp_directory_path() / "apphost-lua").string()
                               : fs::absolute(options.dataDir).string();
  engine::LaunchProfile profile;
  if (options.platform == "android") {
    profile = engine::LaunchProfile::Android((folder / "package.apk").string(), data);
  } else if (options.platform == "linux") {
    profile = engine::LaunchProfile::LinuxPlayer(folder.string(), data);
  } else {
    profile = engine::LaunchProfile::Editor(folder.string(), data);
  }

  std::string source, error;
  if (!engine::ReadWholeFile(file.string(), &source, &error)) {
    std::cerr << "apphost: cannot read " << options.file << ": " << error << "\n";
    return 2;
  }
  if (!options.device.empty() && !LoadDeviceProfile(options.device, profile, &error)) {
    std::cerr << "apphost: " << error << "\n";
    return 2;
  }
  auto logFile = OpenLogFile(data);
  Watchdog watchdog;
  auto capture = std::make_shared<engine::CaptureSink>();
  engine::Log::AddSink(capture);

  AppFramework::LuaManager::SetHostArgsExtension(AddHostInput);
  AppFramework::HostRuntime host(profile);
  AppFramework::FirstSceneOptions scene;
  scene.debugMode = true;
  if (!host.StartWithoutMain(scene, &error)) {
    std::cerr << "apphost: start-up failed: " << error << "\n";
    return 1;
  }
  // The first scene's start step runs before the script, as it runs before "Main" on a device.
  host.engine().RunPendingStarts();
  AppFramework::LuaManager* manager = AppFramework::LuaManager::Instanse();
  manager->InitStart();
  lua::State* state = manager->state();
  state->AddSearchPath(folder.string());

  lua_State* L = state->L();
  lua_newtable(L);
  lua_pushlightuserdata(L, &host);
  lua_pushcclosure(L, HostStep, 1);
  lua_setfield(L, -2, "Step");
  lua_pushlightuserdata(L, &host);
  lua_pushcclosure(L, HostFrameCount, 1);
  lua_setfield(L, -2, "FrameCount");
  lua_pushlightuserdata(L, capture.get());
  lua_pushcclosure(L, HostTakeLog, 1);
  lua_setfield(L, -2, "TakeLog");
  AddHostText(L);
  AddHostInput(L);
  AddSdkInjections(L);
  lua_setglobal(L, "Host");
  lua_getglobal(L, "os");
  lua_pushcfunction(L, HostExit);
  lua_setfield(L, -2, "exit");
  lua_pop(L, 1);

  // The file given, by its path: its name is no module name.
  const bool ok = state->DoString(source, "@" + file.string()).has_value();
  watchdog.Finish();
  host.Shutdown();
  engine::Log::RemoveSink(capture);
  engine::Log::RemoveSink(logFile);
  if (const int sig = Watchdog::StopSignal()) {
    std::cerr << "apphost: interrupted by " << (sig == SIGINT ? "SIGINT" : "SIGTERM") << "\n";
    return 128 + sig;
  }
  if (!ok) return 1;
  return engine::Application::IsQuitRequested() ? engine::Application::QuitExitCode() : 0;
}

}  // namespace apphost

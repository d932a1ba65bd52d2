/*
 * Builds the path and screen settings for each supported platform and holds the one profile in
 * effect. The factory functions start from BaseProfile and add what differs. Application's getters
 * copy values out through Read, and its setters change the same object under the same mutex. The
 * quit request lives apart from the profile, in two atomics, and so needs no lock.
 */
#include "platform/engine/device/profile.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace engine {
namespace {

std::mutex& ProfileMutex() {
  static std::mutex mutex;
  return mutex;
}

// The caller must hold ProfileMutex. The first use builds the default profile from the
// environment; the object is never destroyed, so it can still be read during exit.
LaunchProfile& CurrentProfile() {
  static LaunchProfile* profile = new LaunchProfile(LaunchProfile::Default());
  return *profile;
}

std::atomic<bool> gQuitRequested{false};
std::atomic<int> gQuitExitCode{0};

std::string Join(std::string_view dir, std::string_view name) {
  std::string s(dir);
  s += '/';
  s += name;
  return s;
}

// With no cache folder given, persistent "/data/app" yields "/data/app/cache". persistent must
// already be normalized, as it is used unchanged.
std::string CacheOr(std::string_view cacheDir, const std::string& persistent) {
  return cacheDir.empty() ? Join(persistent, "cache") : NormalizeProfilePath(cacheDir);
}

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// The plain auto return type makes the result a copy, taken while the lock is held, so no
// reference to the shared profile escapes. The mutex is not recursive: f must not call back into
// Application.
template <class F>
auto Read(F f) {
  std::lock_guard lock(ProfileMutex());
  return f(CurrentProfile());
}

}  // namespace

// "/a/./b/../c/" becomes "/a/c/" and then "/a/c". The work is on the text alone, so symbolic links
// are not resolved. A lone "/" is kept, and an empty path stays empty instead of turning into the
// working directory.
std::string NormalizeProfilePath(std::string_view path) {
  if (path.empty()) return {};
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path), ec);
  // If the working directory cannot be determined, the path is normalized as given and may stay
  // relative.
  if (ec) p = std::filesystem::path(path);
  std::string s = p.lexically_normal().generic_string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool LaunchProfile::isMobilePlatform() const {
  return platform == RuntimePlatform::Android || platform == RuntimePlatform::IPhonePlayer;
}

bool LaunchProfile::isEditor() const {
  return platform == RuntimePlatform::OSXEditor || platform == RuntimePlatform::WindowsEditor ||
         platform == RuntimePlatform::LinuxEditor;
}

namespace {

// What every profile shares: the platform, its data path and the writable folders.
LaunchProfile BaseProfile(RuntimePlatform platform, std::string dataPath,
                          std::string_view persistentDir, std::string_view cacheDir) {
  // streamingAssetsPath is left empty here; each factory fills it in, as its form differs by
  // platform.
  LaunchProfile p;
  p.platform = platform;
  p.dataPath = std::move(dataPath);
  p.persistentDataPath = NormalizeProfilePath(persistentDir);
  // Must follow persistentDataPath, which the fallback cache folder is built from.
  p.temporaryCachePath = CacheOr(cacheDir, p.persistentDataPath);
  p.resourcesPath = Join(p.dataPath, "Resources");
  return p;
}

}  // namespace

LaunchProfile LaunchProfile::Android(std::string_view packageZip, std::string_view persistentDir,
                                     std::string_view cacheDir) {
  LaunchProfile p = BaseProfile(RuntimePlatform::Android, NormalizeProfilePath(packageZip),
                                persistentDir, cacheDir);
  p.streamingAssetsPath = "jar:file://" + p.dataPath + "!/assets";
  // Replaces the folder set by BaseProfile, because here dataPath is a zip file and not a
  // directory.
  p.resourcesPath = p.dataPath + "!/Resources";
  p.screenWidth = 720;
  p.screenHeight = 1280;
  p.dpi = 320.0f;
  p.safeArea.top = 80;  // a notch and status bar above the game's area
  return p;
}

LaunchProfile LaunchProfile::LinuxPlayer(std::string_view packageDir,
                                         std::string_view persistentDir,
                                         std::string_view cacheDir) {
  LaunchProfile p = BaseProfile(RuntimePlatform::LinuxPlayer, NormalizeProfilePath(packageDir),
                                persistentDir, cacheDir);
  p.streamingAssetsPath = Join(p.dataPath, "StreamingAssets");
  return p;
}

LaunchProfile LaunchProfile::Editor(std::string_view projectDir, std::string_view persistentDir,
                                    std::string_view cacheDir) {
  // The data path is a subfolder of the project: "/work/game" gives "/work/game/Assets". The
  // platform is OSXEditor whatever system the host runs on.
  LaunchProfile p =
      BaseProfile(RuntimePlatform::OSXEditor, Join(NormalizeProfilePath(projectDir), "Assets"),
                  persistentDir, cacheDir);
  p.streamingAssetsPath = Join(p.dataPath, "StreamingAssets");
  return p;
}

LaunchProfile LaunchProfile::IPhone(std::string_view bundleDir, std::string_view persistentDir,
                                    std::string_view cacheDir) {
  LaunchProfile p = BaseProfile(RuntimePlatform::IPhonePlayer, NormalizeProfilePath(bundleDir),
                                persistentDir, cacheDir);
  p.streamingAssetsPath = Join(p.dataPath, "Raw");
  p.screenWidth = 750;
  p.screenHeight = 1334;
  p.dpi = 326.0f;
  return p;
}

// With HOME "/home/me" and no XDG variables, data goes to "/home/me/.local/share/apphost" and the
// cache to "/home/me/.cache/apphost". Without HOME, "/tmp" takes its place.
LaunchProfile LaunchProfile::Default() {
  std::string home = EnvOr("HOME", "/tmp");
  std::string data = EnvOr("XDG_DATA_HOME", home + "/.local/share") + "/apphost";
  std::string cache = EnvOr("XDG_CACHE_HOME", home + "/.cache") + "/apphost";
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).generic_string();
  // Falls back to the root folder when the working directory cannot be read, for example because
  // it was deleted.
  return LinuxPlayer(ec ? std::string("/") : cwd, data, cache);
}

// Lowers ASCII letters only, so the result does not depend on the locale. The whole name must
// match: "Android" is accepted, "android " with a trailing space is not.
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == "android") return RuntimePlatform::Android;
  if (lower == "linux") return RuntimePlatform::LinuxPlayer;
  if (lower == "editor") return RuntimePlatform::OSXEditor;
  if (lower == "ios") return RuntimePlatform::IPhonePlayer;
  return std::nullopt;
}

// One call gives a consistent snapshot. Separate getter calls may straddle a SetCurrent and mix
// two profiles.
LaunchProfile Application::Current() {
  return Read([](const LaunchProfile& p) { return p; });
}

// Replaces everything, including reachability, location and frame rate set earlier through the
// single setters. Prefs::Default picks up a new persistent path at its next call.
void Application::SetCurrent(LaunchProfile profile) {
  std::lock_guard lock(ProfileMutex());
  CurrentProfile() = std::move(profile);
}

RuntimePlatform Application::platform() {
  return Read([](const LaunchProfile& p) { return p.platform; });
}
bool Application::isMobilePlatform() {
  return Read([](const LaunchProfile& p) { return p.isMobilePlatform(); });
}
bool Application::isConsolePlatform() {
  return Read([](const LaunchProfile& p) { return p.isConsolePlatform(); });
}
bool Application::isEditor() {
  return Read([](const LaunchProfile& p) { return p.isEditor(); });
}
std::string Application::dataPath() {
  return Read([](const LaunchProfile& p) { return p.dataPath; });
}
std::string Application::persistentDataPath() {
  return Read([](const LaunchProfile& p) { return p.persistentDataPath; });
}
std::string Application::streamingAssetsPath() {
  return Read([](const LaunchProfile& p) { return p.streamingAssetsPath; });
}
std::string Application::temporaryCachePath() {
  return Read([](const LaunchProfile& p) { return p.temporaryCachePath; });
}
std::string Application::resourcesPath() {
  return Read([](const LaunchProfile& p) { return p.resourcesPath; });
}
NetworkReachability Application::internetReachability() {
  return Read([](const LaunchProfile& p) { return p.internetReachability; });
}
void Application::SetInternetReachability(NetworkReachability reachability) {
  std::lock_guard lock(ProfileMutex());
  CurrentProfile().internetReachability = reachability;
}
LocationSettings Application::location() {
  return Read([](const LaunchProfile& p) { return p.location; });
}
void Application::SetLocation(const LocationSettings& location) {
  std::lock_guard lock(ProfileMutex());
  CurrentProfile().location = location;
}
int Application::targetFrameRate() {
  return Read([](const LaunchProfile& p) { return p.targetFrameRate; });
}
void Application::SetTargetFrameRate(int fps) {
  std::lock_guard lock(ProfileMutex());
  CurrentProfile().targetFrameRate = fps;
}

// The code is stored before the flag, so a thread that sees the request also sees its exit code. A
// second call overwrites the code.
void Application::Quit(int exitCode) {
  gQuitExitCode.store(exitCode);
  gQuitRequested.store(true);
}
bool Application::IsQuitRequested() {
  return gQuitRequested.load();
}
int Application::QuitExitCode() {
  return gQuitExitCode.load();
}
void Application::ClearQuitRequest() {
  gQuitRequested.store(false);
  gQuitExitCode.store(0);
}

}  // namespace engine

// The launch profile: which platform the host pretends to run on and where that platform keeps
// its files. The program picks a profile at launch (Android, Linux player or editor) and tests
// set one per test; `Application` reads the current one.
//
// Layouts, as a device or the editor has them:
//   Android      dataPath = the package (a zip file); streamingAssetsPath =
//                "jar:file://<package>!/assets", readable only through web requests;
//                built-in resources are the package's "Resources/" entries.
//   Linux player dataPath = the package folder; streamingAssetsPath = dataPath +
//                "/StreamingAssets"; built-in resources in dataPath + "/Resources".
//   Editor       dataPath = the project's "Assets" folder; streamingAssetsPath = dataPath +
//                "/StreamingAssets"; built-in resources in dataPath + "/Resources".
// Paths use '/' and never end with one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The engine's run-time platform numbers.
enum class RuntimePlatform : int {
  OSXEditor = 0,
  OSXPlayer = 1,
  WindowsPlayer = 2,
  WindowsEditor = 7,
  IPhonePlayer = 8,
  Android = 11,
  LinuxPlayer = 13,
  LinuxEditor = 16,
};

enum class NetworkReachability : int {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

// How the device's location service behaves: whether the user allows it, how long it takes to
// start, whether it fails, and the fix it reports.
struct LocationSettings {
  bool enabled = true;
  float startSeconds = 1.0f;  // unscaled seconds from Start to running (or failed)
  bool fails = false;
  float latitude = 0;
  float longitude = 0;
  float altitude = 0;
  float horizontalAccuracy = 10.0f;
  float verticalAccuracy = 10.0f;
  double timestamp = 0;  // seconds since 1970; 0: the moment the service comes up
};

// The screen's edges that a notch, rounded corners or system bars cover, in pixels.
struct SafeAreaInsets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct LaunchProfile {
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  std::string dataPath;
  std::string persistentDataPath;
  std::string streamingAssetsPath;
  std::string temporaryCachePath;
  // Folder of the built-in resources; "<zip>!/<folder>" when they sit inside a zip package.
  std::string resourcesPath;
  int screenWidth = 1280;
  int screenHeight = 720;
  float dpi = 96.0f;
  int sleepTimeout = SleepTimeout::SystemSetting;
  NetworkReachability internetReachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  int targetFrameRate = -1;  // -1: the platform's default
  LocationSettings location;
  SafeAreaInsets safeArea;  // the Android profile's phone has a notch at the top

  int platformCode() const { return static_cast<int>(platform); }
  bool isMobilePlatform() const;
  bool isConsolePlatform() const { return false; }  // no console platform is supported
  bool isEditor() const;

  // persistentDir is where the app may write; cacheDir defaults to persistentDir + "/cache".
  static LaunchProfile Android(std::string_view packageZip, std::string_view persistentDir,
                               std::string_view cacheDir = {});
  static LaunchProfile LinuxPlayer(std::string_view packageDir, std::string_view persistentDir,
                                   std::string_view cacheDir = {});
  static LaunchProfile Editor(std::string_view projectDir, std::string_view persistentDir,
                              std::string_view cacheDir = {});
  // iOS keeps its packaged content in dataPath + "/Raw".
  static LaunchProfile IPhone(std::string_view bundleDir, std::string_view persistentDir,
                              std::string_view cacheDir = {});
  // A Linux player rooted at the working directory, with XDG data and cache folders; the
  // profile in effect until the program or a test sets another.
  static LaunchProfile Default();
};

// "android", "linux", "editor", "ios" (any case) to a platform.
std::optional<RuntimePlatform> ParseRuntimePlatform(std::string_view name);

// Absolute, normalised, '/' separated, no trailing '/'.
std::string NormalizeProfilePath(std::string_view path);

// Static face of the current profile. Getters return copies, so they are safe on any thread;
// setters are for the main thread.
class Application {
 public:
  static LaunchProfile Current();
  static void SetCurrent(LaunchProfile profile);

  static RuntimePlatform platform();
  static bool isMobilePlatform();
  static bool isConsolePlatform();
  static bool isEditor();
  static std::string dataPath();
  static std::string persistentDataPath();
  static std::string streamingAssetsPath();
  static std::string temporaryCachePath();
  static std::string resourcesPath();
  static NetworkReachability internetReachability();
  static void SetInternetReachability(NetworkReachability reachability);
  static LocationSettings location();
  static void SetLocation(const LocationSettings& location);
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);

  // Asks the main loop to stop at the end of the frame; the loop reads the request.
  static void Quit(int exitCode = 0);
  static bool IsQuitRequested();
  static int QuitExitCode();
  static void ClearQuitRequest();
};

}  // namespace engine

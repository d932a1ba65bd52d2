/*
 * Checks that a launch profile decides what the static Application and Screen calls report. The
 * factories and the path and name parsers are tested on plain values. For the static calls, a
 * ProfileScope is set up first and the answers are then read back through them. Runtime changes
 * such as frame rate, resolution and the quit request are made and read through the same static
 * calls, so those checks have to run while the scope is alive.
 */
#include "platform/engine/device/profile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/graphics/screen.h"
#include "tests/engine/support_fixture.h"

namespace engine {
namespace {

using testing::ProfileScope;

TEST(LaunchProfile, EachPlatformLaysOutItsPathsAsTheDeviceDoes) {
  struct Case {
    LaunchProfile profile;
    int code;
    bool mobile;
    bool editor;
    const char* dataPath;
    const char* streamingAssetsPath;
    const char* resourcesPath;
  };
  // The Linux path is passed with a trailing slash and expected without one. The Android data path
  // is the package itself, so its streaming assets are a jar URL into that package rather than a
  // directory.
  const Case cases[] = {
      {LaunchProfile::Android("/games/demo.apk", "/data/files"), 11, true, false, "/games/demo.apk",
       "jar:file:///games/demo.apk!/assets", "/games/demo.apk!/Resources"},
      {LaunchProfile::LinuxPlayer("/games/demo_Data/", "/data/files"), 13, false, false,
       "/games/demo_Data", "/games/demo_Data/StreamingAssets", "/games/demo_Data/Resources"},
      {LaunchProfile::Editor("/work/demo", "/data/files"), 0, false, true, "/work/demo/Assets",
       "/work/demo/Assets/StreamingAssets", "/work/demo/Assets/Resources"},
      {LaunchProfile::IPhone("/apps/demo.app", "/data/files"), 8, true, false, "/apps/demo.app",
       "/apps/demo.app/Raw", "/apps/demo.app/Resources"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataPath);
    // Declared inside the loop so that each case's scope ends before the next one begins.
    ProfileScope scope(c.profile);
    // Comparing as an int pins the numeric value, so renumbering the enum fails here even if the
    // names still match.
    EXPECT_EQ(static_cast<int>(Application::platform()), c.code);
    EXPECT_EQ(Application::isMobilePlatform(), c.mobile);
    EXPECT_EQ(Application::isEditor(), c.editor);
    EXPECT_FALSE(Application::isConsolePlatform());
    EXPECT_EQ(Application::dataPath(), c.dataPath);
    EXPECT_EQ(Application::streamingAssetsPath(), c.streamingAssetsPath);
    EXPECT_EQ(Application::resourcesPath(), c.resourcesPath);
    EXPECT_EQ(Application::persistentDataPath(), "/data/files");
    // No factory call above passes a cache path, so this one is derived from the persistent path.
    EXPECT_EQ(Application::temporaryCachePath(), "/data/files/cache");
  }
}

TEST(LaunchProfile, PathsAreMadeAbsoluteAndNormalised) {
  const std::string cwd = std::filesystem::current_path().generic_string();
  // In the first path "." drops out, "sub/.." cancels and the last slash goes, which leaves "pkg"
  // to be put under the working directory.
  LaunchProfile p = LaunchProfile::LinuxPlayer("pkg/./sub/../", "data//x/", "/tmp/c/");
  EXPECT_EQ(p.dataPath, cwd + "/pkg");
  EXPECT_EQ(p.persistentDataPath, cwd + "/data/x");
  EXPECT_EQ(p.temporaryCachePath, "/tmp/c");
  EXPECT_EQ(NormalizeProfilePath("/"), "/");
  // Empty stays empty instead of turning into the working directory.
  EXPECT_EQ(NormalizeProfilePath(""), "");
}

TEST(LaunchProfile, PlatformNamesFromTheCommandLine) {
  EXPECT_EQ(ParseRuntimePlatform("android"), RuntimePlatform::Android);
  EXPECT_EQ(ParseRuntimePlatform("Linux"), RuntimePlatform::LinuxPlayer);
  // Letter case is ignored, and a name that is not known gives nullopt rather than a default
  // platform.
  EXPECT_EQ(ParseRuntimePlatform("EDITOR"), RuntimePlatform::OSXEditor);
  EXPECT_EQ(ParseRuntimePlatform("ios"), RuntimePlatform::IPhonePlayer);
  EXPECT_EQ(ParseRuntimePlatform("windows"), std::nullopt);
  EXPECT_EQ(ParseRuntimePlatform(""), std::nullopt);
}

TEST(Application, SettingsAndQuitRequestAreSeenThroughTheStaticFace) {
  LaunchProfile p = LaunchProfile::Android("/a.apk", "/d");
  ProfileScope scope(p);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  Application::SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
  // Reading the field through Current() shows that the setter changed the active profile itself.
  EXPECT_EQ(Application::Current().internetReachability,
            NetworkReachability::ReachableViaCarrierDataNetwork);
  Application::SetTargetFrameRate(30);
  EXPECT_EQ(Application::targetFrameRate(), 30);

  EXPECT_EQ(Screen::width(), p.screenWidth);
  EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::SystemSetting);
  Screen::SetSleepTimeout(SleepTimeout::NeverSleep);
  EXPECT_EQ(Screen::sleepTimeout(), -1);
  Screen::SetResolution(64, 32);
  EXPECT_EQ(Screen::framebuffer().width(), 64);
  EXPECT_EQ(Screen::framebuffer().height(), 32);

  // Clearing first keeps the next check independent of any quit request made earlier in the
  // process.
  Application::ClearQuitRequest();
  EXPECT_FALSE(Application::IsQuitRequested());
  Application::Quit(3);
  EXPECT_TRUE(Application::IsQuitRequested());
  EXPECT_EQ(Application::QuitExitCode(), 3);
  Application::ClearQuitRequest();
  EXPECT_FALSE(Application::IsQuitRequested());
}

}  // namespace
}  // namespace engine

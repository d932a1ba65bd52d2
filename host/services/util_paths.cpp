// The directory getters: where packaged content is read and where the game's files are kept.
// Each is recomputed from the launch profile on every call.
#include "host/boot/app_const.h"
#include "host/services/util.h"
#include "platform/engine/profile.h"

#include <algorithm>
#include <cctype>

namespace AppFramework {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Mobile players keep everything under the persistent data path. The Linux player has no drive
// C either, so it does the same; other desktop players use the root of drive C, and the macOS
// editor a sibling of the project's asset folder.
std::string DirectoryFor(const std::string& leaf) {
  const engine::LaunchProfile p = engine::Application::Current();
  if (p.isMobilePlatform() || p.platform == engine::RuntimePlatform::LinuxPlayer ||
      p.platform == engine::RuntimePlatform::LinuxEditor) {
    return p.persistentDataPath + "/" + leaf + "/";
  }
  if (p.platformCode() != 0) return "c:/" + leaf + "/";
  const std::string& data = p.dataPath;
  const size_t slash = data.rfind('/');
  return (slash == std::string::npos ? std::string() : data.substr(0, slash + 1)) + leaf + "/";
}

}  // namespace

std::string Util::DataPath() { return DirectoryFor(Lower(AppConst::AppName)); }
std::string Util::TempPath() { return DirectoryFor("temp"); }
std::string Util::DownLoadPath() { return DirectoryFor("download"); }
std::string Util::ConfigPath() { return DirectoryFor("config"); }

std::string Util::AppContentPath() {
  const engine::LaunchProfile p = engine::Application::Current();
  switch (p.platform) {
    case engine::RuntimePlatform::IPhonePlayer: return p.dataPath + "/Raw/";
    case engine::RuntimePlatform::Android: return "jar:file://" + p.dataPath + "!/assets/";
    default: return p.dataPath + "/" + AppConst::AssetDir + "/";
  }
}

std::string Util::GetRelativePath() {
  const engine::LaunchProfile p = engine::Application::Current();
  if (p.isMobilePlatform() || p.isConsolePlatform() ||
      p.platform == engine::RuntimePlatform::LinuxPlayer ||
      p.platform == engine::RuntimePlatform::LinuxEditor) {
    return "file://" + DataPath();
  }
  return "file:///" + DataPath();
}

}  // namespace AppFramework

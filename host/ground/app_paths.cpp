#include "host/ground/app_paths.h"

#include "host/ground/app_const.h"
#include "platform/engine/base/strings.h"
#include "platform/engine/device/profile.h"

namespace AppFramework {
namespace {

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

std::string AppPaths::DataPath() {
  return DirectoryFor(engine::ToLowerAscii(AppConst::AppName));
}
std::string AppPaths::TempPath() {
  return DirectoryFor("temp");
}
std::string AppPaths::DownLoadPath() {
  return DirectoryFor("download");
}
std::string AppPaths::ConfigPath() {
  return DirectoryFor("config");
}

std::string AppPaths::AppContentPath() {
  const engine::LaunchProfile p = engine::Application::Current();
  switch (p.platform) {
    case engine::RuntimePlatform::IPhonePlayer:
      return p.dataPath + "/Raw/";
    case engine::RuntimePlatform::Android:
      return "jar:file://" + p.dataPath + "!/assets/";
    default:
      return p.dataPath + "/" + AppConst::AssetDir + "/";
  }
}

std::string AppPaths::GetRelativePath() {
  const engine::LaunchProfile p = engine::Application::Current();
  if (p.isMobilePlatform() || p.isConsolePlatform() ||
      p.platform == engine::RuntimePlatform::LinuxPlayer ||
      p.platform == engine::RuntimePlatform::LinuxEditor) {
    return "file://" + DataPath();
  }
  return "file:///" + DataPath();
}

}  // namespace AppFramework

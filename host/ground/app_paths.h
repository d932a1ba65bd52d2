// The directory getters: where packaged content is read and where the game's files are kept.
// Each is recomputed from the launch profile on every call and ends in "/".
#pragma once

#include <string>

namespace AppFramework {

class AppPaths {
 public:
  // Installed data: mobile and Linux players keep them under the persistent data path, other
  // desktop players at the root of drive C, the macOS editor beside Assets/.
  static std::string DataPath();
  static std::string TempPath();
  static std::string DownLoadPath();
  static std::string ConfigPath();
  // Where the packaged, read-only content lies (a jar:file:// URL on Android).
  static std::string AppContentPath();
  // DataPath as a file URL.
  static std::string GetRelativePath();

 protected:
  AppPaths() = default;  // for Util, which scripts may create
};

}  // namespace AppFramework

// Compiled-in settings of the host and of its Lua paths. Every other piece takes its constants
// from here; scripts can read and write the mutable ones.
#pragma once

#include <optional>
#include <string>

namespace AppFramework {

class AppConst {
 public:
  // Development mode: no extraction, Lua read from the source tree as "?.lua".
  static inline bool DebugMode = true;
  static inline bool IsOpenUpdate = false;  // for the scripts only
  static inline bool LuaByteCode = false;   // for the scripts only
  // XOR key of the protocol-description files; a build setting (APPHOST_PBXOR_KEY).
  static std::string PbxorKey;
  static inline std::optional<std::string> agent_name;  // free for the scripts; starts unset

  static constexpr const char* AppName = "AppFramework";
  static constexpr const char* ExtName = ".unity3d.bytes";
  static constexpr const char* AssetDir = "StreamingAssets";
  static constexpr const char* Dependence_file = "StreamingAssets.bytes";
  static constexpr const char* LuaTempDir = "Lua/";

  // The engine's data path, "/", AppName.
  static std::string FrameworkRoot();
};

// Lua path settings, computed on first use from the launch profile (again if it changes).
class LuaConst {
 public:
  static const std::string& luaDir();  // dataPath + "/GameRes/Lua/"
  static inline const std::string osDir = "Android";
  static const std::string& luaResDir();  // persistentDataPath + "/" + osDir + "/Lua"
  static const std::string& zbsDir();     // luaResDir + "/mobdebug/"
  static inline bool openLuaSocket = true;
  static inline bool openZbsDebugger = false;
};

}  // namespace AppFramework

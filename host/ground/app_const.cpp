/*
 * Defines the build-supplied key and works out the host's folders. The LuaConst getters share one
 * static record, which Paths() fills from the two engine paths and rebuilds when either changes.
 */
#include "host/ground/app_const.h"

#include "platform/engine/device/profile.h"

#ifndef APPHOST_PBXOR_KEY
#error "APPHOST_PBXOR_KEY must be set by the build"
#endif

namespace AppFramework {

std::string AppConst::PbxorKey = APPHOST_PBXOR_KEY;

std::string AppConst::FrameworkRoot() {
  return engine::Application::dataPath() + "/" + AppName;
}

namespace {

struct LuaPaths {
  std::string luaDir;
  std::string luaResDir;
  std::string zbsDir;
};

// Computed once per launch profile: a game has one, tests and tools may switch.
const LuaPaths& Paths() {
  static LuaPaths paths;
  static std::string forData, forPersistent;
  const std::string data = engine::Application::dataPath();
  const std::string persistent = engine::Application::persistentDataPath();
  if (paths.luaDir.empty() || data != forData || persistent != forPersistent) {
    forData = data;
    forPersistent = persistent;
    paths.luaDir = data + "/GameRes/Lua/";
    paths.luaResDir = persistent + "/" + LuaConst::osDir + "/Lua";
    // Built from luaResDir, so it must come after it: persistent path "/p" gives "/p/Android/Lua",
    // then "/p/Android/Lua/mobdebug/".
    paths.zbsDir = paths.luaResDir + "/mobdebug/";
  }
  return paths;
}

}  // namespace

// The reference points into the shared record, whose text changes with the launch profile; copy it
// to keep a value.
const std::string& LuaConst::luaDir() {
  return Paths().luaDir;
}
const std::string& LuaConst::luaResDir() {
  return Paths().luaResDir;
}
const std::string& LuaConst::zbsDir() {
  return Paths().zbsDir;
}

}  // namespace AppFramework

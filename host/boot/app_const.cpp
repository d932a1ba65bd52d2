#include "host/boot/app_const.h"

#include "platform/engine/profile.h"

#ifndef APPHOST_PBXOR_KEY
#error "APPHOST_PBXOR_KEY must be set by the build"
#endif

namespace AppFramework {

std::string AppConst::PbxorKey = APPHOST_PBXOR_KEY;

std::string AppConst::FrameworkRoot() { return engine::Application::dataPath() + "/" + AppName; }

namespace {

struct LuaPaths {
  std::string luaDir;
  std::string luaResDir;
  std::string zbsDir;
};

const LuaPaths& Paths() {
  static const LuaPaths paths = [] {
    LuaPaths p;
    p.luaDir = engine::Application::dataPath() + "/GameRes/Lua/";
    p.luaResDir = engine::Application::persistentDataPath() + "/" + LuaConst::osDir + "/Lua";
    p.zbsDir = p.luaResDir + "/mobdebug/";
    return p;
  }();
  return paths;
}

}  // namespace

const std::string& LuaConst::luaDir() { return Paths().luaDir; }
const std::string& LuaConst::luaResDir() { return Paths().luaResDir; }
const std::string& LuaConst::zbsDir() { return Paths().zbsDir; }

}  // namespace AppFramework

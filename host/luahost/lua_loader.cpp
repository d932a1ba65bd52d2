#include "host/luahost/lua_loader.h"

#include "host/boot/app_const.h"

namespace AppFramework {

LuaLoader::LuaLoader() { SetDevelopmentMode(AppConst::DebugMode); }

std::optional<std::string> LuaLoader::ReadFile(std::string_view fileName) {
  return lua::FileReader::ReadFile(fileName);
}

}  // namespace AppFramework

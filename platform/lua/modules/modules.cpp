/*
 * Supplies the packaged modules' Lua folder from a build-time macro.
 */
#include "platform/lua/modules/modules.h"

namespace lua::modules {

std::string SystemLuaPath() {
  return APPHOST_SYSTEM_LUA_DIR;
}

}  // namespace lua::modules

/*
 * Publishes AppConst to Lua as a class with static properties. The switches and PbxorKey are bound
 * by address, so a script's write lands in the variable the host itself reads. Names and folders
 * have a getter and no setter.
 */
#include "host/ground/app_const_lua.h"
#include "host/ground/app_const.h"
#include "platform/lua/class.h"

namespace AppFramework {

void RegisterAppConst(lua::State& L) {
  // agent_name goes through a getter and setter that carry the optional itself, so the unset state
  // passes both ways. FrameworkRoot is worked out again on each read.
  lua::Class<AppConst>(L, "AppFramework", "AppConst")
      .Doc(
          "Compiled-in settings: debug and update switches, names and folders of the packaged "
          "resources")
      .Constructor<>()
      .StaticProperty("DebugMode", &AppConst::DebugMode)
      .StaticProperty("IsOpenUpdate", &AppConst::IsOpenUpdate)
      .StaticProperty("LuaByteCode", &AppConst::LuaByteCode)
      .StaticProperty("PbxorKey", &AppConst::PbxorKey)
      .StaticProperty(
          "agent_name", [] { return AppConst::agent_name; },
          [](std::optional<std::string> name) { AppConst::agent_name = std::move(name); })
      .StaticProperty("AppName", [] { return std::string(AppConst::AppName); })
      .StaticProperty("ExtName", [] { return std::string(AppConst::ExtName); })
      .StaticProperty("AssetDir", [] { return std::string(AppConst::AssetDir); })
      .StaticProperty("Dependence_file", [] { return std::string(AppConst::Dependence_file); })
      .StaticProperty("LuaTempDir", [] { return std::string(AppConst::LuaTempDir); })
      .StaticProperty("FrameworkRoot", [] { return AppConst::FrameworkRoot(); });
}

}  // namespace AppFramework

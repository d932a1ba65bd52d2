#include "host/luahost/lua_manager.h"

#include "platform/lua/file_reader.h"

#include "host/ground/app_const.h"
#include "host/ground/app_paths.h"
#include "host/luahost/lua_loader.h"
#include "host/luahost/lua_looper.h"
#include "host/luahost/my_lua_binder.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/device/profile.h"
#include "platform/lua/c_stack.h"
#include "platform/lua/modules/modules.h"
#include "platform/lua/sdk_lua/java_bridge_lua.h"
#include "platform/sdk/java_bridge.h"

namespace AppFramework {

LuaManager::LuaManager() = default;

LuaManager::~LuaManager() {
  if (instanse_ == this) instanse_ = nullptr;
}

void LuaManager::Awake() {
  instanse_ = this;
  loader_ = std::make_unique<LuaLoader>();
  if (adopted_) {
    lua_ = std::move(adopted_);
    return;
  }
  lua_ = std::make_unique<lua::State>();
  lua_->OpenLibs();
  OpenLibs();
  lua_settop(lua_->L(), 0);
  if (MyLuaBinder* binder = MyLuaBinder::getInstance()) {
    binder->Bind(*lua_);
  } else {
    engine::Log::Error("LuaManager: no binder installed; host types are not visible to Lua");
  }
  lua_->SetGlobal("HostArgs", launchArguments_);
  if (hostArgsExtension_) {
    lua_State* L = lua_->L();
    lua_getglobal(L, "HostArgs");
    if (lua_istable(L, -1)) hostArgsExtension_(L);
    lua_pop(L, 1);
  }
}

void LuaManager::OpenLibs() {
  // Decided once, at start: scripts can change AppConst.DebugMode later.
  if (!AppConst::DebugMode) lua_->RefuseScriptByteCode();
  lua_->OpenLibrary(luaopen_pb);
  lua_->OpenLibrary(luaopen_protobuf_c);
  lua_->OpenLibrary(luaopen_struct);
  lua_->OpenLibrary(luaopen_lpeg_guarded);
  // Match-time and function captures run Lua inside a match, which may match again.
  lua::GuardCStack(lua_->L(), "lpeg", "match");
  lua_->OpenLibrary(luaopen_bit);
  lua_->OpenLibrary(luaopen_socket_core);
  if (engine::Application::platform() == engine::RuntimePlatform::Android) {
    // A bridge that fails to come up must not stop the game.
    try {
      lua_->OpenLibrary(sdk::luaopen_luaj);
      sdk::JavaBridge::CallStatic(sdk::kLuaJavaBridgeClass, "init");
    } catch (...) {
    }
  }
  OpenLuaSocket();
  OpenCJson();
}

void LuaManager::OpenLuaSocket() {
  LuaConst::openLuaSocket = true;
  lua_->BeginPreLoad();
  lua_->RegFunction("socket.core", LuaOpen_Socket_Core);
  lua_->RegFunction("mime.core", LuaOpen_Mime_Core);
  lua_->EndPreLoad();
}

void LuaManager::OpenCJson() {
  lua_State* L = lua_->L();
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  const std::pair<lua_CFunction, const char*> modules[] = {{luaopen_cjson, "cjson"},
                                                           {luaopen_cjson_safe, "cjson.safe"}};
  for (const auto& [open, name] : modules) {
    lua_pushcfunction(L, open);
    if (lua_pcall(L, 0, 1, 0) != 0) {
      engine::Log::Error(std::string("LuaManager: opening ") + name +
                         " failed: " + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?"));
      lua_pop(L, 1);
      continue;
    }
    lua_setfield(L, -2, name);
  }
}

int LuaManager::LuaOpen_Socket_Core(lua_State* L) {
  return luaopen_socket_core(L);
}
int LuaManager::LuaOpen_Mime_Core(lua_State* L) {
  return luaopen_mime_core(L);
}

void LuaManager::InitLuaPath() {
  const std::string dir = AppConst::DebugMode ? LuaConst::luaDir() : AppPaths::DataPath() + "lua";
  lua_->AddSearchPath(dir);
  // Both trees are copies of the project's sources: messages name the file a developer edits.
  lua::FileReader::Instance().SetSourceName(dir, "Assets/GameRes/Lua/");
}

void LuaManager::InitStart() {
  if (!lua_) return;
  InitLuaPath();
  lua_->Start();
  StartLooper();
  // Development mode tells of misspelt members; a device stays quiet, as release always has.
  lua_->SetUnknownMemberWarnings(AppConst::DebugMode);
}

void LuaManager::StartLooper() {
  auto* looper = gameObject()->AddComponent<LuaLooper>();
  looper->SetState(lua_.get());
}

std::vector<lua::Value> LuaManager::DoFile(std::string_view filename) {
  if (!lua_) return {};
  auto results = lua_->DoFile(filename);
  return results ? std::move(*results) : std::vector<lua::Value>{};
}

std::optional<std::vector<lua::Value>> LuaManager::CallFunction(
    std::string_view funcName, const std::vector<lua::Value>& args) {
  if (!lua_) return std::nullopt;
  return lua_->CallFunction(funcName, args);
}

void LuaManager::LuaGC() {
  if (lua_) lua_->LuaGC(LUA_GCCOLLECT, 0);
}

void LuaManager::Close() {
  // A script may close its own state from inside a call: the state turns dead now and is freed
  // once its frames have ended.
  lua::State::Retire(std::move(lua_));
  loader_.reset();
}

std::unique_ptr<lua::State> LuaManager::TakeState() {
  loader_.reset();
  return std::move(lua_);
}

void LuaManager::OnDestroy() {
  if (lua_) Close();
  if (instanse_ == this) instanse_ = nullptr;
}

}  // namespace AppFramework

// Owns the game's one Lua state: builds it with its native modules and bound types when the
// component is created, starts it on request, and closes it at shutdown.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/behaviour.h"
#include "platform/lua/state.h"

namespace AppFramework {

class LuaLoader;

class LuaManager : public engine::Behaviour {
 public:
  LuaManager();
  ~LuaManager() override;
  std::string_view TypeName() const override { return "LuaManager"; }

  static LuaManager* Instanse() { return instanse_; }

  // Search path, the state's start step, then the frame-loop driver.
  void InitStart();
  // Runs a Lua file by module name and returns what the chunk returned (empty on failure).
  std::vector<lua::Value> DoFile(std::string_view filename);
  // Calls a global function; nullopt when there is none (logged) or it failed.
  std::optional<std::vector<lua::Value>> CallFunction(std::string_view funcName,
                                                      const std::vector<lua::Value>& args);
  void LuaGC();
  void Close();

  lua::State* state() const { return lua_.get(); }

  // Launch arguments (`apphost run --arg key=value`), published to scripts as the global table
  // HostArgs when the state is created.
  static void SetLaunchArguments(std::map<std::string, std::string> args) {
    launchArguments_ = std::move(args);
  }
  // Called with the new state's HostArgs table on top of the stack, so the launcher can add the
  // functions it offers the game (must leave the stack as it found it).
  static void SetHostArgsExtension(std::function<void(lua_State*)> extend) {
    hostArgsExtension_ = std::move(extend);
  }
  LuaLoader* loader() const { return loader_.get(); }

  // A game restarted inside the Lua state it ran in (`apphost lua`'s Host.Restart): the state is
  // taken out of this manager before the host is torn down, and the next manager to wake takes
  // it over, bound and started as it is, instead of making a new one.
  std::unique_ptr<lua::State> TakeState();
  static void AdoptState(std::unique_ptr<lua::State> state) { adopted_ = std::move(state); }

  void Awake() override;
  void OnDestroy() override;

  // Native openers of the socket and mime cores, registered as preloads.
  static int LuaOpen_Socket_Core(lua_State* L);
  static int LuaOpen_Mime_Core(lua_State* L);

 private:
  void OpenLibs();
  void OpenLuaSocket();
  void OpenCJson();
  void InitLuaPath();
  void StartLooper();

  static inline LuaManager* instanse_ = nullptr;
  static inline std::map<std::string, std::string> launchArguments_;
  static inline std::function<void(lua_State*)> hostArgsExtension_;
  static inline std::unique_ptr<lua::State> adopted_;
  std::unique_ptr<lua::State> lua_;
  std::unique_ptr<LuaLoader> loader_;
};

}  // namespace AppFramework

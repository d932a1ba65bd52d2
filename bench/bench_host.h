// A started host for benchmarks: editor profile in a temporary folder, managers on the
// "GameManager" object, the Lua state started with the folder on its search path. The engine
// log keeps no sinks of its own here (stderr off): what is measured is the host's work, not
// the terminal's.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/boot/host_runtime.h"
#include "host/luahost/lua_manager.h"
#include "platform/engine/base/log.h"

namespace bench {

class BenchHost {
 public:
  BenchHost() {
    dir_ = std::filesystem::temp_directory_path() /
           ("apphost-bench-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir_ / "project/Assets");
    engine::Log::SetStderrEnabled(false);
    host_ = std::make_unique<AppFramework::HostRuntime>(
        engine::LaunchProfile::Editor((dir_ / "project").string(), (dir_ / "data").string()));
    AppFramework::FirstSceneOptions options;
    options.installer = false;
    std::string error;
    ok_ = host_->StartWithoutMain(options, &error);
    if (!ok_) return;
    AppFramework::LuaManager::Instanse()->InitStart();
    state().AddSearchPath((dir_ / "lua").string());
  }
  ~BenchHost() {
    host_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool ok() const { return ok_; }
  lua::State& state() { return *AppFramework::LuaManager::Instanse()->state(); }
  AppFramework::HostRuntime& host() { return *host_; }
  void WriteModule(const std::string& name, const std::string& code) {
    std::filesystem::create_directories(dir_ / "lua");
    std::ofstream(dir_ / "lua" / (name + ".lua")) << code;
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<AppFramework::HostRuntime> host_;
  bool ok_ = false;
};

}  // namespace bench

// A started host for tests: launch profile in a temporary folder, the engine with a manual
// clock, the first scene with the "GameManager" object and its managers, and a bound Lua state.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "host/boot/host_runtime.h"
#include "host/luahost/lua_manager.h"
#include "platform/engine/base/log.h"
#include "tests/support/temp_dir.h"

namespace apphost_test {

namespace fs = std::filesystem;

// An editor-profile project in a temp folder: Assets/GameRes/Lua holds the scripts.
class HostFixture : public ::testing::Test {
 protected:
  fs::path project() const { return dir_.path() / "project"; }
  fs::path luaDir() const { return project() / "Assets/GameRes/Lua"; }
  fs::path dataDir() const { return dir_.path() / "data"; }

  void WriteLua(const std::string& module, const std::string& code) {
    WriteFile(luaDir() / (module + ".lua"), code);
  }

  // Starts the host; with runMain the entry script "Main" runs too.
  bool StartHost(bool runMain = false, std::string* error = nullptr) {
    fs::create_directories(project() / "Assets");
    host_ = std::make_unique<AppFramework::HostRuntime>(
        engine::LaunchProfile::Editor(project().string(), dataDir().string()));
    AppFramework::FirstSceneOptions options;
    options.installer = false;
    options.debugMode = debugMode_;
    std::string local;
    return runMain ? host_->Start(options, error ? error : &local)
                   : host_->StartWithoutMain(options, error ? error : &local);
  }

  lua::State& L() { return *AppFramework::LuaManager::Instanse()->state(); }
  void Step(double dt, int n = 1) {
    for (int i = 0; i < n; ++i) host_->Tick(dt);
  }
  // Runs a snippet; fails the test when it raises.
  void Run(const std::string& code) { ASSERT_TRUE(L().DoString(code, "test").has_value()) << code; }

  void TearDown() override { host_.reset(); }

  TempDir dir_;
  bool debugMode_ = true;  // development mode, as the editor profile runs
  engine::ScopedLogCapture log_;
  std::unique_ptr<AppFramework::HostRuntime> host_;
};

}  // namespace apphost_test

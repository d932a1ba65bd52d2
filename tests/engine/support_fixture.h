// Small helpers for the engine support tests: the shared temporary folder, file writing, and a
// scope that restores the launch profile.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/device/profile.h"
#include "tests/support/temp_dir.h"

namespace engine::testing {

using apphost_test::TempDir;

inline void WriteFile(const std::string& path, std::string_view content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& content) {
  WriteFile(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Puts `profile` in effect for the scope and brings back the previous one.
class ProfileScope {
 public:
  explicit ProfileScope(LaunchProfile profile) : saved_(Application::Current()) {
    Application::SetCurrent(std::move(profile));
  }
  ~ProfileScope() { Application::SetCurrent(saved_); }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  LaunchProfile saved_;
};

}  // namespace engine::testing

/*
 * Checks where Util::LoadPbString finds a file and whether it decodes it. With DebugMode off, a
 * copy under the data path is preferred to the one under the resources path, and both are XORed
 * with PbxorKey; with it on, the project's file is returned as stored. An absent name gives an
 * empty string in both modes.
 */
#include <gtest/gtest.h>

#include "host/ground/app_const.h"
#include "host/services/util.h"
#include "tests/support/host_fixture.h"

namespace apphost_test {
namespace {

using AppFramework::AppConst;
using AppFramework::Util;

class LoadPbStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::LaunchProfile p =
        engine::LaunchProfile::LinuxPlayer((dir_ / "pkg").string(), (dir_ / "data").string());
    p.resourcesPath = (dir_ / "pkg/Resources").string();
    engine::Application::SetCurrent(p);
    AppConst::DebugMode = false;
  }
  // DebugMode is static and outlives the fixture, so later tests in the same process would inherit
  // the value left here.
  void TearDown() override { AppConst::DebugMode = true; }
  TempDir dir_;
};

TEST_F(LoadPbStringTest, InstalledFileWinsOverBuiltInAndBothAreUnscrambled) {
  const std::string key = AppConst::PbxorKey;
  WriteFile(dir_ / "pkg/Resources/pb/Login.bytes", Util::Xor("built-in", key));
  EXPECT_EQ(Util::LoadPbString("Login"), "built-in");
  // The installed copy is looked up by the lower-cased name.
  WriteFile(fs::path(Util::DataPath()) / "pb/login.bytes", Util::Xor("installed", key));
  EXPECT_EQ(Util::SearchPbFilePath("login.bytes"), Util::DataPath() + "pb/login.bytes");
  EXPECT_EQ(Util::LoadPbString("Login"), "installed");
  EXPECT_EQ(Util::LoadPbString("Absent"), "");
}

TEST_F(LoadPbStringTest, DevelopmentModeReadsTheProjectUnscrambled) {
  AppConst::DebugMode = true;
  WriteFile(dir_ / "pkg/GameRes/pb/Login", "plain");
  EXPECT_EQ(Util::LoadPbString("Login"), "plain");
  EXPECT_EQ(Util::LoadPbString("Absent"), "");
}

}  // namespace
}  // namespace apphost_test

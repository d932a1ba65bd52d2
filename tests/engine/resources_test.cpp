/*
 * Checks that assets load by name through Resources, first from an editor project folder and then
 * from an Android package, and that Handheld requests are logged and recorded. The fixture fills a
 * temporary project with files whose names are easy to confuse, and a ProfileScope decides which
 * place later loads read from, so it must be in force before the first Load. Resources keeps an
 * unload counter and Handheld keeps its counts and last movie in static state, so tests compare
 * differences or reset the record before using it.
 */
#include "platform/engine/assets/resources.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>

#include "platform/engine/base/log.h"
#include "platform/engine/device/device.h"
#include "platform/engine/graphics/image_codec.h"
#include "platform/engine/text/font.h"
#include "tests/engine/support_fixture.h"
#include "tests/support/zip_fixture.h"

namespace engine {
namespace {

using testing::ProfileScope;
using testing::TempDir;
using testing::WriteFile;

// Going through a map sorts the entries by name, so the archive order does not depend on how the
// caller lists them. If a name is listed twice, only its first content is kept.
void MakeZip(const std::string& path, const std::map<std::string, std::string>& entries) {
  apphost_test::WriteZip(
      path, std::vector<std::pair<std::string, std::string>>(entries.begin(), entries.end()));
}

// Width and height differ so that a decoder swapping them would fail the size checks. The buffer
// is 3 * 2 * 4 = 24 bytes.
std::string SmallPng() {
  Image image;
  image.width = 3;
  image.height = 2;
  image.channels = 4;
  image.pixels.assign(3 * 2 * 4, 200);
  auto bytes = EncodePNG(image);
  return std::string(bytes.begin(), bytes.end());
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string res = dir / "game/Assets/Resources";
    // The three escaped bytes are the UTF-8 byte-order mark. The last escape stops at "h" because
    // that is no hex digit; a text starting with a to f would be swallowed by it.
    WriteFile(res + "/config.txt", "\xEF\xBB\xBFhello");
    // Without its last extension this would be called "config.txt", a name the table below expects
    // to find nothing.
    WriteFile(res + "/config.txt.meta", "editor side file");
    WriteFile(res + "/files.txt.zip.bytes", "lzma bytes");
    WriteFile(res + "/pb/login.bytes", "pb");
    WriteFile(res + "/res/ui/bag.unity3d.bytes", "bundle");
    WriteFile(res + "/icon.png", SmallPng());
    WriteFile(res + "/icon.txt", "the icon's notes");
    WriteFile(res + "/pb.txt", "a file beside the folder of the same name");
    // Lies one level above Resources, exactly where "../secret" would lead if names were simply
    // joined to the folder.
    WriteFile(dir / "game/Assets/secret.txt", "outside");
  }
  TempDir dir;
};

TEST_F(ResourcesTest, NamesAreFolderPathsWithoutTheFileExtension) {
  ProfileScope scope(LaunchProfile::Editor((dir / "game").string(), (dir / "data").string()));
  struct Case {
    const char* name;
    const char* text;  // nullptr: nothing found
  };
  // Only the last extension is dropped: files.txt.zip.bytes is asked for as "files.txt.zip", and
  // its full file name finds nothing. Names that climb, start with a slash or are empty find
  // nothing either, even "pb/../config", which would end at an existing file.
  const Case cases[] = {
      {"config", "hello"},  // byte-order mark dropped from the text
      {"files.txt.zip", "lzma bytes"},
      {"pb/login", "pb"},
      {"res/ui/bag.unity3d", "bundle"},
      {"icon", "the icon's notes"},  // the picture is no text asset
      {"pb", "a file beside the folder of the same name"},
      {"config.txt", nullptr},
      {"files.txt.zip.bytes", nullptr},
      {"missing", nullptr},
      {"pb/missing", nullptr},
      {"../secret", nullptr},
      {"pb/../config", nullptr},
      {"/config", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto asset = Resources::Load<TextAsset>(c.name);
    if (!c.text) {
      EXPECT_EQ(asset, nullptr);
      continue;
    }
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->text(), c.text);
    EXPECT_EQ(asset->TypeName(), "TextAsset");
  }
  auto config = Resources::Load<TextAsset>("config");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->bytes().size(), 8u);  // the bytes keep the mark
  EXPECT_EQ(config->name(), "config");
  EXPECT_EQ(Resources::Load<TextAsset>("files.txt.zip")->name(), "files.txt.zip");

  // The requested type picks between files sharing a name: "icon" gave the notes as a TextAsset
  // and gives the PNG here.
  auto icon = Resources::Load<Texture2D>("icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width(), 3);
  EXPECT_EQ(icon->height(), 2);
  EXPECT_EQ(Resources::Load<Texture2D>("config"), nullptr);
}

TEST_F(ResourcesTest, LoadsShareAnAssetWhileItIsHeldAndUnloadForgetsIt) {
  ProfileScope scope(LaunchProfile::Editor((dir / "game").string(), (dir / "data").string()));
  auto first = Resources::Load<TextAsset>("config");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Resources::Load<TextAsset>("config"), first);
  const int id = first->GetInstanceID();
  // The id is copied out first, and the last reference dropped, so that the unload below finds the
  // asset unused.
  first.reset();

  // The counter is static and may already hold calls from other tests, so only the difference is
  // checked.
  const int calls = Resources::unloadUnusedAssetsCalls();
  AsyncOperationPtr op = Resources::UnloadUnusedAssets();
  ASSERT_NE(op, nullptr);
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(op->progress(), 1.0f);
  EXPECT_EQ(Resources::unloadUnusedAssetsCalls(), calls + 1);
  auto again = Resources::Load<TextAsset>("config");
  ASSERT_NE(again, nullptr);
  // A new instance id shows that the file was loaded again and not served from the earlier object.
  EXPECT_NE(again->GetInstanceID(), id);
}

// A 700 MB file offered as a font was read whole before FreeType refused it: its first bytes
// are looked at first.
TEST_F(ResourcesTest, AFileOfferedAsAFontIsCheckedByItsHeaderBeforeItIsRead) {
  const std::string res = dir / "game/Assets/Resources";
  const std::string font = Font::DefaultFontPaths().front();
  if (!std::filesystem::exists(font)) GTEST_SKIP() << "no default font at " << font;
  std::filesystem::create_directories(res + "/fonts");
  std::filesystem::copy_file(font, res + "/fonts/good.ttf");
  WriteFile(res + "/fonts/huge.ttf", "not a font at all");
  // Growing the file keeps its first 17 bytes, so the header is still the text that must be
  // refused.
  std::filesystem::resize_file(res + "/fonts/huge.ttf", 700ull << 20);  // sparse: no disk used
  ProfileScope scope(LaunchProfile::Editor((dir / "game").string(), (dir / "data").string()));
  ScopedLogCapture log;
  EXPECT_NE(Resources::Load<Font>("fonts/good"), nullptr);
  EXPECT_EQ(Resources::Load<Font>("fonts/huge"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Resources.Load: fonts/huge: not a font file"));
  EXPECT_EQ(Resources::Load<Font>("fonts/missing"), nullptr);
  // A missing file gives null without an error in the log, unlike a file that exists but is no
  // font.
  EXPECT_FALSE(log.Contains(LogLevel::Error, "fonts/missing"));
}

TEST_F(ResourcesTest, AndroidReadsTheResourcesInsideThePackage) {
  const std::string package = dir / "demo.apk";
  MakeZip(package, {{"Resources/files.txt.zip.bytes", "zipped list"},
                    {"Resources/pb/login.bytes", "pb in zip"},
                    {"assets/movie.mp4", "frames"},
                    {"secret.txt", "outside"}});
  ProfileScope scope(LaunchProfile::Android(package, (dir / "files").string()));
  auto list = Resources::Load<TextAsset>("files.txt.zip");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->text(), "zipped list");
  ASSERT_NE(Resources::Load<TextAsset>("pb/login"), nullptr);
  EXPECT_EQ(Resources::Load<TextAsset>("pb/login")->text(), "pb in zip");
  EXPECT_EQ(Resources::Load<TextAsset>("../secret"), nullptr);
  // The fixture's project folder does hold a "config", so null here shows that the Android profile
  // reads the package alone.
  EXPECT_EQ(Resources::Load<TextAsset>("config"), nullptr);

  std::vector<uint8_t> bytes;
  std::string fileName;
  ASSERT_TRUE(Resources::ReadAsset("pb/login", bytes, &fileName));
  EXPECT_EQ(fileName, "login.bytes");

  // The movie player looks in the package's assets too.
  Handheld::ResetRecord();
  EXPECT_TRUE(Handheld::PlayFullScreenMovie("movie.mp4"));
}

TEST(Handheld, RequestsAreLoggedAndRecorded) {
  TempDir dir;
  WriteFile(dir / "pkg/StreamingAssets/intro.mp4", "frames");
  ProfileScope scope(LaunchProfile::LinuxPlayer((dir / "pkg").string(), (dir / "data").string()));
  Handheld::ResetRecord();
  ScopedLogCapture capture;
  // The switch is static, so it is turned back on before the checks; the capture still receives
  // messages while stderr is off.
  Log::SetStderrEnabled(false);
  Handheld::Vibrate();
  Handheld::Vibrate();
  const bool played = Handheld::PlayFullScreenMovie("intro.mp4", Color(1, 0, 0, 1));
  const bool missing = Handheld::PlayFullScreenMovie("outro.mp4");
  Log::SetStderrEnabled(true);

  EXPECT_EQ(Handheld::vibrateCount(), 2);
  EXPECT_TRUE(capture.Contains(LogLevel::Info, "Handheld.Vibrate"));
  EXPECT_TRUE(played);
  EXPECT_FALSE(missing);
  EXPECT_TRUE(capture.Contains(LogLevel::Warning, "outro.mp4"));
  // The failed request counts as well, and it also replaces the last path.
  EXPECT_EQ(Handheld::movieCount(), 2);
  EXPECT_EQ(Handheld::lastMoviePath(), "outro.mp4");
  EXPECT_TRUE(Handheld::PlayFullScreenMovie("https://example.invalid/a.mp4", Color::white()));
  EXPECT_EQ(Handheld::lastMovieBackground(), Color::white());
}

}  // namespace
}  // namespace engine

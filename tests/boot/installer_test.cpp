// The first-run installer, end to end: packages are made at test time as `apphost pack` lays
// them out (a Linux player folder or an Android zip package), the first scene runs in a
// HostRuntime with real frames, and the installed tree, the settings and the log are checked.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <random>

#include "app/progress_bar.h"
#include "host/boot/game_begin.h"
#include "host/boot/game_manager.h"
#include "host/boot/main.h"
#include "host/boot/new_lua_binder.h"
#include "host/ground/app_const.h"
#include "host/ground/app_install_repair.h"
#include "host/services/util.h"
#include "platform/engine/base/hash.h"
#include "platform/engine/core/game_object.h"
#include "platform/engine/core/rect_transform.h"
#include "platform/engine/device/prefs.h"
#include "platform/engine/graphics/screen.h"
#include "platform/engine/ui/ui_image.h"
#include "tests/support/host_fixture.h"
#include "tests/support/zip_fixture.h"

namespace {

using AppFramework::InstallProgress;
using AppFramework::Main;
using apphost_test::ReadFile;
using apphost_test::TempDir;
using apphost_test::WriteFile;
namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;  // relative path -> bytes ("<dir>" for folders)

enum class Route { Copy, Zip };
enum class Platform { Linux, Android };

using apphost_test::ZipEntry;

// A zip archive in memory. Names go in as given, so hostile ones can be made.
std::string MakeZip(const std::vector<ZipEntry>& entries, const fs::path& scratch) {
  const std::string path = (scratch / "archive.tmp.zip").string();
  apphost_test::WriteZip(path, entries);
  std::string bytes = ReadFile(path);
  fs::remove(path);
  return bytes;
}

std::string Lzma(const std::string& text, const fs::path& scratch) {
  const std::string in = (scratch / "list.tmp").string(),
                    out = (scratch / "list.tmp.lzma").string();
  WriteFile(in, text);
  AppFramework::Util::CompressFileLZMA(in, out);
  std::string bytes = ReadFile(out);
  fs::remove(in);
  fs::remove(out);
  return bytes;
}

Tree ReadTree(const fs::path& root) {
  Tree tree;
  std::error_code ec;
  if (!fs::exists(root, ec)) return tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (e.is_symlink())
      tree[rel] = "<symlink>";
    else if (e.is_directory())
      tree[rel] = "<dir>";
    else
      tree[rel] = ReadFile(e.path());
  }
  return tree;
}

Tree FilesOnly(const Tree& tree) {
  Tree out;
  for (const auto& [k, v] : tree)
    if (v != "<dir>") out[k] = v;
  return out;
}

// What a test game ships: installable files (relative to the data directory) and a version.
struct Game {
  Tree files;
  int version = 3;

  static Game Small(int count = 12) {
    Game g;
    g.files["lua/Main.lua.bytes"] = "Debug.Log('installer test main ran')\n";
    for (int i = 0; i < count; ++i) {
      std::string body;
      for (int j = 0; j < 40 + i * 37; ++j) body += static_cast<char>('a' + (i * 7 + j) % 26);
      g.files["res/set" + std::to_string(i % 3) + "/item" + std::to_string(i) + ".bytes"] = body;
    }
    g.files["pb/login.bytes"] = std::string("\x01\x02\x00\x03", 4);
    return g;
  }

  std::string ListText() const {
    std::string text;
    for (const auto& [path, bytes] : files)
      text += path + "|" + AppFramework::Util::md5(bytes) + "\n";
    return text;
  }
};

struct PackOptions {
  Route route = Route::Copy;
  Platform platform = Platform::Linux;
  int parts = 1;
  bool builtinList = false;            // the list only as the built-in "files.txt.zip"
  std::string config;                  // replaces the generated config.json when set
  std::vector<ZipEntry> extraEntries;  // appended to the archive (zip route)
  std::function<void(std::string&)> mangleArchive;
};

// Writes the package for `game` under `dir` and returns the launch profile that reads it with
// the data kept under `persistent`.
engine::LaunchProfile WritePackage(const Game& game, const PackOptions& o, const fs::path& dir,
                                   const fs::path& persistent) {
  fs::create_directories(dir);
  Tree content, builtins;
  nlohmann::json config = {{"main_version", game.version}};
  const std::string packed = Lzma(game.ListText(), dir);
  if (o.route == Route::Copy) {
    content = game.files;
    (o.builtinList ? builtins : content)["files.txt.zip.bytes"] = packed;
  } else {
    std::vector<ZipEntry> entries;
    for (const auto& [path, bytes] : game.files) entries.push_back({path, bytes});
    entries.push_back({"files.txt.zip.bytes", packed});
    for (const ZipEntry& e : o.extraEntries) entries.push_back(e);
    std::string archive = MakeZip(entries, dir);
    if (o.mangleArchive) o.mangleArchive(archive);
    const size_t step = archive.size() / o.parts + 1;
    config["unzips"] = nlohmann::json::array();
    for (int i = 0; i < o.parts; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "data/res.zip.%03d", i + 1);
      content[name] = archive.substr(std::min(archive.size(), i * step), step);
      config["unzips"].push_back(name);
    }
  }
  content["config/config.json"] = o.config.empty() ? config.dump() : o.config;
  builtins["placeholder.txt"] = "built-in";

  if (o.platform == Platform::Linux) {
    const fs::path pkg = dir / "Game.linux";
    fs::remove_all(pkg);
    for (const auto& [path, bytes] : content) WriteFile(pkg / "StreamingAssets" / path, bytes);
    for (const auto& [path, bytes] : builtins) WriteFile(pkg / "Resources" / path, bytes);
    WriteFile(pkg / "GameRes/Lua/Main.lua", "Debug.Log('installer test main ran')\n");
    return engine::LaunchProfile::LinuxPlayer(pkg.string(), persistent.string());
  }
  std::vector<ZipEntry> apk;
  for (const auto& [path, bytes] : content) apk.push_back({"assets/" + path, bytes});
  for (const auto& [path, bytes] : builtins) apk.push_back({"Resources/" + path, bytes});
  const fs::path package = dir / "Game.apk";
  WriteFile(package, MakeZip(apk, dir));
  return engine::LaunchProfile::Android(package.string(), persistent.string());
}

struct RunResult {
  InstallProgress final;
  bool gameManager = false;
  bool quit = false;
  int quitCode = 0;
  std::vector<float> fills;
  int peakCopies = 0;
  size_t peakRequests = 0;
  int frames = 0;
  int copyFrames = 0;  // frames that ended with the copy route running
};

// The first scene as a game has it: the binder and GameBegin, the "GameManager" object, and
// the installer with its displays.
Main* BuildFirstScene(bool debugMode) {
  engine::GameObject* boot = engine::GameObject::Create("GameBegin");
  boot->AddComponent<AppFramework::NewLuaBinder>();
  boot->AddComponent<AppFramework::GameBegin>()->DebugMode = debugMode;
  AppFramework::AppConst::DebugMode = debugMode;  // GameBegin's Start copies it one frame later
  engine::GameObject::Create("GameManager");
  return Main::AddToFirstScene();
}

// One start of the game: the first scene with the installer, frames until it hands over.
// Bounded by time, not frames: a frame costs microseconds while the installer waits for a read
// on the web request threads, which a loaded machine may not run for longer than any fixed count
// of frames takes.
RunResult RunOnce(const engine::LaunchProfile& profile, bool debugMode = false,
                  bool processStart = false) {
  Main::game_is_first = processStart;
  RunResult r;
  {
    AppFramework::HostRuntime host(profile);
    Main* main = BuildFirstScene(debugMode);
    const engine::ObjectHandle handle = main->handle();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (; std::chrono::steady_clock::now() < giveUp; ++r.frames) {
      host.Tick(0.1);
      const InstallProgress p = Main::Progress();
      if (p.stage == InstallProgress::Stage::Installing ||
          (p.stage == InstallProgress::Stage::Activated && p.installed)) {
        r.fills.push_back(p.fill);
      }
      if (auto* m = engine::Object::ResolveAs<Main>(handle)) r.peakCopies = m->peakCopiesInFlight();
      if (p.stage == InstallProgress::Stage::Installing && p.route == InstallProgress::Route::Copy)
        ++r.copyFrames;
      r.peakRequests = std::max(r.peakRequests, host.web().inFlightCount());
      if (p.stage == InstallProgress::Stage::Activated || p.stage == InstallProgress::Stage::Failed)
        break;
    }
    host.Tick(0.1);  // the installer's object goes at the end of the frame
    r.final = Main::Progress();
    r.gameManager = AppFramework::GameManager::Instanse() != nullptr;
    r.quit = engine::Application::IsQuitRequested();
    r.quitCode = engine::Application::QuitExitCode();
  }
  return r;
}

// Frames until `done` entries are installed, bounded by time like RunOnce.
void TickUntilDone(AppFramework::HostRuntime& host, int done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Main::Progress().done < done && std::chrono::steady_clock::now() < giveUp) host.Tick(0.1);
  ASSERT_GE(Main::Progress().done, done) << "the installation stopped short";
}

struct Settings {
  std::optional<int> version;
  std::optional<int> isNew;
};

Settings ReadSettings(const fs::path& persistent) {
  Settings s;
  if (!fs::exists(persistent / "prefs.sqlite")) return s;
  engine::Prefs prefs((persistent / "prefs.sqlite").string());
  if (prefs.HasKey("main_version")) s.version = prefs.GetInt("main_version");
  if (prefs.HasKey("main_version_is_new")) s.isNew = prefs.GetInt("main_version_is_new");
  return s;
}

class InstallerTest : public ::testing::Test {
 protected:
  // One plain copy per frame, so the tests can watch an installation part-way.
  InstallerTest() { Main::copyBudgetSeconds = 0; }
  ~InstallerTest() override { Main::copyBudgetSeconds = kDefaultCopyBudget; }
  static inline const double kDefaultCopyBudget = Main::copyBudgetSeconds;

  fs::path persistent() const { return dir_ / "persistent"; }
  fs::path data() const { return persistent() / "appframework"; }
  fs::path configDir() const { return persistent() / "config"; }
  fs::path packages() const { return dir_ / "out"; }

  // What a clean install of `game` leaves in the data directory.
  Tree Expected(const Game& game) {
    Tree t = game.files;
    t["files.txt"] = game.ListText();
    t["files.txt.zip.bytes"] = Lzma(game.ListText(), dir_.path());
    return t;
  }

  TempDir dir_;
  engine::ScopedLogCapture log_;
};

struct RouteCase {
  const char* name;
  Route route;
  Platform platform;
  int parts;
  bool builtinList;
};

class InstallerRouteTest : public InstallerTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(InstallerRouteTest, FirstStartInstallsSecondInstallsNothingNewVersionInstallsAgain) {
  const RouteCase& c = GetParam();
  Game game = Game::Small();
  PackOptions o;
  o.route = c.route;
  o.platform = c.platform;
  o.parts = c.parts;
  o.builtinList = c.builtinList;
  const auto profile = WritePackage(game, o, packages(), persistent());

  RunResult first = RunOnce(profile, false, true);
  EXPECT_TRUE(first.final.installed);
  EXPECT_EQ(first.final.route,
            c.route == Route::Zip ? InstallProgress::Route::Zip : InstallProgress::Route::Copy);
  EXPECT_TRUE(first.gameManager);
  EXPECT_FALSE(first.quit);
  EXPECT_TRUE(log_.Contains("installer test main ran"));
  EXPECT_EQ(FilesOnly(ReadTree(data())), Expected(game));
  EXPECT_EQ(nlohmann::json::parse(ReadFile(configDir() / "config.json"))["main_version"], 3);
  Settings s = ReadSettings(persistent());
  EXPECT_EQ(s.version, 3);
  EXPECT_EQ(s.isNew, 1);
  ASSERT_FALSE(first.fills.empty());
  EXPECT_FLOAT_EQ(first.fills.back(), 1.0f);
  EXPECT_TRUE(std::is_sorted(first.fills.begin(), first.fills.end()));
  if (c.route == Route::Zip) {
    EXPECT_TRUE(log_.Contains("unzip total files: " + std::to_string(game.files.size() + 1)));
    EXPECT_TRUE(log_.Contains("unzip Validate: True"));
    EXPECT_TRUE(log_.Contains("unzip->"));
  }

  // Same version: nothing is copied, nothing is wiped.
  WriteFile(data() / "sentinel.txt", "kept");
  fs::remove(data() / "pb/login.bytes");
  RunResult second = RunOnce(profile);
  EXPECT_FALSE(second.final.installed);
  EXPECT_TRUE(second.gameManager);
  EXPECT_EQ(ReadFile(data() / "sentinel.txt"), "kept");
  EXPECT_FALSE(fs::exists(data() / "pb/login.bytes"));

  // A new version: the data directory starts again from nothing.
  game.version = 4;
  game.files["res/new.bytes"] = "new in 4";
  WritePackage(game, o, packages(), persistent());
  RunResult third = RunOnce(profile, false, true);
  EXPECT_TRUE(third.final.installed);
  EXPECT_EQ(FilesOnly(ReadTree(data())), Expected(game));
  EXPECT_EQ(ReadSettings(persistent()).version, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, InstallerRouteTest,
    ::testing::Values(RouteCase{"CopyLinux", Route::Copy, Platform::Linux, 1, false},
                      RouteCase{"CopyLinuxBuiltinList", Route::Copy, Platform::Linux, 1, true},
                      RouteCase{"ZipLinuxThreeParts", Route::Zip, Platform::Linux, 3, false},
                      RouteCase{"CopyAndroid", Route::Copy, Platform::Android, 1, false},
                      RouteCase{"CopyAndroidBuiltinList", Route::Copy, Platform::Android, 1, true},
                      RouteCase{"ZipAndroidTwoParts", Route::Zip, Platform::Android, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerTest, DebugModeInstallsNothingAndActivates) {
  const auto profile = WritePackage(Game::Small(), {}, packages(), persistent());
  RunResult r = RunOnce(profile, /*debugMode=*/true);
  EXPECT_FALSE(r.final.installed);
  EXPECT_TRUE(r.gameManager);
  EXPECT_FALSE(fs::exists(data()));
  EXPECT_FALSE(fs::exists(configDir() / "config.json"));
  EXPECT_FALSE(ReadSettings(persistent()).version.has_value());
}

TEST_F(InstallerTest, EmptyUnzipsTakesTheCopyRoute) {
  const Game game = Game::Small();
  PackOptions o;
  o.config = R"({"main_version": 3.9, "unzips": []})";
  const auto profile = WritePackage(game, o, packages(), persistent());
  RunResult r = RunOnce(profile);
  EXPECT_EQ(r.final.route, InstallProgress::Route::Copy);
  EXPECT_EQ(FilesOnly(ReadTree(data())), Expected(game));
  EXPECT_EQ(ReadSettings(persistent()).version, 3);  // the fraction is dropped
}

TEST_F(InstallerTest, PendingListResumesWithoutWipingAndCopiesOnlyListedFiles) {
  const Game game = Game::Small();
  const auto profile = WritePackage(game, {}, packages(), persistent());
  RunOnce(profile);
  // An interrupted start: two files still pending, the version not yet recorded.
  engine::Prefs((persistent() / "prefs.sqlite").string()).DeleteKey("main_version");
  fs::remove(data() / "res/set0/item0.bytes");
  fs::remove(data() / "res/set1/item1.bytes");
  fs::remove(data() / "res/set2/item2.bytes");  // gone, but not listed: stays gone
  // Saved by an editor with a byte-order mark, which must not become part of the first name.
  WriteFile(data() / "needunzipfile.txt",
            "\xEF\xBB\xBF res/set0/item0.bytes | x \n\nres/set1/item1.bytes|y|z\n");
  WriteFile(data() / "needunzipfile.txt.tmp", "half-written list");
  WriteFile(data() / "sentinel.txt", "kept");

  RunResult r = RunOnce(profile);
  EXPECT_EQ(r.final.total, 2);
  EXPECT_EQ(ReadFile(data() / "sentinel.txt"), "kept");
  EXPECT_EQ(ReadFile(data() / "res/set0/item0.bytes"), game.files.at("res/set0/item0.bytes"));
  EXPECT_EQ(ReadFile(data() / "res/set1/item1.bytes"), game.files.at("res/set1/item1.bytes"));
  EXPECT_FALSE(fs::exists(data() / "res/set2/item2.bytes"));
  EXPECT_FALSE(fs::exists(data() / "needunzipfile.txt"));
  EXPECT_FALSE(fs::exists(data() / "needunzipfile.txt.tmp"));
  EXPECT_EQ(ReadSettings(persistent()).version, 3);
}

// A damaged installed file was refused but never repaired: the version stayed recorded, so
// every later start failed until a new version shipped.
TEST_F(InstallerTest, AFileAskedToBeReinstalledIsCopiedAgainAtTheNextStart) {
  const Game game = Game::Small();
  const auto profile = WritePackage(game, {}, packages(), persistent());
  RunOnce(profile);
  const std::string rel = "res/set0/item0.bytes";
  WriteFile(data() / rel, "damaged");
  WriteFile(data() / "sentinel.txt", "kept");
  {
    AppFramework::HostRuntime host(profile);
    std::string error;
    ASSERT_TRUE(AppFramework::ScheduleReinstall(rel, engine::Md5Hex(game.files.at(rel)), &error))
        << error;
  }
  EXPECT_FALSE(ReadSettings(persistent()).version.has_value()) << "unrecorded until repaired";

  RunResult r = RunOnce(profile);
  EXPECT_EQ(r.final.stage, InstallProgress::Stage::Activated);
  EXPECT_EQ(r.final.total, 1) << "only the damaged file is copied";
  EXPECT_EQ(ReadFile(data() / rel), game.files.at(rel));
  EXPECT_EQ(ReadFile(data() / "sentinel.txt"), "kept");
  EXPECT_FALSE(fs::exists(data() / "needunzipfile.txt"));
  EXPECT_EQ(ReadSettings(persistent()).version, 3);
}

TEST_F(InstallerTest, InterruptedCopyWritesTheRemainingEntriesBack) {
  const Game game = Game::Small(300);
  const auto profile = WritePackage(game, {}, packages(), persistent());
  Main::game_is_first = false;
  {
    AppFramework::HostRuntime host(profile);
    Main* main = BuildFirstScene(false);
    TickUntilDone(host, 60);
    EXPECT_LT(Main::Progress().done, 300);
    engine::Object::DestroyImmediate(main->gameObject());
  }
  const std::string pending = ReadFile(data() / "needunzipfile.txt");
  size_t lines = std::count(pending.begin(), pending.end(), '\n');
  EXPECT_GT(lines, 0u);
  EXPECT_LT(lines, game.files.size());
  EXPECT_FALSE(ReadSettings(persistent()).version.has_value());
  // Every entry no longer listed is installed already.
  std::set<std::string> listed;
  for (size_t at = 0; at < pending.size();) {
    const size_t nl = pending.find('\n', at);
    listed.insert(pending.substr(at, pending.find('|', at) - at));
    at = nl + 1;
  }
  for (const auto& [path, bytes] : game.files) {
    if (!listed.count(path)) {
      EXPECT_EQ(ReadFile(data() / path), bytes) << path;
    }
  }

  RunOnce(profile);
  EXPECT_EQ(FilesOnly(ReadTree(data())), Expected(game));
  EXPECT_EQ(ReadSettings(persistent()).version, 3);
}

class InstallerConcurrencyTest : public InstallerTest,
                                 public ::testing::WithParamInterface<Platform> {};

TEST_P(InstallerConcurrencyTest, BarGrowsToOneAndAtMostFiftyCopiesAreInFlight) {
  const Game game = Game::Small(400);
  PackOptions o;
  o.platform = GetParam();
  const auto profile = WritePackage(game, o, packages(), persistent());
  RunResult r = RunOnce(profile);
  EXPECT_EQ(FilesOnly(ReadTree(data())), Expected(game));
  ASSERT_GT(r.fills.size(), 3u);
  EXPECT_LT(r.fills.front(), 0.5f);
  EXPECT_TRUE(std::is_sorted(r.fills.begin(), r.fills.end()));
  EXPECT_FLOAT_EQ(r.fills.back(), 1.0f);
  EXPECT_LE(r.peakRequests, 50u);
  if (GetParam() == Platform::Android) {
    EXPECT_EQ(r.peakCopies, 50);
    EXPECT_GT(r.peakRequests, 1u);
  } else {
    EXPECT_EQ(r.peakCopies, 1) << "plain copies run one after another within the frame";
  }
}

INSTANTIATE_TEST_SUITE_P(Platforms, InstallerConcurrencyTest,
                         ::testing::Values(Platform::Linux, Platform::Android),
                         [](const auto& info) {
                           return info.param == Platform::Linux ? "Linux" : "Android";
                         });

TEST_F(InstallerTest, FailingCopiesStayPendingAndTheVersionIsNotRecorded) {
  Game game = Game::Small();
  const auto profile = WritePackage(game, {}, packages(), persistent());
  RunOnce(profile);
  engine::Prefs((persistent() / "prefs.sqlite").string()).DeleteKey("main_version");
  const fs::path assets = profile.streamingAssetsPath;
  // A source that cannot be read (a folder), one that is missing, and a target that cannot be
  // written (a non-empty folder stands where the file goes).
  fs::rename(assets / "res/set0/item0.bytes", dir_ / "item0.bytes");
  fs::create_directories(assets / "res/set0/item0.bytes/inner");
  fs::rename(assets / "res/set1/item1.bytes", dir_ / "item1.bytes");
  fs::remove(data() / "res/set2/item2.bytes");
  fs::create_directories(data() / "res/set2/item2.bytes/inner");
  WriteFile(data() / "needunzipfile.txt",
            "res/set0/item0.bytes|a\nres/set1/item1.bytes|b\nres/set2/item2.bytes|c\n"
            "res/set0/item3.bytes|d\n");
  fs::remove(data() / "res/set0/item3.bytes");

  RunResult r = RunOnce(profile);
  EXPECT_TRUE(r.gameManager) << "the game still gets its chance to run";
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "res/set0/item0.bytes"));
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "res/set1/item1.bytes"));
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "res/set2/item2.bytes"));
  EXPECT_EQ(ReadFile(data() / "res/set0/item3.bytes"), game.files.at("res/set0/item3.bytes"));
  EXPECT_EQ(ReadFile(data() / "needunzipfile.txt"),
            "res/set0/item0.bytes|a\nres/set1/item1.bytes|b\nres/set2/item2.bytes|c\n");
  EXPECT_FALSE(ReadSettings(persistent()).version.has_value());
  EXPECT_NE(r.final.failure.find("not recorded"), std::string::npos) << r.final.failure;

  // Once the package and the folder are sound again, the next start installs what is left.
  fs::remove_all(assets / "res/set0/item0.bytes");
  fs::rename(dir_ / "item0.bytes", assets / "res/set0/item0.bytes");
  fs::rename(dir_ / "item1.bytes", assets / "res/set1/item1.bytes");
  fs::remove_all(data() / "res/set2/item2.bytes");
  r = RunOnce(profile);
  EXPECT_TRUE(r.final.failure.empty()) << r.final.failure;
  EXPECT_EQ(FilesOnly(ReadTree(data())), Expected(game));
  EXPECT_EQ(ReadSettings(persistent()).version, 3);
}

// A resource list that names nothing, or names the installer's own files, installs nothing
// under those names and records no version for an empty list.
TEST_F(InstallerTest, EmptyListIsAFailureAndTheInstallersOwnFilesAreNeverTargets) {
  Game empty;
  empty.files.clear();
  auto profile = WritePackage(empty, {}, packages(), persistent());
  RunResult r = RunOnce(profile);
  EXPECT_FALSE(ReadSettings(persistent()).version.has_value());
  EXPECT_FALSE(r.final.failure.empty());

  Game game = Game::Small(2);
  game.files["files.txt"] = "not the list";
  game.files["needunzipfile.txt"] = "not the pending list";
  profile = WritePackage(game, {}, packages(), persistent());
  r = RunOnce(profile);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "the installer's own file"));
  EXPECT_EQ(ReadFile(data() / "files.txt"), game.ListText());
  EXPECT_FALSE(fs::exists(data() / "needunzipfile.txt"));
}

// Killed during version 1, then started with version 2: the unfinished list of version 1 is
// discarded and version 2 installs from the start.
TEST_F(InstallerTest, NewVersionDiscardsTheOldVersionsPendingList) {
  Game v1 = Game::Small(300);
  v1.version = 1;
  auto profile = WritePackage(v1, {}, packages(), persistent());
  Main::game_is_first = false;
  {
    AppFramework::HostRuntime host(profile);
    BuildFirstScene(false);
    TickUntilDone(host, 30);
    // No destruction step: as after a kill, the full pending list of version 1 stays.
  }
  ASSERT_TRUE(fs::exists(data() / "needunzipfile.txt"));
  Game v2 = Game::Small(5);
  v2.version = 2;
  v2.files["res/only_in_v2.bytes"] = "new";
  profile = WritePackage(v2, {}, packages(), persistent());
  RunResult r = RunOnce(profile);
  EXPECT_TRUE(r.final.failure.empty()) << r.final.failure;
  EXPECT_EQ(FilesOnly(ReadTree(data())), Expected(v2));
  EXPECT_EQ(ReadSettings(persistent()).version, 2);
}

// Names with characters that mean something in URLs reach their files on both routes.
TEST_P(InstallerRouteTest, NamesWithUrlCharactersAreInstalled) {
  const RouteCase& c = GetParam();
  Game game = Game::Small(2);
  for (const char* name :
       {"data/100%41.txt", "data/a#b.txt", "data/what?.txt", "data/two words.txt"})
    game.files[name] = name;
  PackOptions o;
  o.route = c.route;
  o.platform = c.platform;
  o.parts = c.parts;
  o.builtinList = c.builtinList;
  const auto profile = WritePackage(game, o, packages(), persistent());
  RunResult r = RunOnce(profile);
  EXPECT_TRUE(r.final.failure.empty()) << r.final.failure;
  EXPECT_EQ(FilesOnly(ReadTree(data())), Expected(game));
}

// Plain copies: as many per frame as the budget allows, with no fixed cap per frame.
TEST_F(InstallerTest, PlainCopiesFillTheFramesBudget) {
  const Game game = Game::Small(150);
  const auto profile = WritePackage(game, {}, packages(), persistent());
  const RunResult onePerFrame = RunOnce(profile);  // the fixture's budget of 0
  engine::Prefs((persistent() / "prefs.sqlite").string()).DeleteKey("main_version");
  Main::copyBudgetSeconds = 60;
  const RunResult wholeList = RunOnce(profile);
  EXPECT_EQ(FilesOnly(ReadTree(data())), Expected(game));
  EXPECT_GE(onePerFrame.copyFrames, 150);
  EXPECT_LE(wholeList.copyFrames, 2) << "the whole list in one frame";
}

TEST_F(InstallerTest, HostileArchiveEntriesAreRefusedOneByOne) {
  Game game = Game::Small(3);
  // Sentinels where a climbing entry would land.
  const fs::path outside = persistent();
  WriteFile(outside / "x", "sentinel x");
  WriteFile(outside / "y", "sentinel y");
  WriteFile(dir_ / "abs-target", "sentinel abs");
  WriteFile(outside / "outside/evil", "sentinel evil");
  PackOptions o;
  o.route = Route::Zip;
  o.extraEntries = {
      {"../x", "escaped"},
      {"..\\y", "escaped"},
      {"res/../../x", "escaped"},
      {(dir_ / "abs-target").string(), "escaped"},
      {"C:x", "escaped"},
      {"dup.txt", "first"},
      {"dup.txu", "second"},  // renamed to dup.txt below
      {"link", "../outside", true},
      {"link/evil", "through the link"},
      {"ok\\nested.txt", "backslash separator"},
  };
  o.mangleArchive = [](std::string& archive) {
    for (size_t at; (at = archive.find("dup.txu")) != std::string::npos;) archive[at + 6] = 't';
  };
  const auto profile = WritePackage(game, o, packages(), persistent());
  RunResult r = RunOnce(profile);
  EXPECT_TRUE(r.gameManager);

  EXPECT_EQ(ReadFile(outside / "x"), "sentinel x");
  EXPECT_EQ(ReadFile(outside / "y"), "sentinel y");
  EXPECT_EQ(ReadFile(dir_ / "abs-target"), "sentinel abs");
  EXPECT_EQ(ReadFile(outside / "outside/evil"), "sentinel evil");
  for (const char* entry : {"'../x'", "'..\\y'", "'res/../../x'", "'C:x'", "'link'", "'dup.txt'"})
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, std::string("refused entry ") + entry))
        << entry;
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error,
                            "refused entry '" + (dir_ / "abs-target").string() + "'"));

  Tree tree = ReadTree(data());
  EXPECT_EQ(tree["dup.txt"], "first");
  EXPECT_EQ(tree["ok/nested.txt"], "backslash separator");
  for (const auto& [path, kind] : tree) EXPECT_NE(kind, "<symlink>") << path;
  // link/evil itself is harmless once the link is refused: it is an ordinary file below data.
  EXPECT_EQ(tree["link/evil"], "through the link");
  for (const auto& [path, bytes] : game.files) EXPECT_EQ(tree[path], bytes) << path;
  // Refusing hostile entries completes the installation.
  EXPECT_EQ(ReadSettings(persistent()).version, 3);
}

struct DamageCase {
  const char* name;
  Route route;
  std::function<void(const fs::path& assets)> damage;
  const char* logged;
};

class InstallerDamageTest : public InstallerTest,
                            public ::testing::WithParamInterface<DamageCase> {};

TEST_P(InstallerDamageTest, DamagedPackageIsNotRecordedAndTheNextStartInstallsAgain) {
  const DamageCase& c = GetParam();
  const Game game = Game::Small();
  PackOptions o;
  o.route = c.route;
  o.parts = 2;
  const auto profile = WritePackage(game, o, packages(), persistent());
  const fs::path assets = profile.streamingAssetsPath;
  const Tree pristine = ReadTree(assets);
  c.damage(assets);

  RunResult r = RunOnce(profile);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, c.logged)) << c.logged;
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "is not recorded"));
  EXPECT_FALSE(ReadSettings(persistent()).version.has_value());

  // Repaired package, next start: a full install.
  fs::remove_all(assets);
  for (const auto& [path, bytes] : pristine) {
    if (bytes != "<dir>") WriteFile(assets / path, bytes);
  }
  RunOnce(profile);
  EXPECT_EQ(FilesOnly(ReadTree(data())), Expected(game));
  EXPECT_EQ(ReadSettings(persistent()).version, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, InstallerDamageTest,
    ::testing::Values(DamageCase{"TruncatedPart", Route::Zip,
                                 [](const fs::path& a) {
                                   const std::string part = ReadFile(a / "data/res.zip.002");
                                   WriteFile(a / "data/res.zip.002",
                                             part.substr(0, part.size() / 2));
                                 },
                                 "the archive cannot be opened"},
                      DamageCase{"MissingPart", Route::Zip,
                                 [](const fs::path& a) { fs::remove(a / "data/res.zip.002"); },
                                 "cannot read part"},
                      DamageCase{"CorruptEntryData", Route::Zip,
                                 [](const fs::path& a) {
                                   // Flip bytes inside the first entry's data (after its local
                                   // header).
                                   std::string part = ReadFile(a / "data/res.zip.001");
                                   for (size_t i = 80; i < 120 && i < part.size(); ++i)
                                     part[i] ^= 0x5a;
                                   WriteFile(a / "data/res.zip.001", part);
                                 },
                                 "corrupt entry"},
                      DamageCase{"CorruptList", Route::Copy,
                                 [](const fs::path& a) {
                                   std::string list = ReadFile(a / "files.txt.zip.bytes");
                                   WriteFile(a / "files.txt.zip.bytes", list.substr(0, 20));
                                 },
                                 "the resource list cannot be unpacked"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerTest, UnusableConfigurationQuitsNonZeroAndDeletesNothing) {
  for (const char* config : {"{ not json", "{}", R"({"main_version": "3"})", "[3]",
                             R"({"main_version": 3, "unzips": [1]})"}) {
    SCOPED_TRACE(config);
    PackOptions o;
    o.config = config;
    const auto profile = WritePackage(Game::Small(), o, packages(), persistent());
    WriteFile(data() / "sentinel.txt", "kept");
    WriteFile(configDir() / "config.json", "old");
    log_.sink().Clear();
    RunResult r = RunOnce(profile);
    EXPECT_TRUE(r.quit);
    EXPECT_EQ(r.quitCode, 1);
    EXPECT_EQ(r.final.stage, InstallProgress::Stage::Failed);
    EXPECT_FALSE(r.gameManager);
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "configuration"));
    EXPECT_EQ(ReadFile(data() / "sentinel.txt"), "kept");
    EXPECT_EQ(ReadFile(configDir() / "config.json"), "old");
    EXPECT_FALSE(ReadSettings(persistent()).version.has_value());
  }
}

TEST_F(InstallerTest, ProcessStartShowsLogoThenBarAndDrawsTheFill) {
  const Game game = Game::Small(400);
  const auto profile = WritePackage(game, {}, packages(), persistent());
  Main::game_is_first = true;
  AppFramework::HostRuntime host(profile);
  Main* main = BuildFirstScene(false);
  auto image = [&](const engine::ObjectHandle& h) {
    return engine::Object::ResolveAs<engine::UI::Image>(h);
  };
  EXPECT_TRUE(image(main->logo)->enabled());
  EXPECT_TRUE(image(main->unzip_bg)->enabled());
  EXPECT_FALSE(image(main->loadingbar_image)->enabled());
  host.Tick(0.5);
  EXPECT_EQ(Main::Progress().stage, InstallProgress::Stage::Starting);  // the one-second pause
  bool sawHalf = false;
  while (Main::Progress().stage != InstallProgress::Stage::Activated) {
    host.Tick(0.1);
    const InstallProgress p = Main::Progress();
    if (p.stage != InstallProgress::Stage::Installing || p.fill < 0.3f || p.fill > 0.7f) continue;
    ASSERT_FALSE(image(main->logo)->enabled());
    auto* bar = image(main->loadingbar_image);
    ASSERT_TRUE(bar->enabled());
    // The bar spans 10%..90% of the width at 12% of the height; sample its two ends.
    const engine::Framebuffer& fb = engine::Screen::framebuffer();
    const int y = fb.height() - static_cast<int>(fb.height() * 0.12f);
    const engine::Color32 filled = engine::ToColor32(bar->color());
    EXPECT_EQ(fb.GetPixel(static_cast<int>(fb.width() * 0.12f), y), filled);
    EXPECT_NE(fb.GetPixel(static_cast<int>(fb.width() * 0.88f), y), filled);
    sawHalf = true;
  }
  EXPECT_TRUE(sawHalf);
}

// One start of the game in a child process, killed with SIGKILL before frame `killAtFrame`
// (when >= 0) or `killAfterMicros` after the fork (when > 0), else run until it hands over.
struct ChildRun {
  bool killed = false;
  bool completed = false;
  int frames = 0;         // frames until it handed over
  int installFrame = -1;  // first frame that ended with the installation running
  double micros = 0;
};

ChildRun StartInChild(const engine::LaunchProfile& profile, int killAtFrame, int killAfterMicros) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    engine::Log::SetStderrEnabled(false);
    Main::game_is_first = true;  // a fresh process
    int frames[2] = {0, -1};
    bool activated = false;
    {
      AppFramework::HostRuntime host(profile);
      BuildFirstScene(false);
      // Bounded by time, not frames: frames are cheap while the zip worker does the install, and
      // on a loaded machine that thread may wait longer than any fixed count of them.
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      for (; std::chrono::steady_clock::now() < giveUp; ++frames[0]) {
        if (frames[0] == killAtFrame) ::raise(SIGKILL);
        host.Tick(0.1);
        const auto stage = Main::Progress().stage;
        if (stage == InstallProgress::Stage::Installing && frames[1] < 0) frames[1] = frames[0];
        if (stage == InstallProgress::Stage::Activated || stage == InstallProgress::Stage::Failed)
          break;
      }
      activated = Main::Progress().stage == InstallProgress::Stage::Activated;
    }
    if (::write(fds[1], frames, sizeof frames) != sizeof frames) ::_exit(4);
    ::_exit(activated ? 0 : 3);
  }
  ::close(fds[1]);
  if (killAfterMicros > 0) {
    ::usleep(static_cast<useconds_t>(killAfterMicros));
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildRun run;
  run.micros =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  int frames[2] = {-1, -1};
  if (::read(fds[0], frames, sizeof frames) == sizeof frames) {
    run.frames = frames[0];
    run.installFrame = frames[1];
  }
  ::close(fds[0]);
  return run;
}

class InstallerKillTest : public InstallerTest, public ::testing::WithParamInterface<Route> {};

TEST_P(InstallerKillTest, KilledAnywhereThenRestartedEndsIdenticalToACleanInstall) {
  Game game = Game::Small(600);
  PackOptions o;
  o.route = GetParam();
  o.parts = 2;
  const fs::path refPersistent = dir_ / "reference";
  auto refProfile = WritePackage(game, o, packages(), refPersistent);
  // The children draw every frame; under the sanitizers a full-size screen costs far more than
  // the install itself. A small one leaves the kills landing in the install, on the same tree.
  refProfile.screenWidth = 160;
  refProfile.screenHeight = 90;
  const ChildRun reference = StartInChild(refProfile, -1, 0);
  ASSERT_TRUE(reference.completed);
  ASSERT_GE(reference.installFrame, 0);
  const Tree refData = ReadTree(refPersistent / "appframework");
  const Tree refConfig = ReadTree(refPersistent / "config");
  ASSERT_EQ(FilesOnly(refData), Expected(game));
  auto profile = engine::LaunchProfile::LinuxPlayer(refProfile.dataPath, persistent().string());
  profile.screenWidth = refProfile.screenWidth;
  profile.screenHeight = refProfile.screenHeight;

  std::mt19937 rng(GetParam() == Route::Zip ? 20240611 : 19700101);
  // Kill points are drawn within the span of a full install; a full install that outruns its
  // kill point shows the span is shorter now (a warmer cache, a quieter machine) and narrows it.
  ChildRun span = reference;
  auto killPoint = [&](int i, int* frame, int* micros) {
    *frame = -1;
    *micros = 0;
    if (i % 2 == 0) {
      // Frame kills land while installing; timed ones anywhere from the process's start.
      const int first = std::min(span.installFrame, span.frames);
      *frame = std::uniform_int_distribution<int>(first, span.frames)(rng);
    } else {
      *micros =
          std::uniform_int_distribution<int>(1, std::max(1, static_cast<int>(span.micros)))(rng);
    }
  };
  auto narrow = [&](const ChildRun& run) {
    if (!run.completed || run.killed) return;
    span.frames = std::min(span.frames, run.frames);
    if (run.installFrame >= 0) span.installFrame = std::min(span.installFrame, run.installFrame);
    span.micros = std::min(span.micros, run.micros * 0.9);
  };
  // Once the version is recorded the tree must already be complete.
  int midInstall = 0;  // kills that left a started, unfinished installation
  auto checkAfterKill = [&](const std::string& where) {
    const Settings s = ReadSettings(persistent());
    if (!s.version) {
      midInstall += fs::exists(data());
      return;
    }
    EXPECT_EQ(*s.version, game.version) << where;
    EXPECT_EQ(ReadTree(data()), refData)
        << where << ": version recorded before the tree was complete";
  };

  // How many children a kill point catches before they finish depends on the machine's speed
  // and load, so the points are drawn until enough kills have landed (within a bounded count).
  // Sanitizer builds run many times slower; they do a short version of the same check.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  constexpr int kKills = 6, kMinKills = 4, kMinMidInstall = 1;
#else
  constexpr int kKills = 24, kMinKills = 20, kMinMidInstall = 10;
#endif
  // A loaded machine may let children outrun their kill points: keep drawing until the kills
  // and the mid-install kills are in, within a time bound.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int killed = 0;
  for (int i = 0; (killed < kKills || midInstall < kMinMidInstall) && i < 20 * kKills &&
                  std::chrono::steady_clock::now() < deadline;
       ++i) {
    fs::remove_all(persistent());
    int frame, micros;
    killPoint(i, &frame, &micros);
    const std::string where = "kill " + std::to_string(i) + " at frame " + std::to_string(frame) +
                              " / " + std::to_string(micros) + " us";
    const ChildRun first = StartInChild(profile, frame, micros);
    killed += first.killed;
    narrow(first);
    checkAfterKill(where);
    if (i % 3 == 0) {  // killed again while recovering
      killPoint(i + 1, &frame, &micros);
      killed += StartInChild(profile, frame, micros).killed;
      checkAfterKill(where + ", then again");
    }
    const ChildRun last = StartInChild(profile, -1, 0);
    ASSERT_TRUE(last.completed) << where;
    EXPECT_EQ(ReadTree(data()), refData) << where;
    EXPECT_EQ(ReadTree(configDir()), refConfig) << where;
    const Settings s = ReadSettings(persistent());
    EXPECT_EQ(s.version, game.version) << where;
    EXPECT_EQ(s.isNew, 1) << where;
  }
  if (killed < kMinKills || midInstall < kMinMidInstall) {
    // Not a pass: too few kills landed where they test anything.
    GTEST_SKIP() << "only " << killed << " kills, " << midInstall
                 << " of them mid-install, landed in time on this machine";
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, InstallerKillTest, ::testing::Values(Route::Copy, Route::Zip),
                         [](const auto& info) {
                           return info.param == Route::Zip ? "Zip" : "Copy";
                         });

TEST(ProgressBarTest, TerminalRedrawsOneLinePipesGetPeriodicLines) {
  InstallProgress p;
  p.stage = InstallProgress::Stage::Installing;
  p.route = InstallProgress::Route::Copy;
  p.total = 5000;
  p.done = 2100;
  p.fill = 0.42f;
  p.bytes = 38'200'000;
  EXPECT_EQ(apphost::ProgressBar::Format(p, 1.0, 10),
            "installing [####......] 42% 2100/5000 files 38.2 MB/s");

  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    double now = 0;
    {
      apphost::ProgressBar bar(out, terminal, [&] { return now; });
      InstallProgress q = p;
      q.route = InstallProgress::Route::Zip;
      q.stage = InstallProgress::Stage::Starting;
      bar.Update(q);  // nothing before installing starts
      q.stage = InstallProgress::Stage::Installing;
      for (int i = 0; i <= 100; ++i) {  // 0% .. 100% over 2 s
        q.fill = i / 100.0f;
        q.done = i * 50;
        q.bytes = i * 1'000'000;
        now = i * 0.02;
        if (i == 51) engine::Log::Info("a log line between two draws of the bar");
        bar.Update(q);
      }
      q.stage = InstallProgress::Stage::Activated;
      bar.Update(q);
      EXPECT_TRUE(bar.finished());
    }
    std::fclose(out);
    const std::string text(buffer, size);
    std::free(buffer);
    const auto count = [&](const std::string& what) {
      size_t n = 0;
      for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_NE(text.find("5000/5000 entries"), std::string::npos) << text;
    EXPECT_NE(text.find("installed 5000/5000 entries, 100.0 MB in 2.0 s\n"), std::string::npos)
        << text;
    if (terminal) {
      const size_t draws = count("installing [");
      EXPECT_GE(draws, 30u);  // redrawn at most 20 times a second over 2 s
      EXPECT_LE(draws, 45u);
      // Every redraw goes back up onto the bar, except the first and the one after the log line.
      EXPECT_EQ(count("\x1b[1A\r"), draws - 2) << text;
    } else {
      EXPECT_EQ(count("\x1b"), 0u);
      EXPECT_GE(count("\n"), 11u);  // each tenth, then the summary
      EXPECT_LE(count("\n"), 14u);
    }
  }
}

}  // namespace

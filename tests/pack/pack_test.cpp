/*
 * Packs small projects in a temporary folder and checks the packages byte by byte: the folder
 * tree, the archive, the installer's list and the stamp that tells whether a package is still
 * current. MakeProject writes the inputs, PackOk packs them, and Snapshot, ZipEntries and
 * ListLines turn results into maps or vectors that can be compared whole. StaleCheckTest builds on
 * PackTest with backdated files, because the stamp check treats recent file times differently. Bad
 * projects must be refused with a clear message and leave the earlier package untouched. The last
 * test compares the packer's refusal with the one from loading the scene straight from its
 * sources.
 */
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "app/pack/pack.h"
#include "app/pack/pack_stamp.h"
#include "app/pack/project_files.h"
#include "host/ground/app_const.h"
#include "host/services/util.h"
#include "platform/engine/assets/asset_types.h"
#include "platform/engine/assets/scene_manager.h"
#include "platform/engine/base/log.h"
#include "platform/engine/core/engine.h"

namespace {

namespace fs = std::filesystem;
using AppFramework::Util;
using apphost::PackGame;
using apphost::PackResult;
using Files = std::map<std::string, std::string>;  // relative path -> bytes

// Reads in binary so that bytes arrive unchanged. A file that cannot be opened gives an empty
// string instead of an exception, so a missing output shows up as a failed comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders and replaces earlier content. The stream closes on return, so a read
// or a pack that follows sees the full data.
void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// Every entry below `dir` (folders as "name/" with no bytes), dot entries included.
Files Snapshot(const fs::path& dir) {
  Files files;
  // The iterator would throw on a folder that does not exist; an empty map stands for it instead.
  if (!fs::exists(dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Keys use forward slashes and are relative to dir, as in "lua/a/b.lua.bytes".
    const std::string rel = e.path().lexically_relative(dir).generic_string();
    if (e.is_directory())
      files[rel + "/"] = "";
    else
      files[rel] = ReadFile(e.path());
  }
  return files;
}

// Relies on the trailing slash that Snapshot gives to folder keys.
Files FilesOnly(const Files& snapshot) {
  Files out;
  for (const auto& [k, v] : snapshot)
    if (k.back() != '/') out[k] = v;
  return out;
}

// The order is the map's, by bytes, so "lua/Main" comes before "lua/a" because capitals sort
// first.
std::vector<std::string> Keys(const Files& files) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : files) keys.push_back(k);
  return keys;
}

// The entries of an in-memory zip archive, in archive order; fails the test if it is invalid.
std::vector<std::pair<std::string, std::string>> ZipEntries(const std::string& bytes) {
  std::vector<std::pair<std::string, std::string>> entries;
  zip_error_t ze;
  zip_error_init(&ze);
  // The 0 means libzip does not take ownership of the buffer, so bytes must stay alive until the
  // archive is closed.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
  // ZIP_CHECKCONS adds consistency checks, so an archive with contradicting headers is refused
  // here and not read with luck.
  zip_t* za = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
  if (!za) {
    ADD_FAILURE() << "not a valid zip: " << zip_error_strerror(&ze);
    // The archive takes over the source only when opening succeeds; after a failure it still
    // belongs to this function.
    if (src) zip_source_free(src);
    zip_error_fini(&ze);
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    // The buffer is as large as the uncompressed size in the entry's header, and a short read or
    // an error (-1) fails the comparison. An empty entry reads 0 bytes and passes.
    EXPECT_EQ(zip_fread(f, data.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(f);
    entries.emplace_back(st.name, data);
  }
  zip_close(za);
  zip_error_fini(&ze);
  return entries;
}

// Drops the archive order, and an entry name that occurs twice leaves only its last data. Use
// ZipEntries where order or duplicates matter.
Files ZipFiles(const std::string& bytes) {
  Files files;
  for (auto& [name, data] : ZipEntries(bytes)) files[name] = data;
  return files;
}

// Lines of the list as the installer reads them, in file order.
std::vector<std::pair<std::string, std::string>> ListLines(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A line has the form path|md5 and is split at the first bar. If there is none, the check
    // fails but the loop goes on: find gives npos, npos + 1 wraps to 0, and both halves become the
    // whole line.
    const auto bar = line.find('|');
    EXPECT_NE(bar, std::string::npos) << line;
    lines.emplace_back(line.substr(0, bar), line.substr(bar + 1));
  }
  return lines;
}

// Gives each test its own root folder with the project in game_ and packages in out_. The members
// are public because the case table of the bad-project test changes the fixture through a PackTest
// reference from plain lambdas.
class PackTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::random_device rd;
    // Two random numbers in the name keep tests that run at the same time out of each other's
    // folders.
    root_ =
        fs::temp_directory_path() / ("apphost-pack-" + std::to_string(rd()) + std::to_string(rd()));
    // The folder name matters: the outputs are called mygame.linux, mygame.apk and mygame.stamp
    // after it.
    game_ = root_ / "mygame";
    out_ = root_ / "out";
    fs::create_directories(game_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void Put(const std::string& rel, const std::string& data) { WriteFile(game_ / rel, data); }

  // A project touching every kind of input.
  void MakeProject(const std::string& gameJson) {
    // An empty string means no settings file at all, which differs from a file with empty
    // settings.
    if (!gameJson.empty()) Put("game.json", gameJson);
    // Running this chunk gives 41 + 1 = 42, the result that the byte code test expects.
    Put("Assets/GameRes/Lua/Main.lua", "local b = require('a.b')\nreturn b.value + 1\n");
    Put("Assets/GameRes/Lua/a/b.lua", "return {value = 41, name = 'b', kind = 'module'}\n");
    Put("Assets/GameRes/Lua/a/notes.txt", "not Lua, not packed");
    Put("Assets/GameRes/Lua/Main.lua.meta", "editor side file");
    // The length 9 is given explicitly because the data contains a zero byte, at which a plain C
    // string would end: 2 + 5 + 2 bytes. The capitals in the path test that packing lower-cases it
    // to pb/proto/login.pb.bytes.
    Put("Assets/GameRes/pb/Proto/Login.PB", std::string("\x0a\x05login\x00\x01", 9));
    Put("Assets/StreamingAssets/config/config.json", "{\"server\": \"127.0.0.1\"}");
    Put("Assets/StreamingAssets/config/unzip_bg.jpg", "jpeg bytes");
    Put("Assets/StreamingAssets/sounds/click.ogg", std::string(3000, 'o'));
    Put("Assets/StreamingAssets/.DS_Store", "hidden");
    Put("Assets/Res/shared.txt", "reached through a link");
    // create_symlink does not make parent folders, so text has to exist first.
    fs::create_directories(game_ / "Assets/StreamingAssets/text");
    // A relative target is resolved from the folder that holds the link: two levels up from text
    // is Assets, which leads to Assets/Res/shared.txt.
    fs::create_symlink("../../Res/shared.txt", game_ / "Assets/StreamingAssets/text/shared.txt");
    Put("Assets/Resources/hello.txt", "built in");
  }

  // The check is not fatal, so the result is returned even after a failed pack and the caller's
  // own checks still run.
  PackResult PackOk(const fs::path& out) {
    std::string error;
    PackResult r = PackGame(game_, out, &error);
    EXPECT_TRUE(r.ok) << error;
    return r;
  }

  fs::path root_, game_, out_;
};

// What the installer is to receive from MakeProject's files in source mode. The config folder is
// absent because it ships beside these files but is not listed for installation.
const Files kInstallable = {
    {"lua/Main.lua.bytes", "local b = require('a.b')\nreturn b.value + 1\n"},
    {"lua/a/b.lua.bytes", "return {value = 41, name = 'b', kind = 'module'}\n"},
    {"pb/proto/login.pb.bytes", ""},  // scrambled; checked apart
    {"sounds/click.ogg", std::string(3000, 'o')},
    {"text/shared.txt", "reached through a link"},
};

// files.txt as the installer gets it: decompressed from the packaged LZMA form.
std::string Decompress(const fs::path& dir, const std::string& lzma) {
  // Both helper files go into the folder the caller passes. Callers pass root_, which lies outside
  // the package, so snapshots of the output do not pick them up; a second call overwrites them.
  WriteFile(dir / "list.lzma", lzma);
  Util::DecompressFileLZMA((dir / "list.lzma").string(), (dir / "list.txt").string());
  return ReadFile(dir / "list.txt");
}

// Every installable file is listed once, sorted, with the md5 of the bytes that ship.
void ExpectListMatches(const std::string& list, const Files& tree) {
  // Collects the paths in list order, so the final comparison catches a missing, repeated or
  // misplaced line. The list file itself is left out of the expected paths, as it cannot contain
  // its own md5.
  std::vector<std::string> listed;
  for (const auto& [path, md5] : ListLines(list)) {
    listed.push_back(path);
    // Guards the at call on the next line. It only leaves this helper, not the calling test.
    ASSERT_TRUE(tree.count(path)) << path;
    EXPECT_EQ(md5, Util::md5(tree.at(path))) << path;
  }
  std::vector<std::string> expected;
  for (const auto& [path, bytes] : tree)
    if (path != "files.txt.zip.bytes") expected.push_back(path);
  EXPECT_EQ(listed, expected);  // std::map order: sorted by bytes
}

void ExpectInstallableTree(const Files& tree) {
  for (const auto& [path, bytes] : kInstallable) {
    ASSERT_TRUE(tree.count(path)) << path;
    // Files under pb/ are scrambled when packed, so their bytes are not compared here but undone
    // and checked below.
    if (path.rfind("pb/", 0) != 0) {
      EXPECT_EQ(tree.at(path), bytes) << path;
    }
  }
  const std::string pb = tree.at("pb/proto/login.pb.bytes");
  const std::string original("\x0a\x05login\x00\x01", 9);
  EXPECT_NE(pb, original);
  // XOR with the same key twice gives back the input, so scrambling the packed bytes again must
  // yield the original nine.
  EXPECT_EQ(Util::Xor(pb, AppFramework::AppConst::PbxorKey), original);
}

TEST_F(PackTest, FilesRouteWritesTheDocumentedPackages) {
  // A pb_key equal to the host's own key is accepted; the case "foreign pb key" further down
  // covers a different one.
  MakeProject(R"({"route": "files", "main_version": 7, "pb_key": ")" +
              AppFramework::AppConst::PbxorKey + "\"}");
  const PackResult r = PackOk(out_);
  EXPECT_EQ(r.linuxDir, out_ / "mygame.linux");
  EXPECT_EQ(r.apk, out_ / "mygame.apk");
  const auto stamp = apphost::ParseStamp(ReadFile(out_ / "mygame.stamp"));
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->digest, r.digest);
  EXPECT_EQ(stamp->files.size(), 10u);  // game.json and every project file the packer reads
  // The link is recorded under its own path in the project, not under the path of its target.
  EXPECT_TRUE(stamp->Find("Assets/StreamingAssets/text/shared.txt"));
  EXPECT_THAT(Keys(FilesOnly(Snapshot(out_))),
              ::testing::Contains("mygame.apk"));  // and nothing left from staging:
  for (const auto& [path, bytes] : Snapshot(out_)) {
    EXPECT_TRUE(path.rfind("mygame.", 0) == 0) << path;
  }

  const Files content = Snapshot(out_ / "mygame.linux/StreamingAssets");
  EXPECT_THAT(
      Keys(FilesOnly(content)),
      ::testing::ElementsAre("config/config.json", "config/unzip_bg.jpg", "files.txt.zip.bytes",
                             "lua/Main.lua.bytes", "lua/a/b.lua.bytes", "pb/proto/login.pb.bytes",
                             "sounds/click.ogg", "text/shared.txt"));
  // The packer adds main_version to the project's config and keeps the server entry; the exact
  // text also fixes the key order, the indentation and the final newline.
  EXPECT_EQ(content.at("config/config.json"),
            "{\n  \"main_version\": 7,\n  \"server\": \"127.0.0.1\"\n}\n");
  EXPECT_EQ(content.at("config/unzip_bg.jpg"), "jpeg bytes");
  ExpectInstallableTree(content);

  // The two config files ship but are not in the installer's list, so they are taken out before
  // the list is compared with the tree. Five listed files remain beside the list itself.
  Files tree = FilesOnly(content);
  tree.erase("config/config.json");
  tree.erase("config/unzip_bg.jpg");
  const std::string list = Decompress(root_, content.at("files.txt.zip.bytes"));
  ExpectListMatches(list, tree);
  EXPECT_EQ(r.listedFiles, 5u);

  // Resources carries the project's built-in files and a second copy of the compressed list, which
  // must equal the one in StreamingAssets.
  const Files resources = FilesOnly(Snapshot(out_ / "mygame.linux/Resources"));
  EXPECT_THAT(Keys(resources), ::testing::ElementsAre("files.txt.zip.bytes", "hello.txt"));
  EXPECT_EQ(resources.at("files.txt.zip.bytes"), content.at("files.txt.zip.bytes"));

  // The Android package holds the same bytes under assets/ and Resources/, in sorted order.
  const auto apk = ZipEntries(ReadFile(out_ / "mygame.apk"));
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& [path, bytes] : FilesOnly(content))
    expected.emplace_back("assets/" + path, bytes);
  for (const auto& [path, bytes] : resources) expected.emplace_back("Resources/" + path, bytes);
  // Sorting the prefixed names puts "Resources/" before "assets/", since capitals sort first.
  // Comparing vectors then checks the order of the archive and finds duplicates, which a map would
  // hide.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(apk, expected);
}

TEST_F(PackTest, ZipRouteShipsTheTreeAsOneArchiveInParts) {
  for (int parts : {1, 3}) {
    SCOPED_TRACE(parts);
    // MakeProject creates a symbolic link, which throws if the link already exists, so the project
    // is cleared for each round. The output stays: the second round has to replace a package of
    // one part by one of three.
    fs::remove_all(game_);
    MakeProject(R"({"route": "zip", "zip_parts": )" + std::to_string(parts) +
                R"(, "main_version": 2})");
    PackOk(out_);
    const Files content = FilesOnly(Snapshot(out_ / "mygame.linux/StreamingAssets"));
    std::vector<std::string> expected = {"config/config.json", "config/unzip_bg.jpg"};
    nlohmann::json unzips = nlohmann::json::array();
    for (int i = 1; i <= parts; ++i) {
      // The number has three digits, 001 to 003 here; the fixed "00" only works while parts stays
      // below 10.
      expected.push_back("data/res.zip.00" + std::to_string(i));
      unzips.push_back(expected.back());
    }
    EXPECT_EQ(Keys(content), expected);
    const auto config = nlohmann::json::parse(content.at("config/config.json"));
    EXPECT_EQ(config["main_version"], 2);
    EXPECT_EQ(config["unzips"], unzips);

    // Joined in the configured order the parts are one valid archive of the installed tree.
    std::string joined;
    std::vector<size_t> sizes;
    for (const auto& part : unzips) {
      joined += content.at(part.get<std::string>());
      sizes.push_back(content.at(part.get<std::string>()).size());
    }
    // The parts may differ by one byte at most. An archive of 10 bytes in 3 parts would be 4, 3
    // and 3.
    EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()) -
                  *std::min_element(sizes.begin(), sizes.end()),
              1u);
    // Cutting ignores entry borders, so a part is in general not an archive by itself; only the
    // joined bytes are opened.
    const Files tree = ZipFiles(joined);
    EXPECT_THAT(Keys(tree), ::testing::ElementsAre("files.txt.zip.bytes", "lua/Main.lua.bytes",
                                                   "lua/a/b.lua.bytes", "pb/proto/login.pb.bytes",
                                                   "sounds/click.ogg", "text/shared.txt"));
    ExpectInstallableTree(tree);
    ExpectListMatches(Decompress(root_, tree.at("files.txt.zip.bytes")), tree);

    const Files apk = ZipFiles(ReadFile(out_ / "mygame.apk"));
    // The Android package holds the parts as they are, not the files inside them.
    for (const auto& [path, bytes] : content) EXPECT_EQ(apk.at("assets/" + path), bytes) << path;
    EXPECT_EQ(apk.at("Resources/files.txt.zip.bytes"), tree.at("files.txt.zip.bytes"));
  }
}

TEST_F(PackTest, NoSettingsFilePacksWithDefaults) {
  // One script and no game.json: the version falls back to 1, a config file is written although
  // the project has none, and the Lua text is packed unchanged.
  Put("Assets/GameRes/Lua/Main.lua", "return 1\n");
  PackOk(out_);
  const Files content = FilesOnly(Snapshot(out_ / "mygame.linux/StreamingAssets"));
  EXPECT_THAT(Keys(content), ::testing::ElementsAre("config/config.json", "files.txt.zip.bytes",
                                                    "lua/Main.lua.bytes"));
  EXPECT_EQ(content.at("config/config.json"), "{\n  \"main_version\": 1\n}\n");
  EXPECT_EQ(content.at("lua/Main.lua.bytes"), "return 1\n");
}

// Loads a packed chunk the way the host's loader does and runs it with the packaged modules.
std::string RunPacked(const fs::path& luaDir) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  // The search pattern keeps the packed ending, so require('a.b') looks for a/b.lua.bytes below
  // luaDir. The path is pasted into a quoted Lua string and must not contain a quote or a
  // backslash.
  const std::string setup = "package.path = '" + luaDir.string() + "/?.lua.bytes'";
  luaL_dostring(L, setup.c_str());
  const std::string main = ReadFile(luaDir / "Main.lua.bytes");
  std::string result;
  if (luaL_loadbuffer(L, main.data(), main.size(), "@Main") != 0 || lua_pcall(L, 0, 1, 0) != 0)
    result = std::string("error: ") + lua_tostring(L, -1);
  else
    result = lua_tostring(L, -1);
  lua_close(L);
  return result;
}

TEST_F(PackTest, ByteCodeModePacksLoadableByteCode) {
  for (const char* strip : {"false", "true"}) {
    SCOPED_TRACE(strip);
    fs::remove_all(game_);
    MakeProject(std::string(R"({"bytecode": true, "strip_debug": )") + strip + "}");
    PackOk(out_);
    const fs::path lua = out_ / "mygame.linux/StreamingAssets/lua";
    // ESC, L, J is the signature at the start of LuaJIT byte code; the source text would start
    // with "return".
    EXPECT_EQ(ReadFile(lua / "a/b.lua.bytes").rfind("\x1bLJ", 0), 0u);
    EXPECT_EQ(RunPacked(lua), "42");
    // The real runtime binary accepts them too.
    const std::string cmd =
        "luajit -e \"assert(loadfile('" + (lua / "a/b.lua.bytes").string() + "'))\" 2>&1";
    // Runs luajit through the shell, so it has to be on the PATH. loadfile only loads the chunk,
    // and a failed assert gives a nonzero exit status.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

// Same project, two packs (the second under another time zone): every byte equal.
TEST_F(PackTest, PackingTwiceGivesIdenticalBytes) {
  for (const char* route : {"files", "zip"}) {
    SCOPED_TRACE(route);
    fs::remove_all(game_);
    fs::remove_all(root_ / "a");
    fs::remove_all(root_ / "b");
    MakeProject(std::string(R"({"bytecode": true, "zip_parts": 2, "route": ")") + route + "\"}");
    // A table with several constant string keys is the kind of byte code whose layout could vary
    // between two compiler states, so it makes the comparison stricter.
    Put("Assets/GameRes/Lua/tables.lua",
        "return {one = 1, two = 2, three = 3, four = 4, five = 5, six = 6, seven = 7, eight = "
        "8}\n");
    PackOk(root_ / "a");
    const char* tz = std::getenv("TZ");
    // Copies the value because the pointer from getenv may become invalid once setenv changes the
    // variable.
    const std::string saved = tz ? tz : "";
    // Zip entries store their time as local time, so a time zone far from the usual ones would
    // show if the packer let the local clock into the archive.
    setenv("TZ", "Pacific/Kiritimati", 1);
    tzset();
    PackOk(root_ / "b");
    // TZ belongs to the whole process and must be put back for later tests. A variable that was
    // not set is removed again and not set to an empty text. PackOk does not abort the test, so a
    // failed pack still gets here.
    if (tz)
      setenv("TZ", saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    Files a = Snapshot(root_ / "a"), b = Snapshot(root_ / "b");
    EXPECT_EQ(Keys(a), Keys(b));
    // The stamp also records file times, which a second pack may trust where the first could
    // not yet; what it says of the content must agree.
    const auto stampA = apphost::ParseStamp(a["mygame.stamp"]);
    const auto stampB = apphost::ParseStamp(b["mygame.stamp"]);
    ASSERT_TRUE(stampA && stampB);
    EXPECT_EQ(stampA->digest, stampB->digest);
    // Only the stamp is exempt from the byte comparison. The names in both trees were compared
    // above, so walking through a alone is enough.
    a.erase("mygame.stamp");
    for (const auto& [path, bytes] : a) {
      EXPECT_TRUE(b.count(path) && b.at(path) == bytes) << path;
    }
  }
}

TEST_F(PackTest, StampTracksContentSettingsAndPackages) {
  MakeProject(R"({"main_version": 3})");
  // Without any package there is no stamp to trust, so the answer must be no.
  EXPECT_FALSE(apphost::PackageIsCurrent(game_, out_));
  PackOk(out_);
  EXPECT_TRUE(apphost::PackageIsCurrent(game_, out_));

  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const std::vector<Change> changes = {
      // Same size, other bytes: the stamp hashes content, not sizes or times.
      {"Lua content",
       [&] {
         Put("Assets/GameRes/Lua/a/b.lua", "return {value = 42, name = 'b', kind = 'module'}\n");
       }},
      {"settings", [&] { Put("game.json", R"({"main_version": 4})"); }},
      {"new file", [&] { Put("Assets/Resources/more.txt", "x"); }},
      {"removed file", [&] { fs::remove(game_ / "Assets/StreamingAssets/sounds/click.ogg"); }},
      {"linked file", [&] { Put("Assets/Res/shared.txt", "changed behind the link"); }},
      {"deleted package", [&] { fs::remove(out_ / "mygame.apk"); }},
  };
  // The changes add up, but each is followed by a new pack, so the next one starts from a current
  // package and has to be noticed on its own. The deleted package shows that the outputs are
  // looked at too, not just the inputs.
  for (const Change& c : changes) {
    c.apply();
    EXPECT_FALSE(apphost::PackageIsCurrent(game_, out_)) << c.what;
    PackOk(out_);
    EXPECT_TRUE(apphost::PackageIsCurrent(game_, out_)) << c.what;
  }

  // The command packs only when needed.
  ::testing::internal::CaptureStdout();
  // A current package counts as success, so the exit code is 0 as it is after packing.
  EXPECT_EQ(apphost::Pack({game_.string(), out_.string()}), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStdout(), ::testing::HasSubstr("is up to date"));
}

// Project files dated an hour back, far from the window in which the check distrusts times.
class StaleCheckTest : public PackTest {
 public:
  static constexpr const char* kLua = "Assets/GameRes/Lua/a/b.lua";
  static constexpr const char* kOgg = "Assets/StreamingAssets/sounds/click.ogg";

  void SetUp() override {
    PackTest::SetUp();
    MakeProject(R"({"main_version": 3})");
    // Links are skipped because setting a time through a link changes its target, and the target
    // lies in the project and is visited itself.
    for (const auto& e : fs::recursive_directory_iterator(game_))
      if (e.is_regular_file() && !e.is_symlink()) SetAge(e.path(), std::chrono::hours(1));
    PackOk(out_);
    // The derived tests start from a package known to be current, so a later "not current" comes
    // from their own change.
    ASSERT_TRUE(apphost::PackageIsCurrent(game_, out_));
  }

  // Sets the time relative to now; a small age is a fresh time, an hour is an old one.
  static void SetAge(const fs::path& path, std::chrono::seconds age) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
  }
  // Reads the stamp from disk each time, so it sees what the last check wrote back. A file without
  // a record gives a default StampFile after the parse check.
  apphost::StampFile Recorded(const std::string& relative) {
    const auto stamp = apphost::ParseStamp(ReadFile(out_ / "mygame.stamp"));
    EXPECT_TRUE(stamp);
    const apphost::StampFile* f = stamp ? stamp->Find(relative) : nullptr;
    return f ? *f : apphost::StampFile{};
  }
  static std::int64_t MtimeNs(const fs::path& path) {
    const auto t = fs::last_write_time(path).time_since_epoch();
    // The epoch of the file clock depends on the library, so the time is converted to the system
    // clock before it is compared with the nanoseconds in the stamp.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               fs::file_time_type::clock::to_sys(fs::file_time_type(t)).time_since_epoch())
        .count();
  }
};

TEST_F(StaleCheckTest, TouchingWithoutAChangeKeepsThePackageAndRecordsTheNewTime) {
  // Ten minutes instead of an hour: the time differs from the recorded one, which forces a hash,
  // yet is old enough to be recorded again.
  SetAge(game_ / kLua, std::chrono::minutes(10));
  EXPECT_TRUE(apphost::PackageIsCurrent(game_, out_));
  // Written back, so the next start does not hash the file again.
  EXPECT_EQ(Recorded(kLua).mtimeNs, MtimeNs(game_ / kLua));

  // A time the file system may still repeat is recorded as unknown: hashed next time too.
  fs::last_write_time(game_ / kLua, fs::file_time_type::clock::now());
  EXPECT_TRUE(apphost::PackageIsCurrent(game_, out_));
  EXPECT_EQ(Recorded(kLua).mtimeNs, apphost::StampFile::kUnknownTime);
  // With no usable time on record the file is hashed again, and its unchanged bytes still make the
  // package current.
  EXPECT_TRUE(apphost::PackageIsCurrent(game_, out_));
}

TEST_F(StaleCheckTest, OnlyFilesWhoseSizeOrTimeChangedAreHashed) {
  // Other bytes behind the recorded size and time are not read: that is the point of the stat.
  const auto when = fs::last_write_time(game_ / kOgg);
  // Same length as the original, 3000 bytes, and the old time is put back on the next line. Size
  // and time then match the record, so the check answers yes although the bytes differ. This is
  // the accepted limit of comparing by size and time.
  Put(kOgg, std::string(3000, 'x'));
  fs::last_write_time(game_ / kOgg, when);
  EXPECT_TRUE(apphost::PackageIsCurrent(game_, out_));
  // The same bytes under a new time are read, and differ.
  SetAge(game_ / kOgg, std::chrono::minutes(5));
  EXPECT_FALSE(apphost::PackageIsCurrent(game_, out_));
}

TEST_F(StaleCheckTest, ARewriteThatKeepsAFreshTimeIsStillSeen) {
  // Packed moments after the file was written: its time cannot be trusted, so a same-size
  // rewrite that the file system stamps with the same time must not pass as unchanged.
  Put(kLua, "return {value = 40, name = 'b', kind = 'module'}\n");
  PackOk(out_);
  // Taken after the pack and before the rewrite, so that the second version can carry exactly the
  // time of the first. Both versions also have the same length, which leaves only the hash to tell
  // 40 from 43.
  const auto when = fs::last_write_time(game_ / kLua);
  Put(kLua, "return {value = 43, name = 'b', kind = 'module'}\n");
  fs::last_write_time(game_ / kLua, when);
  EXPECT_FALSE(apphost::PackageIsCurrent(game_, out_));
}

TEST_F(StaleCheckTest, ChangedAddedRemovedOrRenamedFilesRepack) {
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // The order matters, as the changes add up: the two files are edited first, and only then is one
  // removed and the other renamed. The rename keeps size and time, so it is noticed by the path
  // alone.
  const std::vector<Change> changes = {
      {"content, same size",
       [&] {
         // Has the same length as the text before it. The new time set next is what makes the
         // check read the file.
         Put(kLua, "return {value = 42, name = 'b', kind = 'module'}\n");
         SetAge(game_ / kLua, std::chrono::minutes(30));
       }},
      {"size", [&] { Put(kOgg, std::string(3001, 'o')); }},
      {"added", [&] { Put("Assets/StreamingAssets/sounds/new.ogg", "n"); }},
      {"removed", [&] { fs::remove(game_ / kOgg); }},
      {"renamed", [&] { fs::rename(game_ / kLua, game_ / "Assets/GameRes/Lua/a/c.lua"); }},
  };
  for (const Change& c : changes) {
    c.apply();
    EXPECT_FALSE(apphost::PackageIsCurrent(game_, out_)) << c.what;
    ::testing::internal::CaptureStdout();
    // Here Pack has to do the work itself; the missing "is up to date" message shows that it did
    // not stop early, and the check after it confirms the new stamp.
    EXPECT_EQ(apphost::Pack({game_.string(), out_.string()}), 0) << c.what;
    EXPECT_THAT(::testing::internal::GetCapturedStdout(),
                ::testing::Not(::testing::HasSubstr("is up to date")))
        << c.what;
    EXPECT_TRUE(apphost::PackageIsCurrent(game_, out_)) << c.what;
  }
}

TEST_F(StaleCheckTest, ADamagedStampMeansRepack) {
  const std::string good = ReadFile(out_ / "mygame.stamp");
  const auto lines = [&] {
    std::vector<std::string> v;
    std::istringstream in(good);
    // getline removes the newline, so it is added again; the lengths of these lines then work as
    // byte offsets into the file.
    for (std::string l; std::getline(in, l);) v.push_back(l + "\n");
    return v;
  }();
  ASSERT_GT(lines.size(), 3u);
  // Replaces one hex digit at `at` by another, so the text still parses.
  auto otherDigit = [&](std::size_t at) {
    std::string s = good;
    // Picks a digit that surely differs: 0 becomes 1, and anything else becomes 0.
    s[at] = s[at] == '0' ? '1' : '0';
    return s;
  };
  // Three lines come before the records: the second starts with the digest and the third with the
  // inputs, which is why otherDigit is called with the sums of the line lengths.
  const std::size_t firstRecord = lines[0].size() + lines[1].size() + lines[2].size();
  // A record reads size, time, md5, then path, separated by spaces. Skipping two spaces from the
  // start of the record lands on the first digit of the md5.
  const std::size_t firstMd5 = good.find(' ', good.find(' ', firstRecord) + 1) + 1;
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"older format: the digest alone", lines[1]},
      {"cut inside a line", good.substr(0, good.size() - 7)},
      {"no final newline", good.substr(0, good.size() - 1)},
      {"a file's record twice", good + lines[3]},
      {"digest changed", otherDigit(lines[0].size())},
      // The file's stat still matches, so only the checksum can tell.
      {"a recorded md5 changed", otherDigit(firstMd5)},
      {"inputs changed", otherDigit(lines[0].size() + lines[1].size())},
      {"garbage", std::string("\x00\xff\n", 3)},
  };
  for (const auto& [what, text] : damaged) {
    WriteFile(out_ / "mygame.stamp", text);
    EXPECT_FALSE(apphost::PackageIsCurrent(game_, out_)) << what;
  }
  // The original text is accepted again, so the refusals above came from the damage and not from a
  // change in the project.
  WriteFile(out_ / "mygame.stamp", good);
  EXPECT_TRUE(apphost::PackageIsCurrent(game_, out_));

  // Whole, but written by a packer of another format, runtime or pb key.
  auto other = apphost::ParseStamp(good);
  ASSERT_TRUE(other);
  // FormatStamp writes this as a well-formed stamp with a matching checksum, so only the
  // comparison of inputs is left to refuse it.
  other->inputs = std::string(32, '0');
  WriteFile(out_ / "mygame.stamp", apphost::FormatStamp(*other));
  EXPECT_FALSE(apphost::PackageIsCurrent(game_, out_));
}

// A stamp of a large project is read alongside the listing: an edit, and damage only the
// checksum can tell, are seen there too.
TEST_F(StaleCheckTest, ALargeProjectsStampIsCheckedAsASmallOnesIs) {
  // Spreads the files over folders of 100, so file 1499 lies in m14. Each holds its own number as
  // text.
  for (int i = 0; i < 1500; ++i)
    Put("Assets/StreamingAssets/many/m" + std::to_string(i / 100) + "/f" + std::to_string(i) +
            ".txt",
        std::to_string(i));
  // The new files carry the current time; backdating them lets the check rely on their times.
  for (const auto& e : fs::recursive_directory_iterator(game_))
    if (e.is_regular_file() && !e.is_symlink()) SetAge(e.path(), std::chrono::hours(1));
  PackOk(out_);
  const std::string good = ReadFile(out_ / "mygame.stamp");
  // If the stamp were smaller, the test would still pass but no longer exercise the reading on a
  // separate thread.
  ASSERT_GT(good.size(), 100u * 1024) << "large enough to be read on a thread of its own";
  EXPECT_TRUE(apphost::PackageIsCurrent(game_, out_));

  // A digit of a late record's md5: the file's stat still matches, so only the checksum tells.
  std::string damaged = good;
  // Finds the last newline before the path and steps past it to the start of that record; the next
  // line then skips size and time to reach the md5.
  const std::size_t line = good.rfind('\n', good.find("m14/f1499.txt")) + 1;
  const std::size_t md5 = good.find(' ', good.find(' ', line) + 1) + 1;
  damaged[md5] = damaged[md5] == '0' ? '1' : '0';
  WriteFile(out_ / "mygame.stamp", damaged);
  EXPECT_FALSE(apphost::PackageIsCurrent(game_, out_));
  WriteFile(out_ / "mygame.stamp", good);
  EXPECT_TRUE(apphost::PackageIsCurrent(game_, out_));

  // Six bytes replace four, so the size alone reveals the edit.
  Put("Assets/StreamingAssets/many/m14/f1499.txt", "edited");
  EXPECT_FALSE(apphost::PackageIsCurrent(game_, out_));
}

// Large enough for the listing to read folders on several threads: the result must not
// depend on which thread read what, and names that share a prefix with a folder ("a-c", "a.b"
// beside the folder "a") must come out in byte order of the whole path.
TEST_F(PackTest, ListingALargeProjectKeepsPathOrderSizesAndTimes) {
  std::map<std::string, std::size_t> expected;  // relative path -> size
  for (int d = 0; d < 24; ++d)
    for (int f = 0; f < 30; ++f) {
      const std::string rel = "d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt";
      // The sizes d * 31 + f are all different, as f stays below 30, so a size attached to the
      // wrong path is noticed. File d0/f0 is empty and covers size 0.
      Put("Assets/StreamingAssets/" + rel, std::string(static_cast<std::size_t>(d * 31 + f), 'x'));
      expected[rel] = static_cast<std::size_t>(d * 31 + f);
    }
  // In byte order '-' comes before '.', and '.' before '/', so the right sequence is a-c, a-d/x,
  // a.b, a/x, a/y.b, ab. Sorting folder by folder on bare names would place the content of "a"
  // first.
  for (const char* rel : {"a-c", "a-d/x", "a.b", "a/x", "a/y.b", "ab"}) {
    Put(std::string("Assets/StreamingAssets/") + rel, rel);
    expected[rel] = std::string(rel).size();
  }
  // A link to a folder is followed: the files of d3 are expected a second time under linked/, with
  // sizes from 93 up.
  fs::create_symlink("d3", game_ / "Assets/StreamingAssets/linked");
  for (int f = 0; f < 30; ++f)
    expected["linked/f" + std::to_string(f) + ".txt"] = static_cast<std::size_t>(3 * 31 + f);

  // Thread timing differs from run to run, so a single pass could be right by chance.
  for (int run = 0; run < 3; ++run) {
    std::vector<apphost::ProjectFile> files;
    std::string error;
    ASSERT_TRUE(apphost::ListProjectFiles(game_, "Assets/StreamingAssets", files, &error)) << error;
    std::vector<std::string> got;
    for (const auto& f : files) {
      got.push_back(f.relative);
      // An unexpected path is compared with size 0 so that at does not throw; the comparison of
      // the full lists below reports it in any case.
      EXPECT_EQ(f.size, expected.count(f.relative) ? expected.at(f.relative) : 0) << f.relative;
      EXPECT_EQ(
          f.mtimeNs,
          std::chrono::duration_cast<std::chrono::nanoseconds>(
              fs::file_time_type::clock::to_sys(fs::last_write_time(f.path)).time_since_epoch())
              .count())
          << f.relative;
    }
    std::vector<std::string> want;  // std::map order: bytes of the whole path
    for (const auto& [rel, size] : expected) want.push_back(rel);
    EXPECT_EQ(got, want);
  }
}

TEST(PackStamp, RoundTripsAnyPathBytes) {
  apphost::Stamp stamp;
  stamp.digest = std::string(32, 'a');
  stamp.inputs = std::string(32, 'b');
  auto md5 = [](char digit) {
    apphost::StampFile::Md5 m;
    m.fill(digit);
    return m;
  };
  // The first path contains a space, a newline and a colon, the characters that also separate the
  // parts of a record. It can only be read back because its length in bytes is written before it.
  stamp.files = {{"a b/c\nd:e", {12, 1700000000123456789, md5('0')}},
                 {"z", {0, apphost::StampFile::kUnknownTime, md5('f')}}};
  const std::string text = apphost::FormatStamp(stamp);
  const auto back = apphost::ParseStamp(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, stamp);
  // The added line has the form of a record, with size, time, md5 and then "1:z" for a path of one
  // byte. It is still refused, because text changed after formatting no longer agrees with the
  // stamp.
  EXPECT_FALSE(apphost::ParseStamp(text + "0 0 " + std::string(32, '0') + " 1:z\n"));
}

// A prefab of one object whose Image shows `sprite`.
std::string ImagePrefab(const std::string& sprite) {
  // The path is pasted into the JSON without escaping, so it must not contain quotes or
  // backslashes. The object is called "self", and that name appears in the expected error
  // messages.
  return R"({"objects": [{"id": 1, "name": "self", "layer": 5, "rectTransform": {},)"
         R"( "components": [{"type": "Image", "fields": {"sprite": ")" +
         sprite + R"("}}]}]})";
}

// Names an image under Assets/Res, which is packed into a bundle, so the scene is refused when it
// lies in Assets/Scenes.
const char* kBundleSpriteScene =
    R"({"objects": [{"name": "Hero", "components": [{"type": "SpriteRenderer",)"
    R"( "fields": {"sprite": "Assets/Res/Hero/hero.png"}}]}]})";

TEST_F(PackTest, BadProjectsFailClearlyAndLeaveThePreviousPackage) {
  // apply breaks a valid project in one way, and message is a part of the error that must come
  // back, not the full text.
  struct Case {
    const char* name;
    std::function<void(PackTest&)> apply;
    std::string message;
  };
  const std::string key = AppFramework::AppConst::PbxorKey;
  const std::vector<Case> cases = {
      {"settings do not parse", [](PackTest& t) { t.Put("game.json", "{\"route\": "); },
       "game.json: does not parse"},
      {"unknown route", [](PackTest& t) { t.Put("game.json", R"({"route": "ftp"})"); },
       "unknown route \"ftp\""},
      {"unknown setting", [](PackTest& t) { t.Put("game.json", R"({"zip_part": 2})"); },
       "unknown setting \"zip_part\""},
      {"no parts", [](PackTest& t) { t.Put("game.json", R"({"route": "zip", "zip_parts": 0})"); },
       "\"zip_parts\" must be an integer of at least 1"},
      {"too many parts",
       [](PackTest& t) { t.Put("game.json", R"({"route": "zip", "zip_parts": 100000})"); },
       "\"zip_parts\" must be at most 999"},
      {"version text", [](PackTest& t) { t.Put("game.json", R"({"main_version": "1.0.0"})"); },
       "\"main_version\" must be an integer"},
      {"version fraction", [](PackTest& t) { t.Put("game.json", R"({"main_version": 2.5})"); },
       "\"main_version\" must be an integer"},
      {"version negative", [](PackTest& t) { t.Put("game.json", R"({"main_version": -1})"); },
       "\"main_version\" must be an integer of at least 0"},
      {"foreign pb key",
       [key](PackTest& t) { t.Put("game.json", R"({"pb_key": "x)" + key + "\"}"); },
       "\"pb_key\" differs from this host's key"},
      {"Lua syntax error",
       [](PackTest& t) {
         // Byte code mode is switched on here; the next case has no such setting and must report a
         // syntax error as well, so sources are checked in both modes.
         t.Put("game.json", R"({"bytecode": true})");
         t.Put("Assets/GameRes/Lua/ui/bad.lua", "local a = 1\nlocal = 2\n");
       },
       "Assets/GameRes/Lua/ui/bad.lua:2:"},
      {"Lua syntax error in source mode",
       [](PackTest& t) { t.Put("Assets/GameRes/Lua/bad.lua", "if then end"); },
       "Assets/GameRes/Lua/bad.lua:1:"},
      {"link out of the project",
       [](PackTest& t) {
         // The target lies in root_, beside the project and not in it; a link that stays inside
         // the project, like text/shared.txt, is allowed.
         WriteFile(t.root_ / "secret.txt", "outside");
         fs::create_symlink(t.root_ / "secret.txt", t.game_ / "Assets/StreamingAssets/secret.txt");
       },
       "Assets/StreamingAssets/secret.txt: symbolic link points outside the project"},
      {"folder loop",
       [](PackTest& t) { fs::create_symlink(".", t.game_ / "Assets/Resources/loop"); },
       "Assets/Resources/loop: symbolic link makes a folder loop"},
      {"pb names equal once lower-cased",
       [](PackTest& t) { t.Put("Assets/GameRes/pb/proto/login.pb", "x"); },
       "would both be packed as pb/proto/login.pb.bytes"},
      {"file named like the installer's list",
       [](PackTest& t) { t.Put("Assets/StreamingAssets/files.txt", "x|y"); },
       "Assets/StreamingAssets/files.txt: the installer keeps its own files.txt"},
      // A sprite field naming a prefab would make a bundle depend on itself or ring with another.
      {"sprite field naming its own prefab",
       [](PackTest& t) {
         t.Put("Assets/Res/A/self.prefab", ImagePrefab("Assets/Res/A/self.prefab"));
       },
       "Assets/Res/A/self.prefab: self: Image.sprite: asset 'Assets/Res/A/self.prefab' is a "
       "GameObject, "
       "not a Sprite"},
      {"sprite fields naming each other's prefabs",
       [](PackTest& t) {
         // Both files are written before packing, so each reference leads to an existing asset.
         // The refusal is therefore about its type, not about a missing file.
         t.Put("Assets/Res/A/a.prefab", ImagePrefab("Assets/Res/B/b.prefab"));
         t.Put("Assets/Res/B/b.prefab", ImagePrefab("Assets/Res/A/a.prefab"));
       },
       "Image.sprite: asset 'Assets/Res/B/b.prefab' is a GameObject, not a Sprite"},
      {"event field naming an image",
       [](PackTest& t) {
         t.Put("Assets/Res/A/icon.png", "not read");
         t.Put("Assets/Res/A/l.prefab",
               R"({"objects": [{"id": 1, "name": "l", "components": [{"type": "GameEventListener",)"
               R"( "fields": {"Event": "Assets/Res/A/icon.png"}}]}]})");
       },
       "GameEventListener.Event: asset 'Assets/Res/A/icon.png' is a Texture2D, not a GameEvent"},
      // A scene of Assets/Scenes loads no bundle: a bundle's asset would be blank on a device.
      {"scene naming an asset packed into a bundle",
       [](PackTest& t) {
         // The content is no real image, and the case still ends with the error about the bundle,
         // not one about decoding.
         t.Put("Assets/Res/Hero/hero.png", "not read");
         t.Put("Assets/Scenes/Level.scene", kBundleSpriteScene);
       },
       "Assets/Scenes/Level.scene: Hero: SpriteRenderer.sprite: 'Assets/Res/Hero/hero.png' is "
       "packed "
       "into the bundle res/hero.unity3d.bytes, which a scene of Assets/Scenes does not load"},
      {"scene naming a built-in resource that is not there",
       [](PackTest& t) {
         t.Put("Assets/Scenes/Level.scene",
               R"({"objects": [{"name": "Hero", "components": [{"type": "SpriteRenderer",)"
               R"( "fields": {"sprite": "Assets/Resources/none.png"}}]}]})");
       },
       "Assets/Scenes/Level.scene: refers to 'Assets/Resources/none.png', which is not an asset of "
       "the project"},
      {"scene with a misspelt component type",
       [](PackTest& t) {
         t.Put("Assets/Scenes/Level.scene",
               R"({"objects": [{"name": "Hero", "components": [{"type": "SpriteRendrer"}]}]})");
       },
       "Assets/Scenes/Level.scene: Hero: unknown component type \"SpriteRendrer\" (did you mean "
       "\"SpriteRenderer\"?)"},
      {"config that is no object",
       [](PackTest& t) { t.Put("Assets/StreamingAssets/config/config.json", "[1]"); },
       "config/config.json: must hold a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Project and output are rebuilt for each case, so one broken project cannot influence the
    // next and a good package exists that could be damaged.
    fs::remove_all(game_);
    fs::remove_all(out_);
    MakeProject(R"({"main_version": 5})");
    PackOk(out_);
    const Files before = Snapshot(out_);
    c.apply(*this);

    std::string error;
    const PackResult r = PackGame(game_, out_, &error);
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(error, ::testing::HasSubstr(c.message));
    // The snapshots hold folders, names and bytes, so a leftover temporary file or an emptied
    // folder counts as a change too.
    EXPECT_TRUE(Snapshot(out_) == before) << "the previous package changed";

    // Into a folder that did not exist, a failed pack creates nothing.
    EXPECT_FALSE(PackGame(game_, root_ / "fresh", &error).ok);
    EXPECT_FALSE(fs::exists(root_ / "fresh"));
  }
}

TEST(PackSettings, ValidSettingsAndDefaults) {
  const apphost::PackSettings d;
  EXPECT_EQ(d.route, apphost::PackRoute::Files);
  EXPECT_EQ(d.mainVersion, 1);
  EXPECT_FALSE(d.bytecode);

  std::string error;
  // 2147483647 is the largest 32-bit signed integer. One more, tested below, has to be refused and
  // must not wrap to a negative version.
  auto s = apphost::ParsePackSettings(
      R"({"route": "zip", "zip_parts": 4, "main_version": 2147483647, "bytecode": true,
          "strip_debug": true, "pb_key": ""})",
      &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->route, apphost::PackRoute::Zip);
  EXPECT_EQ(s->zipParts, 4);
  EXPECT_EQ(s->mainVersion, 2147483647);
  EXPECT_TRUE(s->bytecode && s->stripDebug);
  EXPECT_FALSE(apphost::ParsePackSettings(R"({"main_version": 2147483648})", &error));
  EXPECT_FALSE(apphost::ParsePackSettings(R"({"bytecode": "yes"})", &error));
  // Valid JSON alone is not enough: the top level has to be an object.
  EXPECT_FALSE(apphost::ParsePackSettings("[]", &error));
}

}  // namespace

// Scenes of Assets/Scenes pack with every declared component type, the host's too, whether or
// not the project has bundles; and development mode refuses what the packer refuses, with the
// same message, as both read through one reader.
TEST_F(PackTest, ScenesPackWithHostTypesAndDevelopmentRefusesWhatThePackerRefuses) {
  MakeProject(R"({"main_version": 1})");
  // The listener's target refers to id 1, the object it sits on, and calls SetActive with a bool
  // argument. It is a valid scene, so it has to pack here and load in development mode later.
  Put("Assets/Scenes/Events.scene",
      R"({"objects": [{"id": 1, "name": "Door", "components": [{"type": "GameEventListener",)"
      R"( "fields": {"response": [{"target": {"ref": 1}, "method": "SetActive", "mode": "bool",)"
      R"( "argument": false}]}}, {"type": "Canvas", "fields": {"sortingOrder": 2}}]}]})");
  PackOk(out_);

  // Added only after the successful pack, so that the failure that follows is due to the Level
  // scene.
  Put("Assets/Res/Hero/hero.png", "not read");
  Put("Assets/Scenes/Level.scene", kBundleSpriteScene);
  std::string packError;
  ASSERT_FALSE(PackGame(game_, out_, &packError).ok);

  engine::Engine engine;
  engine::ScopedLogCapture log;
  // Sets the source folder for static state that outlives this test's variables, which is why it
  // is cleared again once both scenes have been tried.
  engine::AssetDatabase::SetSourceFolder((game_ / "Assets").string());
  EXPECT_FALSE(engine::SceneManager::LoadScene("Level"));
  EXPECT_TRUE(engine::SceneManager::LoadScene("Events"));
  engine::AssetDatabase::SetSourceFolder({});
  // Cuts off whatever the packer writes before the scene's path, so the rest can be looked up in
  // the log. If the path were missing, find would return npos and substr would throw, which fails
  // the test.
  const std::string refusal = packError.substr(packError.find("Assets/Scenes/Level.scene"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, refusal)) << "packer: " << packError;
}

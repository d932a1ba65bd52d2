/*
 * Exercises the Prefs key-value store against real SQLite files: typed reads, persistence, sharing
 * between processes, recovery from damage, and choice of the default path. Each test works inside
 * its own TempDir, so stores do not leak from one test to another. Durability is checked by
 * opening a second Prefs on the same path, and failure handling by capturing the log while the
 * constructor runs. The log capture has to exist before the store under test is constructed,
 * because the expected errors are logged during opening.
 */
#include "platform/engine/device/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform/engine/base/log.h"
#include "tests/engine/support_fixture.h"

namespace engine {
namespace {

using testing::ProfileScope;
using testing::TempDir;
using testing::WriteFile;

// Lists the files beside `path` whose names begin with its file name plus ".corrupt-". For
// "prefs.sqlite" that matches "prefs.sqlite.corrupt-1" but not the live "prefs.sqlite". Names
// containing "-wal" are left out, so a write-ahead log moved along with its database does not add
// to the count.
std::vector<std::string> AsideFiles(const std::string& path) {
  std::vector<std::string> found;
  const std::filesystem::path p(path);
  const std::string prefix = p.filename().string() + ".corrupt-";
  for (const auto& entry : std::filesystem::directory_iterator(p.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.find("-wal") == std::string::npos)
      found.push_back(entry.path().string());
  }
  return found;
}

// Runs raw SQL on a file without going through Prefs, creating the file if needed. The ASSERT
// macros return from the function on failure, which is why it must return void.
void Exec(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(Prefs, ValuesAreTypedAndMissingOrMistypedKeysGiveTheDefault) {
  TempDir dir;
  Prefs prefs(dir / "prefs.sqlite");
  ASSERT_TRUE(prefs.IsOpen());
  EXPECT_TRUE(prefs.SetInt("count", 5));
  EXPECT_TRUE(prefs.SetFloat("volume", 0.7f));
  EXPECT_TRUE(prefs.SetString("name", "player"));

  EXPECT_EQ(prefs.GetInt("count"), 5);
  EXPECT_FLOAT_EQ(prefs.GetFloat("volume"), 0.7f);
  EXPECT_EQ(prefs.GetString("name"), "player");

  // Reads do not convert between types: "count" holds the integer 5, yet GetFloat gives the
  // default 2.5 and GetString gives "d".
  EXPECT_EQ(prefs.GetInt("name", 7), 7);
  EXPECT_EQ(prefs.GetString("count", "d"), "d");
  EXPECT_FLOAT_EQ(prefs.GetFloat("count", 2.5f), 2.5f);
  EXPECT_EQ(prefs.GetInt("volume", -1), -1);
  EXPECT_EQ(prefs.GetInt("missing", 42), 42);
  EXPECT_EQ(prefs.GetString("missing"), "");

  // A key rewritten with another type takes the new type.
  EXPECT_TRUE(prefs.SetString("count", "five"));
  EXPECT_EQ(prefs.GetInt("count", -1), -1);
  EXPECT_EQ(prefs.GetString("count"), "five");

  EXPECT_TRUE(prefs.HasKey("volume"));
  EXPECT_TRUE(prefs.DeleteKey("volume"));
  EXPECT_FALSE(prefs.HasKey("volume"));
  EXPECT_TRUE(prefs.DeleteKey("volume"));  // deleting a missing key is no failure
  EXPECT_TRUE(prefs.DeleteAll());
  EXPECT_FALSE(prefs.HasKey("name"));
  EXPECT_FALSE(prefs.HasKey("count"));
}

TEST(Prefs, EveryWriteSurvivesReopeningWithoutSave) {
  TempDir dir;
  const std::string path = dir / "nested/deeper/prefs.sqlite";  // folders are created
  // The explicit length 4 keeps the embedded NUL and the 0xff byte; without it the string would
  // end after "a".
  const std::string binary("a\0b\xff", 4);
  {
    // The inner scope destroys the store before the file is opened again, and Save is never
    // called.
    Prefs prefs(path);
    prefs.SetInt("main_version", 3);
    prefs.SetInt("min", INT_MIN);
    prefs.SetFloat("pi", 3.14159274f);
    prefs.SetString("utf8", "资源不存在");
    prefs.SetString("binary", binary);
    prefs.SetInt("gone", 1);
    prefs.DeleteKey("gone");
  }
  Prefs reopened(path);
  EXPECT_EQ(reopened.GetInt("main_version"), 3);
  EXPECT_EQ(reopened.GetInt("min"), INT_MIN);
  EXPECT_EQ(reopened.GetFloat("pi"), 3.14159274f);  // exact: stored wider than a float
  EXPECT_EQ(reopened.GetString("utf8"), "资源不存在");
  EXPECT_EQ(reopened.GetString("binary"), binary);
  EXPECT_FALSE(reopened.HasKey("gone"));
}

TEST(Prefs, TwoProcessesShareOneFile) {
  TempDir dir;
  const std::string path = dir / "prefs.sqlite";
  Prefs parent(path);
  ASSERT_TRUE(parent.IsOpen());
  parent.SetInt("from_parent", 1);

  // Both write at the same time; the busy time-out serialises them without losing a write.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = true;
    {
      // The child opens its own store, since an SQLite connection must not be carried across a
      // fork.
      Prefs prefs(path);
      ok = prefs.IsOpen() && prefs.GetInt("from_parent") == 1;
      for (int i = 0; i < 100 && ok; ++i) ok = prefs.SetInt("child_" + std::to_string(i), i);
      ok = ok && prefs.SetString("child_done", "yes");
    }
    // _exit skips the destructors of the inherited `parent` and `dir`, so the child cannot delete
    // the folder still in use. The child's own store was already closed by the block above.
    _exit(ok ? 0 : 1);
  }
  bool allParentWrites = true;
  // `&=` does not short-circuit, so all 100 writes are attempted even after one fails.
  for (int i = 0; i < 100; ++i) allParentWrites &= parent.SetInt("parent_" + std::to_string(i), i);
  int status = 0;
  // Waiting here guarantees that the child has finished writing before its keys are read.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(allParentWrites);

  // The parent's open store sees the child's writes without reopening.
  EXPECT_EQ(parent.GetString("child_done"), "yes");
  // The default -1 lies outside 0 to 99, so a lost write shows up even for i = 0.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(parent.GetInt("child_" + std::to_string(i), -1), i);
    EXPECT_EQ(parent.GetInt("parent_" + std::to_string(i), -1), i);
  }
}

TEST(Prefs, CorruptFileIsReportedSetAsideAndReplacedByAnEmptyStore) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"not a database",
       [](const std::string& path) { WriteFile(path, std::string(4096, 'x') + "garbage"); }},
      {"damaged pages",
       [](const std::string& path) {
         {
           // The 2000 values of 64 bytes come to 128000 bytes, enough to fill pages well past the
           // range overwritten below. The store must be closed before its file is edited.
           Prefs prefs(path);
           for (int i = 0; i < 2000; ++i)
             prefs.SetString("key" + std::to_string(i), std::string(64, 'v'));
           prefs.Save();
         }
         // A leftover log could be replayed over the damaged pages and hide the damage.
         std::filesystem::remove(path + "-wal");
         std::filesystem::remove(path + "-shm");
         std::string bytes = testing::ReadFile(path);
         ASSERT_GT(bytes.size(), 16384u);
         // Scribble over interior pages, leaving the header readable.
         for (size_t i = 4096; i < 16384; ++i) bytes[i] = static_cast<char>(i * 7);
         WriteFile(path, bytes);
       }},
      {"someone else's table",
       [](const std::string& path) {
         // This file is a valid database; only the columns of its `prefs` table differ, so the
         // schema has to be checked as well as the bytes.
         Exec(path, "CREATE TABLE prefs(a, b); INSERT INTO prefs VALUES(1, 2);");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "prefs.sqlite";
    c.make(path);
    // Taken before Prefs opens the path, because opening moves this file aside and puts a new one
    // in its place.
    const std::string original = testing::ReadFile(path);

    ScopedLogCapture capture;
    Log::SetStderrEnabled(false);
    Prefs prefs(path);
    Log::SetStderrEnabled(true);

    EXPECT_TRUE(capture.Contains(LogLevel::Error, "corrupt"));
    const auto aside = AsideFiles(path);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(testing::ReadFile(aside[0]) == original)
        << "the set-aside file must keep its bytes";
    ASSERT_TRUE(prefs.IsOpen());
    // The "damaged pages" case wrote "key1", so its absence shows that no old rows were carried
    // over.
    EXPECT_FALSE(prefs.HasKey("key1"));
    EXPECT_TRUE(prefs.SetInt("fresh", 1));
    EXPECT_EQ(Prefs(path).GetInt("fresh"), 1);
  }
}

TEST(Prefs, UnopenableLocationLogsAndActsAsAnEmptyReadOnlyStore) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  ScopedLogCapture capture;
  Log::SetStderrEnabled(false);
  Prefs prefs(dir / "file/prefs.sqlite");  // a folder that is a file
  Log::SetStderrEnabled(true);
  EXPECT_FALSE(prefs.IsOpen());
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "cannot open"));
  // A location that cannot be opened must not be mistaken for a damaged file, which would be set
  // aside.
  EXPECT_FALSE(capture.Contains("corrupt"));
  EXPECT_FALSE(prefs.SetInt("a", 1));
  EXPECT_EQ(prefs.GetInt("a", 9), 9);
  prefs.Save();
}

TEST(Prefs, DefaultStoreFollowsTheLaunchProfileOrTheOverride) {
  TempDir one, two;
  {
    // The default path comes from the profile's second folder, giving "data/prefs.sqlite" under
    // `one`.
    ProfileScope scope(LaunchProfile::LinuxPlayer((one / "pkg").string(), (one / "data").string()));
    auto prefs = Prefs::Default();
    EXPECT_EQ(prefs->path(), one / "data/prefs.sqlite");
    prefs->SetInt("main_version_is_new", 1);
    EXPECT_EQ(Prefs::Default(), prefs);  // the same store while the path holds
  }
  {
    ProfileScope scope(
        LaunchProfile::Android((two / "app.zip").string(), (two / "files").string()));
    // Changing the profile makes Default() switch to another file, where the key set above does
    // not exist.
    EXPECT_EQ(Prefs::Default()->path(), two / "files/prefs.sqlite");
    EXPECT_FALSE(Prefs::Default()->HasKey("main_version_is_new"));

    // The override wins over the active profile, and the value written in the first block is read
    // back from its file.
    Prefs::SetDefaultPath(one / "data/prefs.sqlite");
    EXPECT_EQ(Prefs::Default()->GetInt("main_version_is_new"), 1);
    // An empty path clears the override, so the profile decides again.
    Prefs::SetDefaultPath({});
    EXPECT_EQ(Prefs::Default()->path(), two / "files/prefs.sqlite");
  }
}

}  // namespace
}  // namespace engine

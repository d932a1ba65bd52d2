// The persistent key-value preference store (the engine's player preferences), on SQLite.
//
// One table (key, type, value) in WAL mode with a busy time-out, so two processes may share a
// file. Every Set and Delete is its own committed transaction; reads go to the file each time, so
// one process sees another's writes. Values are typed: GetInt of a key that holds a string gives
// the default. A file that is not a database, fails its integrity check, or holds a table of the
// wrong shape is reported at error level, renamed aside ("<file>.corrupt-<timestamp>") and
// replaced by an empty store. No failure throws; a store that cannot be opened at all logs the
// reason, returns defaults and ignores writes.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Prefs {
 public:
  explicit Prefs(std::string path);
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  bool IsOpen() const;
  const std::string& path() const { return path_; }

  int GetInt(std::string_view key, int defaultValue = 0);
  float GetFloat(std::string_view key, float defaultValue = 0.0f);
  std::string GetString(std::string_view key, std::string_view defaultValue = {});
  // Each returns whether the value reached the file.
  bool SetInt(std::string_view key, int value);
  bool SetFloat(std::string_view key, float value);
  bool SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key);
  bool DeleteKey(std::string_view key);
  bool DeleteAll();
  // Writes are already committed; this folds the write-ahead log into the main file.
  void Save();

  // The process-wide store. Its file is the override when one is set, otherwise
  // Application::persistentDataPath() + "/prefs.sqlite"; when that path changes (a new launch
  // profile) the next call opens the new file. Hold the pointer only as long as you need it.
  static std::shared_ptr<Prefs> Default();
  static void SetDefaultPath(std::string path);  // empty: follow the launch profile

 private:
  enum class OpenResult { Ok, Corrupt, Failed };
  OpenResult Open(std::string& reason);
  void Close();
  void SetAside(const std::string& reason);
  bool Write(sqlite3_stmt* stmt, std::string_view what);
  // Inserts or replaces key with its type; bindValue(stmt, column) binds the value.
  template <class BindValue>
  bool Upsert(std::string_view key, const char* type, BindValue bindValue);
  // Step a read statement positioned on key; true when a row of the given type was found.
  bool Lookup(std::string_view key, const char* type);
  void CheckCorruption(int rc);

  std::string path_;
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
};

}  // namespace engine

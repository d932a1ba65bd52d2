/*
 * Keeps typed key-value preferences in a SQLite table. The constructor opens and checks the file.
 * A file found corrupt, then or during a later read or write, goes through SetAside, which renames
 * it and opens a new one in its place. The public operations take one mutex and use statements
 * prepared once in Open, with StmtScope resetting them afterwards. A null db_ means there is no
 * usable store, so reads give defaults and writes return false. Default hands out one shared store
 * and replaces it when the wanted path changes.
 */
#include "platform/engine/device/prefs.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "platform/engine/base/log.h"
#include "platform/engine/device/profile.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kTypeInt = "int";
constexpr const char* kTypeFloat = "float";
constexpr const char* kTypeString = "string";

// Resets a statement and drops its bindings when the scope ends, so a statement never stays
// mid-step holding a read lock. Holds the member's address: recovering from a corrupt file
// replaces the statements while the scope is open.
class StmtScope {
 public:
  explicit StmtScope(sqlite3_stmt*& stmt) : stmt_(&stmt) {}
  ~StmtScope() {
    if (*stmt_) {
      sqlite3_reset(*stmt_);
      sqlite3_clear_bindings(*stmt_);
    }
  }
  StmtScope(const StmtScope&) = delete;
  StmtScope& operator=(const StmtScope&) = delete;

 private:
  sqlite3_stmt** stmt_;
};

// Passes the length explicitly, so the view needs no terminating zero. SQLITE_TRANSIENT makes
// SQLite take its own copy, so the text may go away before the statement is stepped.
void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Extended result codes carry the primary code in the low byte, so the mask catches the variants
// too: SQLITE_CORRUPT_VTAB is 267, and 267 & 0xff is 11, SQLITE_CORRUPT.
bool IsCorruptCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Local time as eight date digits, a dash and six time digits: 15 characters, well within the
// buffer. Two calls in the same second give the same text, which SetAside has to allow for.
std::string Timestamp() {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

std::mutex& DefaultMutex() {
  static std::mutex mutex;
  return mutex;
}

struct DefaultState {
  std::string overridePath;
  std::shared_ptr<Prefs> prefs;
};

// Allocated once and never destroyed, so the state stays usable while other statics are torn down
// at exit. Callers hold DefaultMutex while they touch it.
DefaultState& Defaults() {
  static DefaultState* state = new DefaultState();
  return *state;
}

}  // namespace

// A corrupt file gets one recovery attempt: SetAside calls Open again but never itself, so this
// cannot loop. After any other failure the object still exists, with db_ null.
Prefs::Prefs(std::string path) : path_(std::move(path)) {
  std::lock_guard lock(mutex_);
  std::string reason;
  OpenResult result = Open(reason);
  if (result == OpenResult::Corrupt) {
    SetAside(reason);
  } else if (result == OpenResult::Failed) {
    Log::Error("Prefs: cannot open " + path_ + ": " + reason);
  }
}

Prefs::~Prefs() {
  std::lock_guard lock(mutex_);
  Close();
}

bool Prefs::IsOpen() const {
  return db_ != nullptr;
}

// Leaves either a complete connection with all four statements prepared, or nothing at all: each
// failure path fills reason and calls Close. The result tells the caller whether moving the file
// away could help (Corrupt) or not (Failed).
Prefs::OpenResult Prefs::Open(std::string& reason) {
  std::error_code ec;
  fs::path parent = fs::path(path_).parent_path();
  // A bare file name has no parent to create. An error here is not reported by itself, since
  // opening the file then fails and gives the reason.
  if (!parent.empty()) fs::create_directories(parent, ec);

  int rc =
      sqlite3_open_v2(path_.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails. It holds the message and must still
    // be closed, so the message is copied first.
    reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    Close();
    return IsCorruptCode(rc) ? OpenResult::Corrupt : OpenResult::Failed;
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);

  // The message belongs to the connection, so it has to be copied before Close releases it.
  auto fail = [&](int code) {
    reason = sqlite3_errmsg(db_);
    Close();
    return IsCorruptCode(code) ? OpenResult::Corrupt : OpenResult::Failed;
  };

  // Checks first, before anything writes: a file that is set aside keeps its bytes. The first
  // statement reads the header, so a file that is no database fails here.
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  std::string verdict;
  while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(check, 0);
    if (!verdict.empty()) verdict += "; ";
    verdict += text ? reinterpret_cast<const char*>(text) : "";
  }
  // This statement is a local that Close does not know about, so it is finalized before any of the
  // returns below.
  sqlite3_finalize(check);
  if (rc != SQLITE_DONE) return fail(rc);
  // A sound file yields the single row "ok". Problems come as one or more other rows, joined with
  // "; " for the log.
  if (verdict != "ok") {
    reason = "integrity check failed: " + verdict;
    Close();
    return OpenResult::Corrupt;
  }

  // A table named prefs with other columns is somebody else's file.
  std::string columns;
  rc = sqlite3_prepare_v2(db_, "SELECT name FROM pragma_table_info('prefs') ORDER BY cid", -1,
                          &check, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(check, 0);
    columns += text ? reinterpret_cast<const char*>(text) : "";
    columns += ' ';
  }
  sqlite3_finalize(check);
  if (rc != SQLITE_DONE) return fail(rc);
  // No rows means the table does not exist yet, which is fine because it is created below. The
  // expected table gives exactly "key type value ", trailing space included; a different order or
  // an extra column is refused.
  if (!columns.empty() && columns != "key type value ") {
    reason = "unexpected table layout: " + columns;
    Close();
    return OpenResult::Corrupt;
  }

  // The first statement that may change the file. The synchronous setting belongs to the
  // connection, not the file, so it has to be set at every open.
  rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr,
                    nullptr);
  if (rc != SQLITE_OK) return fail(rc);

  rc = sqlite3_exec(db_,
                    "CREATE TABLE IF NOT EXISTS prefs("
                    "key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)",
                    nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(rc);

  // Prepared only after the table exists, because SQLite resolves table and column names while
  // preparing.
  struct {
    sqlite3_stmt** stmt;
    const char* sql;
  } statements[] = {
      {&select_, "SELECT type, value FROM prefs WHERE key = ?1"},
      {&upsert_,
       "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
      {&delete_, "DELETE FROM prefs WHERE key = ?1"},
      {&deleteAll_, "DELETE FROM prefs"},
  };
  for (auto& s : statements) {
    rc = sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr);
    // Close finalizes the statements prepared so far; the remaining pointers are null, which
    // sqlite3_finalize accepts.
    if (rc != SQLITE_OK) return fail(rc);
  }
  return OpenResult::Ok;
}

// Can be called at any stage of opening and more than once, since it nulls whatever it releases.
// Statements go before the connection they belong to.
void Prefs::Close() {
  for (sqlite3_stmt** s : {&select_, &upsert_, &delete_, &deleteAll_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

// Called with the mutex held. Replaces db_ and all the statements, so a caller must not use a
// statement pointer it copied earlier. If the rename fails, the store stays closed and the bad
// file stays where it is.
void Prefs::SetAside(const std::string& reason) {
  Close();
  std::string aside = path_ + ".corrupt-" + Timestamp();
  std::error_code ec;
  // A second corrupt file within the same second gets "-1" after its timestamp, the next one "-2",
  // so an earlier copy is not overwritten.
  for (int n = 1; fs::exists(aside, ec); ++n)
    aside = path_ + ".corrupt-" + Timestamp() + "-" + std::to_string(n);
  fs::rename(path_, aside, ec);
  if (ec) {
    Log::Error("Prefs: " + path_ + " is corrupt (" + reason +
               ") and cannot be moved aside: " + ec.message());
    return;
  }
  // A log or index left by the bad file would be replayed into the new one.
  fs::rename(path_ + "-wal", aside + "-wal", ec);
  // Neither side file has to exist, so errors from these two calls are ignored.
  fs::remove(path_ + "-shm", ec);
  Log::Error("Prefs: " + path_ + " is corrupt (" + reason + "); moved aside to " + aside +
             ", starting with an empty store");

  std::string again;
  if (Open(again) != OpenResult::Ok) Log::Error("Prefs: cannot create " + path_ + ": " + again);
}

// Callers log sqlite3_errmsg before coming here, because recovery closes the connection that holds
// the message.
void Prefs::CheckCorruption(int rc) {
  if (IsCorruptCode(rc)) SetAside(sqlite3_errstr(rc));
}

// Needs the mutex and an open StmtScope on select_. On true the statement stays on its row so the
// caller can read column 1. A missing key, another type and a read error all give false: a key
// stored as "string" and asked for as "int" yields the default.
bool Prefs::Lookup(std::string_view key, const char* type) {
  if (!db_) return false;
  BindText(select_, 1, key);
  int rc = sqlite3_step(select_);
  if (rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(select_, 0);
    return t && std::string_view(reinterpret_cast<const char*>(t)) == type;
  }
  if (rc != SQLITE_DONE) {
    Log::Error("Prefs: cannot read '" + std::string(key) + "' from " + path_ + ": " +
               sqlite3_errmsg(db_));
    sqlite3_reset(select_);
    CheckCorruption(rc);
  }
  return false;
}

int Prefs::GetInt(std::string_view key, int defaultValue) {
  std::lock_guard lock(mutex_);
  StmtScope scope(select_);
  if (!Lookup(key, kTypeInt)) return defaultValue;
  return static_cast<int>(sqlite3_column_int64(select_, 1));
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
  std::lock_guard lock(mutex_);
  StmtScope scope(select_);
  if (!Lookup(key, kTypeFloat)) return defaultValue;
  return static_cast<float>(sqlite3_column_double(select_, 1));
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
  std::lock_guard lock(mutex_);
  StmtScope scope(select_);
  if (!Lookup(key, kTypeString)) return std::string(defaultValue);
  // The pointer is fetched before the size, and the size sets the length, so zero bytes inside the
  // text survive. A stored NULL reads as an empty string, not as the default, because the key does
  // exist.
  const void* text = sqlite3_column_blob(select_, 1);
  int size = sqlite3_column_bytes(select_, 1);
  return text ? std::string(static_cast<const char*>(text), static_cast<size_t>(size))
              : std::string();
}

// Accepts a row of any type, so it can return true for a key for which GetInt still gives its
// default.
bool Prefs::HasKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!db_) return false;
  StmtScope scope(select_);
  BindText(select_, 1, key);
  int rc = sqlite3_step(select_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    Log::Error("Prefs: cannot read '" + std::string(key) + "' from " + path_ + ": " +
               sqlite3_errmsg(db_));
    sqlite3_reset(select_);
    CheckCorruption(rc);
  }
  return false;
}

// Steps a statement whose parameters are already bound. A failed write returns false even if
// recovery then opens a new store; the value is not tried again there.
bool Prefs::Write(sqlite3_stmt* stmt, std::string_view what) {
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) return true;
  Log::Error("Prefs: cannot " + std::string(what) + " in " + path_ + ": " + sqlite3_errmsg(db_));
  sqlite3_reset(stmt);
  CheckCorruption(rc);
  return false;
}

template <class BindValue>
bool Prefs::Upsert(std::string_view key, const char* type, BindValue bindValue) {
  std::lock_guard lock(mutex_);
  if (!db_) return false;
  StmtScope scope(upsert_);
  BindText(upsert_, 1, key);
  // SQLITE_STATIC skips the copy, which works because the type names are string literals that live
  // as long as the program.
  sqlite3_bind_text(upsert_, 2, type, -1, SQLITE_STATIC);
  bindValue(upsert_, 3);
  return Write(upsert_, "set '" + std::string(key) + "'");
}

bool Prefs::SetInt(std::string_view key, int value) {
  return Upsert(key, kTypeInt,
                [value](sqlite3_stmt* s, int col) { sqlite3_bind_int64(s, col, value); });
}

bool Prefs::SetFloat(std::string_view key, float value) {
  return Upsert(key, kTypeFloat,
                [value](sqlite3_stmt* s, int col) { sqlite3_bind_double(s, col, value); });
}

bool Prefs::SetString(std::string_view key, std::string_view value) {
  return Upsert(key, kTypeString, [value](sqlite3_stmt* s, int col) { BindText(s, col, value); });
}

bool Prefs::DeleteKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (!db_) return false;
  StmtScope scope(delete_);
  BindText(delete_, 1, key);
  // Deleting a key that is not there also finishes with SQLITE_DONE, so it returns true.
  return Write(delete_, "delete '" + std::string(key) + "'");
}

bool Prefs::DeleteAll() {
  std::lock_guard lock(mutex_);
  if (!db_) return false;
  StmtScope scope(deleteAll_);
  return Write(deleteAll_, "delete all keys");
}

// A busy result is not logged, since the committed data is still in the log.
void Prefs::Save() {
  std::lock_guard lock(mutex_);
  if (!db_) return;
  // PASSIVE never waits on readers in another process; what it cannot fold in now stays in the
  // log, which is just as durable.
  int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY)
    Log::Error("Prefs: cannot save " + path_ + ": " + sqlite3_errmsg(db_));
}

// Takes the profile's mutex while holding DefaultMutex. The profile code never takes them the
// other way round, so the two cannot deadlock. When the path changes, the former store lives on
// until its last holder lets go.
std::shared_ptr<Prefs> Prefs::Default() {
  std::lock_guard lock(DefaultMutex());
  DefaultState& d = Defaults();
  std::string want = d.overridePath;
  if (want.empty()) want = Application::persistentDataPath() + "/prefs.sqlite";
  if (!d.prefs || d.prefs->path() != want) d.prefs = std::make_shared<Prefs>(want);
  return d.prefs;
}

// Drops the shared store even if the path is the same, so the next Default call opens the file
// anew.
void Prefs::SetDefaultPath(std::string path) {
  std::lock_guard lock(DefaultMutex());
  DefaultState& d = Defaults();
  d.overridePath = std::move(path);
  d.prefs.reset();
}

}  // namespace engine

#include "platform/kv_store.hpp"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/browser_storage.hpp"
#include "platform/data_folder.hpp"
#include "platform/log.hpp"

namespace ht {
namespace {

// One row per key. `kind` tells an integer (0) from a string (1), so reading a key as the other
// type gives the caller's default, as the game expects.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv("
    "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, ivalue INTEGER, svalue TEXT)";
constexpr const char* kGetSql = "SELECT kind, ivalue, svalue FROM kv WHERE key = ?1";
constexpr const char* kSetSql =
    "INSERT OR REPLACE INTO kv(key, kind, ivalue, svalue) VALUES(?1, ?2, ?3, ?4)";
constexpr const char* kDeleteAllSql = "DELETE FROM kv";
// Written inside a transaction that is rolled back: it only proves that a change can reach the
// file (the folder must take a journal next to it).
constexpr const char* kWriteProbeSql =
    "INSERT OR REPLACE INTO kv(key, kind, ivalue, svalue) VALUES('', -1, 0, NULL)";
// Another copy of the game may hold the write lock for a moment.
constexpr int kBusyTimeoutMs = 2000;

// What opening a store file found.
enum class Health {
  kOk,        // readable and writable
  kReadOnly,  // readable, but changes cannot reach the file
  kDamaged,   // not a database, or not one of ours: move it aside
  kUnusable,  // cannot be read at all (missing permission, locked, I/O error)
};

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Prepares(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  const bool ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK;
  sqlite3_finalize(stmt);
  return ok;
}

bool TableExists(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'kv'", -1,
                         &stmt, nullptr) != SQLITE_OK) {
    return false;
  }
  const bool found = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_finalize(stmt);
  return found;
}

Health ReadFailure(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Health::kDamaged
                                                               : Health::kUnusable;
}

// Checks an opened store: can it be read, is it ours, can it be written.
Health Examine(sqlite3* db, std::string& detail) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  if (rc != SQLITE_ROW) {
    detail = sqlite3_errmsg(db);
    const int code = sqlite3_extended_errcode(db);
    sqlite3_finalize(stmt);
    return ReadFailure(code);
  }
  const unsigned char* verdict = sqlite3_column_text(stmt, 0);
  const std::string result = verdict ? reinterpret_cast<const char*>(verdict) : "";
  sqlite3_finalize(stmt);
  if (result != "ok") {
    detail = "integrity check failed: " + result;
    return Health::kDamaged;
  }
  if (TableExists(db) && !(Prepares(db, kGetSql) && Prepares(db, kSetSql))) {
    detail = "its table 'kv' does not have the columns of this game's store";
    return Health::kDamaged;
  }
  if (sqlite3_db_readonly(db, "main") == 1) {
    detail = "the file is read-only";
    return Health::kReadOnly;
  }
  bool writable = Exec(db, "BEGIN IMMEDIATE") && Exec(db, kSchema) && Exec(db, kWriteProbeSql);
  if (!writable) detail = sqlite3_errmsg(db);
  Exec(db, "ROLLBACK");
  if (writable && !Exec(db, kSchema)) {
    writable = false;
    detail = sqlite3_errmsg(db);
  }
  return writable ? Health::kOk : Health::kReadOnly;
}

// Opens `file` for reading and writing (creating it) and examines it. `db` is set whenever
// SQLite gave a handle, even a failing one; the caller closes it.
Health OpenAndExamine(const std::filesystem::path& file, sqlite3*& db, std::string& detail) {
  db = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // "unable to open database file" alone does not say whether a permission or a path is wrong.
    std::error_code ec;
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    if (!std::filesystem::exists(file, ec) && std::filesystem::is_directory(folder, ec) &&
        ::access(folder.c_str(), W_OK | X_OK) != 0) {
      detail += std::string(": cannot create a file in its folder: ") + std::strerror(errno);
    } else if (const int err = db ? sqlite3_system_errno(db) : 0; err != 0) {
      detail += std::string(": ") + std::strerror(err);
    }
    return ReadFailure(rc);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // The file comes from disk, so treat its schema as untrusted: no functions with side effects
  // from triggers or views, no writes to the schema itself.
#ifdef SQLITE_DBCONFIG_TRUSTED_SCHEMA
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
#endif
#ifdef SQLITE_DBCONFIG_DEFENSIVE
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
#endif
  // A change is on the disk when its call returns: EXTRA also syncs the folder after the journal
  // is deleted, which is the commit itself in the default journal mode.
  Exec(db, "PRAGMA synchronous = EXTRA");
  return Examine(db, detail);
}

// Renames a damaged store (and any journal beside it, which must not be replayed into the new
// store) to "<name>.corrupt-<time>". Nothing is deleted. Returns the new name, or empty.
std::filesystem::path KeepAside(const std::filesystem::path& file, std::string& problem) {
  std::error_code ec;
  const std::filesystem::path aside = AsideName(file);
  std::filesystem::rename(file, aside, ec);
  if (ec) {
    problem = ec.message();
    return {};
  }
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::filesystem::path side = file.string() + suffix;
    if (std::filesystem::exists(side, ec)) {
      std::filesystem::rename(side, aside.string() + suffix, ec);
    }
  }
  return aside;
}

void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  const int size =
      text.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
  sqlite3_bind_text(stmt, index, text.data(), size, SQLITE_TRANSIENT);
}

constexpr const char* kSessionOnly = "progress is kept in memory for this session only";

}  // namespace

KeyValueStore::~KeyValueStore() { Close(); }

void KeyValueStore::Close() {
  FinalizeStatements();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  persistent_ = false;
}

bool KeyValueStore::Open(const std::filesystem::path& file, bool read_only_reported) {
  Close();
  file_ = file;
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  const bool existed = std::filesystem::exists(status);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    UseMemory(nullptr);
    Log::Error("key-value store '{}' is {}, not a file; {}", file.string(),
               std::filesystem::is_directory(status) ? "a folder" : "a special file", kSessionOnly);
    return false;
  }
  // A missing folder is made here; when it cannot be, opening fails below and says why.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);

  sqlite3* db = nullptr;
  std::string detail;
  const Health health = OpenAndExamine(file, db, detail);
  switch (health) {
    case Health::kOk:
      if (Adopt(db, detail)) return true;
      db = nullptr;
      break;
    case Health::kReadOnly:
      UseMemory(db);
      sqlite3_close_v2(db);
      if (read_only_reported) return false;
      Log::Error(
          "key-value store '{}' cannot be written ({}); your progress is loaded, but "
          "changes last only for this session",
          file.string(), detail);
      return false;
    case Health::kDamaged: {
      sqlite3_close_v2(db);
      db = nullptr;
      std::string problem;
      const std::filesystem::path aside = KeepAside(file, problem);
      if (aside.empty()) {
        UseMemory(nullptr);
        Log::Error("key-value store '{}' is damaged ({}) and cannot be moved aside ({}); {}",
                   file.string(), detail, problem, kSessionOnly);
        return false;
      }
      std::string fresh_detail;
      const Health fresh = OpenAndExamine(file, db, fresh_detail);
      if (fresh == Health::kOk && Adopt(db, fresh_detail)) {
        Log::Error(
            "key-value store '{}' is damaged ({}); kept it as '{}' and started a new, "
            "empty store",
            file.string(), detail, aside.string());
        return true;
      }
      if (fresh != Health::kOk) sqlite3_close_v2(db);  // Adopt closes its own failures
      UseMemory(nullptr);
      Log::Error(
          "key-value store '{}' is damaged ({}); kept it as '{}', but a new store cannot "
          "be made there ({}); {}",
          file.string(), detail, aside.string(), fresh_detail, kSessionOnly);
      return false;
    }
    case Health::kUnusable:
      break;
  }
  sqlite3_close_v2(db);
  UseMemory(nullptr);
  if (read_only_reported && !existed) return false;  // it could not be made: already said
  Log::Error("cannot open key-value store '{}' ({}); {}", file.string(), detail, kSessionOnly);
  return false;
}

// Makes the healthy file `db` the live store. On failure the handle is closed.
bool KeyValueStore::Adopt(sqlite3* db, std::string& problem) {
  db_ = db;
  if (PrepareStatements()) {
    persistent_ = true;
    return true;
  }
  problem = sqlite3_errmsg(db_);
  Close();
  return false;
}

void KeyValueStore::OpenInMemory() {
  Close();
  file_.clear();
  UseMemory(nullptr);
}

// Switches to an in-memory store, holding a copy of `copy_from` when given.
void KeyValueStore::UseMemory(sqlite3* copy_from) {
  FinalizeStatements();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  persistent_ = false;
  sqlite3* mem = nullptr;
  if (sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close_v2(mem);
    return;  // out of memory: every read gives its default, writes are dropped
  }
  if (copy_from) {
    if (sqlite3_backup* backup = sqlite3_backup_init(mem, "main", copy_from, "main")) {
      sqlite3_backup_step(backup, -1);
      sqlite3_backup_finish(backup);
    }
  }
  db_ = mem;
  if (Exec(db_, kSchema) && PrepareStatements()) return;
  // The copy was not usable after all: start empty rather than not at all.
  if (copy_from) UseMemory(nullptr);
}

bool KeyValueStore::PrepareStatements() {
  FinalizeStatements();
  const bool ok = sqlite3_prepare_v2(db_, kGetSql, -1, &get_, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db_, kSetSql, -1, &set_, nullptr) == SQLITE_OK &&
                  sqlite3_prepare_v2(db_, kDeleteAllSql, -1, &delete_all_, nullptr) == SQLITE_OK;
  if (!ok) FinalizeStatements();
  return ok;
}

void KeyValueStore::FinalizeStatements() {
  for (sqlite3_stmt** stmt : {&get_, &set_, &delete_all_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
}

int KeyValueStore::GetInt(const std::string& key, int def) const {
  if (!get_) return def;
  BindText(get_, 1, key);
  int value = def;
  if (sqlite3_step(get_) == SQLITE_ROW && sqlite3_column_int(get_, 0) == kInt) {
    value = sqlite3_column_int(get_, 1);
  }
  sqlite3_reset(get_);
  return value;
}

std::string KeyValueStore::GetString(const std::string& key, const std::string& def) const {
  if (!get_) return def;
  BindText(get_, 1, key);
  std::string value = def;
  if (sqlite3_step(get_) == SQLITE_ROW && sqlite3_column_int(get_, 0) == kString &&
      sqlite3_column_type(get_, 2) == SQLITE_TEXT) {
    const auto* text = sqlite3_column_text(get_, 2);
    value.assign(reinterpret_cast<const char*>(text),
                 static_cast<std::size_t>(sqlite3_column_bytes(get_, 2)));
  }
  sqlite3_reset(get_);
  return value;
}

bool KeyValueStore::HasKey(const std::string& key) const {
  if (!get_) return false;
  BindText(get_, 1, key);
  const bool found = sqlite3_step(get_) == SQLITE_ROW;
  sqlite3_reset(get_);
  return found;
}

void KeyValueStore::SetInt(const std::string& key, int value) { Write(key, kInt, value, nullptr); }

void KeyValueStore::SetString(const std::string& key, const std::string& value) {
  Write(key, kString, 0, &value);
}

void KeyValueStore::Write(const std::string& key, Kind kind, int ivalue,
                          const std::string* svalue) {
  const auto step = [&] {
    if (!set_) return true;  // no store at all: the change is dropped
    BindText(set_, 1, key);
    sqlite3_bind_int(set_, 2, kind);
    sqlite3_bind_int(set_, 3, ivalue);
    if (svalue) {
      BindText(set_, 4, *svalue);
    } else {
      sqlite3_bind_null(set_, 4);
    }
    return StepWrite(set_);
  };
  if (!step() && FallBackToMemory()) step();
}

void KeyValueStore::DeleteAll() {
  const auto step = [&] { return !delete_all_ || StepWrite(delete_all_); };
  if (!step() && FallBackToMemory()) step();
}

bool KeyValueStore::StepWrite(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc == SQLITE_DONE && persistent_) FlushToBrowserStorage();
  return rc == SQLITE_DONE;
}

// A change did not reach the file (disk full, folder made read-only while running): keep what
// the store holds in memory so the session goes on, and say so once. Returns true when the
// change should be tried again, in memory.
bool KeyValueStore::FallBackToMemory() {
  const std::string why = db_ ? sqlite3_errmsg(db_) : "no store";
  if (!persistent_) {
    Log::Error("key-value store in memory cannot take a change ({})", why);
    return false;
  }
  FinalizeStatements();
  sqlite3* file_db = db_;
  db_ = nullptr;
  UseMemory(file_db);
  sqlite3_close_v2(file_db);
  Log::Error(
      "cannot write key-value store '{}' ({}); from now on changes last only for this "
      "session",
      file_.string(), why);
  return true;
}

}  // namespace ht

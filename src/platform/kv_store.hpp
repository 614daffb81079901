#pragma once
// The persistent key-value store: integers and strings under string keys, kept in an SQLite
// file in the data folder. Every change is durable when its call returns. A store file that
// cannot be used costs one error line, never the game: the store then runs in memory.

#include <filesystem>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace ht {

/// Main thread only, like all game code.
class KeyValueStore {
 public:
  KeyValueStore() = default;
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  /// Opens (or creates) the store file, creating its folder when missing. Returns true when
  /// changes reach the file. Otherwise it logs one error line and goes on in memory: a store
  /// that is not a database is renamed to "<name>.corrupt-<YYYYmmdd-HHMMSS>" and a fresh one
  /// takes its place; a store that can only be read is loaded into memory. Never throws.
  /// `read_only_reported`: the caller has already said that the folder cannot be written, so a
  /// store that can only be read, or cannot be created there, costs no line of its own.
  bool Open(const std::filesystem::path& file, bool read_only_reported = false);
  /// An empty store that lives as long as this object (tests, no usable data folder).
  void OpenInMemory();
  void Close();

  /// The value stored under `key`, or `def` when the key is absent or holds a string.
  int GetInt(const std::string& key, int def = 0) const;
  void SetInt(const std::string& key, int value);
  /// The value stored under `key`, or `def` when the key is absent or holds an integer.
  std::string GetString(const std::string& key, const std::string& def = "") const;
  void SetString(const std::string& key, const std::string& value);
  bool HasKey(const std::string& key) const;
  /// Removes every key, of every mode.
  void DeleteAll();

  /// False when changes last only for this session.
  bool persistent() const { return persistent_; }
  /// The file given to Open (empty for an in-memory store).
  const std::filesystem::path& file() const { return file_; }

 private:
  enum Kind : int { kInt = 0, kString = 1 };

  bool Adopt(sqlite3* db, std::string& problem);
  bool PrepareStatements();
  void FinalizeStatements();
  void UseMemory(sqlite3* copy_from);
  void Write(const std::string& key, Kind kind, int ivalue, const std::string* svalue);
  bool StepWrite(sqlite3_stmt* stmt);
  bool FallBackToMemory();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* delete_all_ = nullptr;
  std::filesystem::path file_;
  bool persistent_ = false;
};

}  // namespace ht

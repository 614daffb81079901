/*
 * Tests a key-value store that lives in an SQLite file or, failing that, in memory. The usual
 * pattern is to write through one store, let its scope close it, and open the same path with a
 * second one. The remaining tests put something in the way, such as damaged bytes, a folder where
 * the file belongs or missing write permission. They expect a store that still takes values and
 * exactly one logged error per trouble.
 */
#include "platform/kv_store.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/log.hpp"
#include "platform/temp_folder.hpp"

namespace ht {
namespace {

using test_util::MakeReadOnly;
using test_util::ReadBytes;
using test_util::TempFolder;
using test_util::WriteBytes;

// Each test gets its own folder and its own capture, so file listings and line counts start from
// nothing. The stderr switch is shared by the whole process and is therefore turned back on after
// each test.
class KeyValueStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { Log::SetStderrEnabled(false); }
  void TearDown() override { Log::SetStderrEnabled(true); }

  std::filesystem::path StoreFile() const { return folder.path() / "store.db"; }

  // Files in the folder whose name starts with `prefix`.
  std::vector<std::filesystem::path> FilesStartingWith(const std::string& prefix) const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      // rfind with position 0 can only match at the very start, which makes it a prefix test.
      if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    }
    return found;
  }

  TempFolder folder;
  LogCapture log;
};

TEST_F(KeyValueStoreTest, ValuesSurviveClosingAndReopening) {
  {
    KeyValueStore store;
    ASSERT_TRUE(store.Open(StoreFile()));
    EXPECT_TRUE(store.persistent());
    store.SetInt("coin", 140);
    store.SetInt("level", 4);
    store.SetInt("level", -7);  // replaces
    store.SetString("NameTeam", "Los Muertos \xC3\xB1");
    // If the key were pasted into the SQL text, it would end the statement and drop a table. It
    // has to come back as an ordinary key.
    store.SetString("quote'; DROP TABLE kv; --", "still just a key");
  }
  KeyValueStore store;
  ASSERT_TRUE(store.Open(StoreFile()));
  EXPECT_EQ(store.GetInt("coin"), 140);
  EXPECT_EQ(store.GetInt("level"), -7);
  EXPECT_EQ(store.GetString("NameTeam", "Player"), "Los Muertos \xC3\xB1");
  EXPECT_EQ(store.GetString("quote'; DROP TABLE kv; --"), "still just a key");
  EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(KeyValueStoreTest, AbsentKeysAndKeysOfTheOtherTypeGiveTheDefault) {
  KeyValueStore store;
  ASSERT_TRUE(store.Open(StoreFile()));
  EXPECT_EQ(store.GetInt("zombieLifeLevel2"), 0);
  EXPECT_EQ(store.GetInt("zombieLifeLevel2", 5), 5);
  EXPECT_EQ(store.GetString("NameTeam", "Player"), "Player");
  EXPECT_FALSE(store.HasKey("coin"));

  store.SetString("coin", "12");
  store.SetInt("NameTeam", 3);
  EXPECT_TRUE(store.HasKey("coin"));
  // The string "12" is not converted to a number: a key of the other type counts as absent for the
  // getter.
  EXPECT_EQ(store.GetInt("coin", -1), -1);
  EXPECT_EQ(store.GetString("NameTeam", "Player"), "Player");
  store.SetInt("coin", 12);  // a key can change its type
  EXPECT_EQ(store.GetInt("coin", -1), 12);
  // A key holds one value, so the int has replaced the string instead of sitting beside it.
  EXPECT_EQ(store.GetString("coin", "none"), "none");
}

TEST_F(KeyValueStoreTest, DeleteAllEmptiesTheStoreForGood) {
  {
    KeyValueStore store;
    ASSERT_TRUE(store.Open(StoreFile()));
    store.SetInt("coin", 1000);
    store.SetString("NameTeam", "Bob");
    store.DeleteAll();
    EXPECT_FALSE(store.HasKey("coin"));
    store.SetInt("level", 1);  // the store still takes values afterwards
  }
  // Reopening shows that the deletion reached the file, and that it did not take the value written
  // after it.
  KeyValueStore store;
  ASSERT_TRUE(store.Open(StoreFile()));
  EXPECT_FALSE(store.HasKey("coin"));
  EXPECT_FALSE(store.HasKey("NameTeam"));
  EXPECT_EQ(store.GetInt("level"), 1);
}

TEST_F(KeyValueStoreTest, OpenMakesAMissingFolder) {
  const auto file = folder.path() / "new" / "deeper" / "store.db";
  KeyValueStore store;
  ASSERT_TRUE(store.Open(file));
  store.SetInt("coin", 3);
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST_F(KeyValueStoreTest, InMemoryStoreWorksAndForgets) {
  KeyValueStore store;
  store.OpenInMemory();
  EXPECT_FALSE(store.persistent());
  store.SetInt("coin", 9);
  store.SetString("NameTeam", "Ann");
  EXPECT_EQ(store.GetInt("coin"), 9);
  EXPECT_EQ(store.GetString("NameTeam"), "Ann");
  // Opening again starts a new, empty store; nothing carries over from the previous one.
  store.OpenInMemory();
  EXPECT_FALSE(store.HasKey("coin"));
}

TEST_F(KeyValueStoreTest, DamagedStoreIsKeptAsideAndAFreshOneTakesItsPlace) {
  // A valid store whose pages were then overwritten keeps SQLite's header: a subtler damage
  // than a file that was never a database.
  std::vector<std::uint8_t> damaged_db;
  {
    KeyValueStore store;
    ASSERT_TRUE(store.Open(StoreFile()));
    // 200 values of 50 bytes are 10000 bytes, enough to push the file past the 8192 checked below.
    for (int i = 0; i < 200; ++i) store.SetString("key" + std::to_string(i), std::string(50, 'v'));
  }
  damaged_db = ReadBytes(StoreFile());
  ASSERT_GT(damaged_db.size(), 8192u);
  // The first 4096 bytes stay as they were, so the file still begins like a real database and the
  // damage shows only further in.
  for (std::size_t i = 4096; i < damaged_db.size(); ++i) damaged_db[i] = 0xA5;

  std::vector<std::uint8_t> garbage(3000, 0x5A);
  const char text[] = "this was the player's progress, once";
  // sizeof counts the closing zero too, so 37 bytes go in front and the file is 3037 bytes long.
  garbage.insert(garbage.begin(), text, text + sizeof text);

  for (const auto& bytes : {garbage, damaged_db}) {
    SCOPED_TRACE(bytes.size());
    // Clears the file, its set-aside copy and anything else with that prefix from the round
    // before; otherwise the count of one copy below would be off. The list is complete before the
    // first removal, so the folder does not change while it is being walked.
    for (const auto& old : FilesStartingWith("store.db")) std::filesystem::remove(old);
    WriteBytes(StoreFile(), bytes);
    log.Clear();
    {
      KeyValueStore store;
      // Open still succeeds, because the fresh store that takes over is a persistent one.
      EXPECT_TRUE(store.Open(StoreFile()));
      EXPECT_EQ(log.Count(LogLevel::Error, StoreFile().string()), 1);
      EXPECT_EQ(log.Lines().size(), 1u);
      EXPECT_FALSE(store.HasKey("key1"));
      store.SetInt("coin", 25);
      EXPECT_EQ(store.GetInt("coin"), 25);
    }
    const auto aside = FilesStartingWith("store.db.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    // The copy must match byte for byte, so that nothing of the player's file is lost.
    EXPECT_EQ(ReadBytes(aside[0]), bytes);
    // The error has to name the copy, or the player could not find it.
    EXPECT_TRUE(log.Contains(aside[0].string()));

    KeyValueStore again;  // the fresh store kept what this session wrote
    ASSERT_TRUE(again.Open(StoreFile()));
    EXPECT_EQ(again.GetInt("coin"), 25);
  }
}

TEST_F(KeyValueStoreTest, FolderOrFileInTheWayGivesAnInMemoryStore) {
  WriteBytes(folder.path() / "plain-file", {0x01});
  std::filesystem::create_directory(StoreFile());
  // Two kinds of obstacle: a folder sitting at the store's own path, and a regular file where the
  // parent folder should be.
  const std::filesystem::path blocked[] = {StoreFile(), folder.path() / "plain-file" / "store.db"};
  for (const auto& file : blocked) {
    SCOPED_TRACE(file);
    log.Clear();
    KeyValueStore store;
    EXPECT_FALSE(store.Open(file));
    EXPECT_FALSE(store.persistent());
    EXPECT_EQ(log.Count(LogLevel::Error, file.string()), 1);
    EXPECT_EQ(log.Lines().size(), 1u);
    store.SetInt("coin", 7);
    EXPECT_EQ(store.GetInt("coin"), 7);
    // Still one line after a write: once in memory, the store does not complain again.
    EXPECT_EQ(log.Lines().size(), 1u);
  }
  // Neither obstacle may be removed or overwritten to make room for the store.
  EXPECT_TRUE(std::filesystem::is_directory(StoreFile()));
  EXPECT_EQ(ReadBytes(folder.path() / "plain-file"), (std::vector<std::uint8_t>{0x01}));
}

TEST_F(KeyValueStoreTest, ReadOnlyFolderLoadsTheProgressForThisSessionOnly) {
  {
    KeyValueStore store;
    ASSERT_TRUE(store.Open(StoreFile()));
    store.SetInt("coin", 40);
    store.SetString("NameTeam", "Ann");
  }
  const auto empty_folder = folder.path() / "empty";
  // Has to be created while the outer folder can still be written to.
  std::filesystem::create_directory(empty_folder);
  if (!MakeReadOnly(folder.path()) || !MakeReadOnly(empty_folder)) {
    GTEST_SKIP() << "running with permission to write anywhere (root): nothing to show";
  }
  const std::vector<std::uint8_t> before = ReadBytes(StoreFile());
  {
    KeyValueStore store;
    // False here means not persistent, not unusable: the stored values are loaded and can be
    // changed for the session.
    EXPECT_FALSE(store.Open(StoreFile()));
    EXPECT_FALSE(store.persistent());
    EXPECT_EQ(log.Count(LogLevel::Error, StoreFile().string()), 1);
    EXPECT_TRUE(log.Contains("only for this session"));
    EXPECT_EQ(store.GetInt("coin"), 40);
    EXPECT_EQ(store.GetString("NameTeam"), "Ann");
    store.SetInt("coin", 41);
    EXPECT_EQ(store.GetInt("coin"), 41);
  }
  // The 41 set above must not have reached the file.
  EXPECT_EQ(ReadBytes(StoreFile()), before);

  log.Clear();
  KeyValueStore fresh;
  // This folder has no store to load and none can be created, so the store starts out empty in
  // memory.
  EXPECT_FALSE(fresh.Open(empty_folder / "store.db"));
  EXPECT_EQ(log.Count(LogLevel::Error, (empty_folder / "store.db").string()), 1);
  fresh.SetInt("level", 2);
  EXPECT_EQ(fresh.GetInt("level"), 2);
}

TEST_F(KeyValueStoreTest, WriteThatFailsMidSessionMovesTheStoreToMemoryWithOneError) {
  KeyValueStore store;
  ASSERT_TRUE(store.Open(StoreFile()));
  store.SetInt("coin", 10);
  if (!MakeReadOnly(folder.path())) {
    GTEST_SKIP() << "running with permission to write anywhere (root): nothing to show";
  }
  // The store was opened while the folder was writable, so the trouble shows up at this write and
  // not at Open.
  store.SetInt("coin", 11);
  EXPECT_FALSE(store.persistent());
  EXPECT_EQ(log.Count(LogLevel::Error, StoreFile().string()), 1);
  store.SetString("NameTeam", "Ann");
  store.DeleteAll();
  store.SetInt("level", 3);
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(store.GetInt("level"), 3);
  // DeleteAll acts on the in-memory store as well, and the later writes add no further errors.
  EXPECT_FALSE(store.HasKey("NameTeam"));
}

}  // namespace
}  // namespace ht

// The engine's stores in its data folder: what one run writes, the next one reads.

#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "temp_folder.hpp"

namespace ht {
namespace {

// A record for SaveGame. kFields pairs a name with a pointer to the member it stands for.
struct Profile {
  std::string Name;
  int Rank = 0;
  static constexpr auto kFields =
      std::make_tuple(Field("Name", &Profile::Name), Field("Rank", &Profile::Rank));
};

TEST(EngineStorageTest, ProgressWrittenInOneRunIsReadInTheNext) {
  test_util::TempFolder dir;
  EngineOptions options;
  options.data_folder = dir.path() / "hordetown";  // created on demand
  {
    // The scope closes the first engine, so what the second one finds can only have come from the
    // folder.
    Engine engine(options);
    PlayerPrefs::SetString("NameTeam", "Ghouls");
    PlayerPrefs::SetInt("coin", 40);
    EXPECT_TRUE(SaveGame::Save("ZombieLock3", true));
    EXPECT_TRUE(SaveGame::Save("TeamSettingsData0", Profile{"Ghouls", 3}));
    Log::Info("Data Saved");
  }
  {
    Engine engine(options);
    // The default differs from the stored name, so a value that failed to load would show.
    EXPECT_EQ(PlayerPrefs::GetString("NameTeam", "Player"), "Ghouls");
    EXPECT_EQ(PlayerPrefs::GetInt("coin"), 40);
    EXPECT_TRUE(SaveGame::Load<bool>("ZombieLock3"));
    EXPECT_FALSE(SaveGame::Exists("ZombieLock4"));
    const auto p = SaveGame::LoadRecord<Profile>("TeamSettingsData0");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->Rank, 3);
    // Comes last because it wipes the prefs checked above.
    PlayerPrefs::DeleteAll();
    EXPECT_EQ(PlayerPrefs::GetInt("coin"), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(options.data_folder / "hordetown.log"));
}

TEST(EngineStorageTest, StartingFinishesASaveThatWasCutShortAfterItsCommit) {
  test_util::TempFolder dir;
  EngineOptions options;
  options.data_folder = dir.path();
  {
    // Both locks are first stored as true. The staged files below hold the opposite, so a start
    // that ignored them would be noticed.
    Engine engine(options);
    SaveBatch batch = engine.saves().Begin();
    batch.Save("ZombieLock0", true);
    batch.Save("ZombieLock1", true);
    ASSERT_TRUE(batch.Commit());
  }
  // What a kill between the commit record and the renames leaves behind.
  const auto put = [&](const std::string& name, const std::string& text) {
    test_util::WriteBytes(dir.path() / name, std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  // The length is given because the text contains a zero byte, at which a plain C string would
  // end.
  put(".ZombieLock0.tmp-99999999-0-a", std::string("\x01\x00", 2));
  put(".ZombieLock1.tmp-99999999-1-a", std::string("\x01\x00", 2));
  // A header line, the number of files, then a temporary name and its target for each, both ended
  // by a zero byte, and a closing line. The length must match exactly: 24 + 2 + 42 + 42 + 4 = 114
  // bytes.
  put(".save-commit", std::string("hordetown save commit 1\n2\n"
                                  ".ZombieLock0.tmp-99999999-0-a\0ZombieLock0\0"
                                  ".ZombieLock1.tmp-99999999-1-a\0ZombieLock1\0end\n",
                                  114));
  // Constructing the engine is what finishes the save; nothing else is called before the checks.
  Engine engine(options);
  EXPECT_FALSE(SaveGame::Load<bool>("ZombieLock0"));
  EXPECT_FALSE(SaveGame::Load<bool>("ZombieLock1"));
  // The record has to go once it is carried out, or the next start would find it again.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".save-commit"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".ZombieLock1.tmp-99999999-1-a"));
}

TEST(EngineStorageTest, WithoutAFolderBothStoresLiveInMemory) {
  Engine engine;
  PlayerPrefs::SetInt("level", 2);
  EXPECT_EQ(PlayerPrefs::GetInt("level"), 2);
  EXPECT_FALSE(engine.prefs().persistent());
  // Stores false on purpose: Exists must report that the key is there, not what it holds.
  EXPECT_TRUE(SaveGame::Save("ZombieLock0", false));
  EXPECT_TRUE(SaveGame::Exists("ZombieLock0"));
}

}  // namespace
}  // namespace ht

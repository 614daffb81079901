// The engine's stores in its data folder: what one run writes, the next one reads.

#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "temp_folder.hpp"

namespace ht {
namespace {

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
    Engine engine(options);
    PlayerPrefs::SetString("NameTeam", "Ghouls");
    PlayerPrefs::SetInt("coin", 40);
    EXPECT_TRUE(SaveGame::Save("ZombieLock3", true));
    EXPECT_TRUE(SaveGame::Save("TeamSettingsData0", Profile{"Ghouls", 3}));
    Log::Info("Data Saved");
  }
  {
    Engine engine(options);
    EXPECT_EQ(PlayerPrefs::GetString("NameTeam", "Player"), "Ghouls");
    EXPECT_EQ(PlayerPrefs::GetInt("coin"), 40);
    EXPECT_TRUE(SaveGame::Load<bool>("ZombieLock3"));
    EXPECT_FALSE(SaveGame::Exists("ZombieLock4"));
    const auto p = SaveGame::LoadRecord<Profile>("TeamSettingsData0");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->Rank, 3);
    PlayerPrefs::DeleteAll();
    EXPECT_EQ(PlayerPrefs::GetInt("coin"), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(options.data_folder / "hordetown.log"));
}

TEST(EngineStorageTest, WithoutAFolderBothStoresLiveInMemory) {
  Engine engine;
  PlayerPrefs::SetInt("level", 2);
  EXPECT_EQ(PlayerPrefs::GetInt("level"), 2);
  EXPECT_FALSE(engine.prefs().persistent());
  EXPECT_TRUE(SaveGame::Save("ZombieLock0", false));
  EXPECT_TRUE(SaveGame::Exists("ZombieLock0"));
}

}  // namespace
}  // namespace ht

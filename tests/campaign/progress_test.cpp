// The campaign's keys in the store: their spelling, the level's default, the upgrade rule and
// the wipe that makes the next start a first start.

#include <gtest/gtest.h>

#include <string>

#include "../platform/temp_folder.hpp"
#include "campaign/progress.hpp"
#include "platform/engine.hpp"

namespace ht::campaign {
namespace {

// The expected strings are literals because a store finds a value by its exact key: a respelled
// key would read as absent. Kind 12 shows that two digits follow the prefix unpadded.
TEST(CampaignProgressTest, KindKeysAreThePrefixAndTheKindInDecimalWithNoSeparator) {
  EXPECT_EQ(keys::zombieLifeLevel(2), "zombieLifeLevel2");
  EXPECT_EQ(keys::zombieAtkLevel(2), "zombieAtkLevel2");
  EXPECT_EQ(keys::zombieLifeLevel(0), "zombieLifeLevel0");
  EXPECT_EQ(keys::zombieAtkLevel(12), "zombieAtkLevel12");
  EXPECT_STREQ(keys::coin, "coin");
  EXPECT_STREQ(keys::level, "level");
  EXPECT_STREQ(keys::SelectZombie, "SelectZombie");
  EXPECT_STREQ(keys::speedLevel, "speedLevel");
  EXPECT_STREQ(keys::zombie0, "zombie0");
}

TEST(CampaignProgressTest, AFreshStoreGivesLevelOneAndStoresItAtOnceButNoCoins) {
  Engine engine;
  EXPECT_FALSE(PlayerPrefs::HasKey(keys::level));
  // This call writes the default itself, so the check that the key is absent has to come before
  // it.
  EXPECT_EQ(LevelToPlay(), 1);
  EXPECT_TRUE(PlayerPrefs::HasKey(keys::level));
  EXPECT_EQ(PlayerPrefs::GetInt(keys::level), 1);
  EXPECT_FALSE(PlayerPrefs::HasKey(keys::coin));
  EXPECT_EQ(PlayerPrefs::GetInt(keys::coin), 0);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::zombieLifeLevel(3)), 0);
}

TEST(CampaignProgressTest, AStoredLevelIsPlayedAsItIsAndAStoredZeroBecomesOne) {
  Engine engine;
  PlayerPrefs::SetInt(keys::level, 4);
  EXPECT_EQ(LevelToPlay(), 4);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::level), 4);
  // Zero is also what GetInt returns for an absent key, so a stored 0 and no level at all both end
  // as level 1.
  PlayerPrefs::SetInt(keys::level, 0);
  EXPECT_EQ(LevelToPlay(), 1);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::level), 1);
}

struct UpgradeCase {
  float base;
  int level;
  float expected;
};

TEST(CampaignProgressTest, UpgradeLevelsMultiplyTheTemplateValueByOnePlusATenthPerLevel) {
  // The rule is base * (1 + level / 10): 7.5 at level 2 is 7.5 * 1.2 = 9, and 100 at level 12 is
  // 220.
  const UpgradeCase cases[] = {
      {100, 0, 100}, {100, 3, 130}, {100, 5, 150},  {100, 10, 200},
      {40, 5, 60},   {7.5f, 2, 9},  {100, 12, 220},  // above the menu's top: not capped
  };
  for (const UpgradeCase& c : cases)
    EXPECT_FLOAT_EQ(UpgradedStat(c.base, c.level), c.expected) << c.base << " at " << c.level;
}

TEST(CampaignProgressTest, WipingTheStoreTakesTheArenaValuesTooAndTheNextStartIsAFirstStart) {
  // Declared before the engines, so it is destroyed after them and the folder outlasts each one
  // that uses it.
  test_util::TempFolder dir;
  EngineOptions options;
  options.data_folder = dir.path();
  {
    Engine engine(options);
    PlayerPrefs::SetInt(keys::coin, 140);
    PlayerPrefs::SetInt(keys::level, 4);
    PlayerPrefs::SetInt(keys::zombieLifeLevel(2), 5);
    // This key is not one of the campaign's, so its absence later shows that the wipe clears more
    // than those.
    PlayerPrefs::SetString("NameTeam", "Ghouls");
  }
  {
    // Reading the values back first proves they reached the folder; otherwise the checks after the
    // wipe could pass on a store that never saved.
    Engine engine(options);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::coin), 140);
    EXPECT_EQ(PlayerPrefs::GetInt(keys::zombieLifeLevel(2)), 5);
    DeleteAllProgress();
  }
  // A third engine on the same folder shows that the wipe outlives the engine that made it.
  Engine engine(options);
  EXPECT_FALSE(PlayerPrefs::HasKey("NameTeam"));
  EXPECT_EQ(PlayerPrefs::GetInt(keys::coin), 0);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::zombieLifeLevel(2)), 0);
  EXPECT_EQ(LevelToPlay(), 1);
}

}  // namespace
}  // namespace ht::campaign

// A profile that was damaged or edited by hand: every loaded value is checked against the scene's
// tables, with one warning naming the file and the field, and the game goes on.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "../platform/temp_folder.hpp"
#include "arena_fixture.hpp"
#include "platform/log.hpp"

namespace ht {
namespace {

using arena_test::Arena;
using arena_test::BuildArena;
using arena_test::kFrame;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// What a team record holds, field by field, as a hand-edited file might.
struct Record {
  std::string Name = "Zed";
  int ZombieIndex = 1;
  int BeginCreaturesCount = 1;
  float DistanceTransformation = 3;
  float SpeedMove = 10;
  int BestScore = 5;
  int Rank = 2;
  float Money = 40;
  static constexpr auto kFields = std::make_tuple(
      Field("Name", &Record::Name), Field("ZombieIndex", &Record::ZombieIndex),
      Field("BeginCreaturesCount", &Record::BeginCreaturesCount),
      Field("DistanceTransformation", &Record::DistanceTransformation),
      Field("SpeedMove", &Record::SpeedMove), Field("BestScore", &Record::BestScore),
      Field("Rank", &Record::Rank), Field("Money", &Record::Money));
};

// The same record without its Rank and Money, as an older or damaged writer might leave it.
struct RecordWithoutRankAndMoney {
  std::string Name = "Zed";
  int ZombieIndex = 1;
  int BestScore = 5;
  float DistanceTransformation = 3;
  static constexpr auto kFields = std::make_tuple(
      Field("Name", &RecordWithoutRankAndMoney::Name),
      Field("ZombieIndex", &RecordWithoutRankAndMoney::ZombieIndex),
      Field("BestScore", &RecordWithoutRankAndMoney::BestScore),
      Field("DistanceTransformation", &RecordWithoutRankAndMoney::DistanceTransformation));
};

class ArenaProfileChecksTest : public ::testing::Test {
 protected:
  test_util::TempFolder folder;
  EngineOptions Options() const {
    EngineOptions o;
    o.data_folder = folder.path();
    return o;
  }
  template <class R>
  void Store(const std::string& id, const R& value) const {
    test_util::WriteBytes(folder.path() / id, Encode(value));
  }
};

TEST_F(ArenaProfileChecksTest, EveryLoadedValueOutOfTheScenesRangeIsMendedWithOneWarning) {
  // The fixture has ranks 1 to 3 (3 is the top), four skins of which only the first is free,
  // and a capture radius of 3 for every team.
  struct Case {
    const char* what;
    Record stored;
    const char* field;  // named by the one warning; empty: none expected
    std::string name;
    int skin, rank, best;
    float radius, money;
  };
  const auto with = [](auto change) {
    Record r;
    change(r);
    return r;
  };
  const Case cases[] = {
      {"sound", {}, "", "Zed", 1, 2, 5, 3, 40},
      {"rank far above the table", with([](Record& r) { r.Rank = 100000; }), "Rank", "Zed", 1, 3, 5,
       3, 40},
      {"rank INT_MAX", with([](Record& r) { r.Rank = INT_MAX; }), "Rank", "Zed", 1, 3, 5, 3, 40},
      {"rank 0", with([](Record& r) { r.Rank = 0; }), "Rank", "Zed", 1, 1, 5, 3, 40},
      {"rank INT_MIN", with([](Record& r) { r.Rank = INT_MIN + 1; }), "Rank", "Zed", 1, 1, 5, 3,
       40},
      {"skin past the table", with([](Record& r) { r.ZombieIndex = 57; }), "ZombieIndex", "Zed", 1,
       2, 5, 3, 40},
      {"skin INT_MIN", with([](Record& r) { r.ZombieIndex = INT_MIN + 1; }), "ZombieIndex", "Zed",
       1, 2, 5, 3, 40},
      {"civilian look", with([](Record& r) { r.ZombieIndex = 0; }), "ZombieIndex", "Zed", 1, 2, 5,
       3, 40},
      {"radius NaN", with([](Record& r) { r.DistanceTransformation = kNaN; }),
       "DistanceTransformation", "Zed", 1, 2, 5, 3, 40},
      {"radius huge", with([](Record& r) { r.DistanceTransformation = 1e30f; }),
       "DistanceTransformation", "Zed", 1, 2, 5, 3, 40},
      {"radius negative", with([](Record& r) { r.DistanceTransformation = -1; }),
       "DistanceTransformation", "Zed", 1, 2, 5, 3, 40},
      {"money NaN", with([](Record& r) { r.Money = kNaN; }), "Money", "Zed", 1, 2, 5, 3, 0},
      {"money -inf", with([](Record& r) { r.Money = -kInf; }), "Money", "Zed", 1, 2, 5, 3, 0},
      {"money inf", with([](Record& r) { r.Money = kInf; }), "Money", "Zed", 1, 2, 5, 3, 0},
      {"best score negative", with([](Record& r) { r.BestScore = -4; }), "BestScore", "Zed", 1, 2,
       0, 3, 40},
      {"name of invalid UTF-8", with([](Record& r) { r.Name = "Z\xFF\xC3"; }), "Name",
       "Z\xEF\xBF\xBD\xEF\xBF\xBD", 1, 2, 5, 3, 40},
      {"name with terminal escapes", with([](Record& r) { r.Name = "\x1b[31mRed\n"; }), "Name",
       "[31mRed", 1, 2, 5, 3, 40},
      {"name of 100 kB", with([](Record& r) { r.Name = std::string(100000, 'z'); }), "Name",
       std::string(16, 'z'), 1, 2, 5, 3, 40},
      {"name of nothing printable", with([](Record& r) { r.Name = "\x07\x07"; }), "Name", "Player",
       1, 2, 5, 3, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directories(folder.path());
    Store("TeamSettingsData0", c.stored);
    Engine engine(Options());
    Log::SetStderrEnabled(false);
    LogCapture log;
    Arena a = BuildArena({.teams = 2});
    engine.RunFrames(1, kFrame);
    Log::SetStderrEnabled(true);

    const GameManager::TeamSetting& p = a.team(0);
    EXPECT_EQ(p.Name, c.name);
    EXPECT_EQ(p.ZombieIndex, c.skin);
    EXPECT_EQ(p.Rank, c.rank);
    EXPECT_EQ(p.BeginCreaturesCount, c.rank + 1);
    EXPECT_EQ(p.BestScore, c.best);
    EXPECT_FLOAT_EQ(p.DistanceTransformation, c.radius);
    EXPECT_FLOAT_EQ(p.Money, c.money);
    // The selector opens on a skin the player may choose, so the play control is offered.
    EXPECT_EQ(a.gm->ZombieIndexList, p.ZombieIndex - 1);
    EXPECT_TRUE(a.ui->ButtonPlay->activeSelf());
    if (*c.field) {
      EXPECT_EQ(arena_test::ProfileWarnings(log), 1);
      EXPECT_EQ(log.Count(LogLevel::Warning, "TeamSettingsData0"), 1);
      EXPECT_EQ(log.Count(LogLevel::Warning, std::string(" ") + c.field + " "), 1);
    } else {
      EXPECT_EQ(arena_test::ProfileWarnings(log), 0);
    }

    // What is saved next is read back as it was, without a warning.
    a.gm->Save();
    const auto again = SaveGame::LoadRecord<Record>("TeamSettingsData0");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->Name, c.name);
    EXPECT_LE(again->Name.size(), 64u);
  }
}

TEST_F(ArenaProfileChecksTest, MissingFieldsKeepTheScenesValuesAndSaySo) {
  Store("TeamSettingsData0", RecordWithoutRankAndMoney{});
  Engine engine(Options());
  Log::SetStderrEnabled(false);
  LogCapture log;
  Arena a = BuildArena({.teams = 2});
  a.team(0).Rank = 2;
  a.team(0).Money = 12;
  engine.RunFrames(1, kFrame);
  Log::SetStderrEnabled(true);
  EXPECT_EQ(a.team(0).Name, "Zed");
  EXPECT_EQ(a.team(0).BestScore, 5);
  EXPECT_EQ(a.team(0).Rank, 2);
  EXPECT_EQ(a.team(0).BeginCreaturesCount, 3);
  EXPECT_FLOAT_EQ(a.team(0).Money, 12);
  EXPECT_EQ(arena_test::ProfileWarnings(log), 2);
  EXPECT_EQ(log.Count(LogLevel::Warning, "'TeamSettingsData0': Rank is missing"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "'TeamSettingsData0': Money is missing"), 1);
}

TEST_F(ArenaProfileChecksTest, AComputerTeamsLostSkinIsTheScenesAndThePlayersTheFirstFreeOne) {
  Record player;
  player.ZombieIndex = 99;
  Record rival;
  rival.Name = "Reds";
  rival.ZombieIndex = -3;
  Store("TeamSettingsData0", player);
  Store("TeamSettingsData1", rival);
  // Only the third skin is free.
  for (int k = 0; k < 4; ++k) Store("ZombieLock" + std::to_string(k), k != 2);
  Engine engine(Options());
  Log::SetStderrEnabled(false);
  LogCapture log;
  Arena a = BuildArena({.teams = 2});
  a.team(1).ZombieIndex = 4;
  engine.RunFrames(1, kFrame);
  Log::SetStderrEnabled(true);
  EXPECT_EQ(a.team(0).ZombieIndex, 3);
  EXPECT_EQ(a.gm->ZombieIndexList, 2);
  EXPECT_TRUE(a.ui->ButtonPlay->activeSelf());
  EXPECT_EQ(a.team(1).ZombieIndex, 4);
  EXPECT_EQ(log.Count(LogLevel::Warning, "'TeamSettingsData0': ZombieIndex 99"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "'TeamSettingsData1': ZombieIndex -3"), 1);
  EXPECT_EQ(arena_test::ProfileWarnings(log), 2);
}

TEST_F(ArenaProfileChecksTest, ADamagedLockFileKeepsItsSkinLocked) {
  Store("TeamSettingsData0", Record{});
  // Skin 1: a byte that is not a bool; skin 2: cut short; skin 3: a stored null.
  test_util::WriteBytes(folder.path() / "ZombieLock1", {1, 7});
  test_util::WriteBytes(folder.path() / "ZombieLock2", {1});
  test_util::WriteBytes(folder.path() / "ZombieLock3", {0});
  Store("ZombieLock0", false);
  Engine engine(Options());
  Log::SetStderrEnabled(false);
  LogCapture log;
  Arena a = BuildArena(
      {.teams = 2, .skins = {{true, 0, 0}, {false, 0, 0}, {false, 0, 0}, {false, 2, 1}}});
  engine.RunFrames(1, kFrame);
  Log::SetStderrEnabled(true);
  EXPECT_FALSE(a.gm->ZombieSettings[0].Lock);
  for (size_t k = 1; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(a.gm->ZombieSettings[k].Lock);
    EXPECT_EQ(log.Count(LogLevel::Warning, "'ZombieLock" + std::to_string(k) + "': Lock"), 1);
  }
  EXPECT_EQ(arena_test::ProfileWarnings(log), 3);
}

TEST_F(ArenaProfileChecksTest, ANameOfInvalidUtf8Or10MegabytesIsCleanedAndSavedReadably) {
  Store("TeamSettingsData0", Record{});
  {
    Engine engine(Options());
    engine.prefs().SetString("NameTeam", "Gh\xC0\xAFouls" + std::string(10 << 20, '!'));
  }
  // An overlong form is two bad bytes: two replacements; then the bound of 16 characters.
  const std::string clean = "Gh\xEF\xBF\xBD\xEF\xBF\xBDouls!!!!!!!!";
  {
    Engine engine(Options());
    Log::SetStderrEnabled(false);
    LogCapture log;
    Arena a = BuildArena({.teams = 2});
    engine.RunFrames(1, kFrame);
    Log::SetStderrEnabled(true);
    EXPECT_EQ(a.ui->NameTeam->text, clean);
    EXPECT_EQ(log.Count(LogLevel::Warning, "NameTeam"), 1);
    EXPECT_EQ(arena_test::ProfileWarnings(log), 1);
    // The record's name is what the team carries; the field's is saved with the next payout.
    a.team(0).Name = a.ui->NameTeam->text;
    a.gm->Save();

    // A name typed into the field is kept to the same bound when it is stored.
    a.ui->NameTeam->text = std::string(40, 'a') + "\x1b";
    a.gm->SaveName();
    EXPECT_EQ(engine.prefs().GetString("NameTeam"), std::string(16, 'a'));
    EXPECT_EQ(a.team(0).Name, std::string(16, 'a'));
  }
  // The next start reads the saved record back, name and all, without a word.
  Engine engine(Options());
  Log::SetStderrEnabled(false);
  LogCapture log;
  Arena a = BuildArena({.teams = 2});
  engine.RunFrames(1, kFrame);
  Log::SetStderrEnabled(true);
  EXPECT_EQ(a.team(0).Name, clean);
  EXPECT_EQ(a.team(0).Rank, 2);
  EXPECT_EQ(arena_test::ProfileWarnings(log), 0);
}

}  // namespace
}  // namespace ht

// The arena profile across runs: a data folder written by one engine and read by the next.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "../platform/temp_folder.hpp"
#include "arena_fixture.hpp"
#include "platform/log.hpp"

namespace ht {
namespace {

using arena_test::Arena;
using arena_test::ArenaOptions;
using arena_test::BuildArena;
using arena_test::kFrame;
using Bytes = std::vector<std::uint8_t>;

class ArenaProfileTest : public ::testing::Test {
 protected:
  test_util::TempFolder folder;
  EngineOptions Options() const {
    EngineOptions o;
    o.data_folder = folder.path();
    return o;
  }
  Bytes File(const char* id) const { return test_util::ReadBytes(folder.path() / id); }
};

TEST_F(ArenaProfileTest, SavedProfileComesBackWithTheCrowdOfItsRankAndTheScenesSpeed) {
  {
    Engine engine(Options());
    Arena a = BuildArena({.teams = 3, .speed = 10});
    engine.RunFrames(2, kFrame);
    GameManager::TeamSetting& p = a.team(0);
    p.Name = "Zed";
    p.ZombieIndex = 2;
    p.BeginCreaturesCount = 9;
    p.DistanceTransformation = 4.5f;
    p.SpeedMove = 14;
    p.BestScore = 12;
    p.Rank = 3;
    p.Money = 40;
    a.team(1).Rank = 2;
    a.team(1).Money = 7.5f;
    a.gm->ZombieSettings[1].Lock = false;
    a.gm->Save();
  }
  EXPECT_EQ(File("ZombieLock0"), (Bytes{1, 0}));
  EXPECT_EQ(File("ZombieLock1"), (Bytes{1, 0}));
  EXPECT_EQ(File("ZombieLock2"), (Bytes{1, 1}));
  const Bytes record = File("TeamSettingsData0");
  const Bytes head = {1,   8,   0,   0,   0,   4,   'N', 'a', 'm', 'e', 1,   3, 'Z', 'e', 'd', 11,
                      'Z', 'o', 'm', 'b', 'i', 'e', 'I', 'n', 'd', 'e', 'x', 1, 2,   0,   0,   0};
  ASSERT_GT(record.size(), head.size() + 4);
  EXPECT_EQ(Bytes(record.begin(), record.begin() + static_cast<long>(head.size())), head);
  EXPECT_EQ(Bytes(record.end() - 4, record.end()), (Bytes{0, 0, 0, 0}));

  // A skin added after the save has no stored lock; the Blues' record is damaged.
  std::filesystem::remove(folder.path() / "ZombieLock3");
  test_util::WriteBytes(folder.path() / "TeamSettingsData2", {1, 8, 0, 0, 0, 4, 'N'});

  Engine engine(Options());
  Log::SetStderrEnabled(false);
  LogCapture log;
  Arena a = BuildArena({.teams = 3, .speed = 10});
  a.team(2).Rank = 2;  // scene values of the team whose record cannot be read
  a.team(2).BeginCreaturesCount = 5;
  engine.RunFrames(1, kFrame);
  Log::SetStderrEnabled(true);

  const GameManager::TeamSetting& p = a.team(0);
  EXPECT_EQ(p.Name, "Zed");
  EXPECT_EQ(a.ui->NameTeam->text, "Player");  // the field shows the stored name, not the record's
  EXPECT_EQ(p.ZombieIndex, 2);
  EXPECT_EQ(p.BeginCreaturesCount, 4);
  EXPECT_FLOAT_EQ(p.DistanceTransformation, 4.5f);
  EXPECT_FLOAT_EQ(p.SpeedMove, 10);
  EXPECT_EQ(p.BestScore, 12);
  EXPECT_EQ(p.Rank, 3);
  EXPECT_FLOAT_EQ(p.Money, 40);
  EXPECT_EQ(a.team(1).Rank, 2);
  EXPECT_EQ(a.team(1).BeginCreaturesCount, 3);
  EXPECT_FLOAT_EQ(a.team(1).Money, 7.5f);
  EXPECT_EQ(a.team(2).Name, "Blues");
  EXPECT_EQ(a.team(2).Rank, 2);
  EXPECT_EQ(a.team(2).BeginCreaturesCount, 5);
  EXPECT_EQ(arena_test::ProfileWarnings(log), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "TeamSettingsData2"), 1);
  EXPECT_TRUE(log.Contains("Data Loaded"));

  EXPECT_FALSE(a.gm->ZombieSettings[0].Lock);
  EXPECT_FALSE(a.gm->ZombieSettings[1].Lock);
  EXPECT_TRUE(a.gm->ZombieSettings[2].Lock);
  EXPECT_FALSE(a.gm->ZombieSettings[3].Lock);  // missing from storage: unlocked
  EXPECT_EQ(a.gm->ZombieIndexList, 1);         // the selector opens on the team's skin
  EXPECT_TRUE(a.gm->ZombieSettings[1].Zombie->activeSelf());
  EXPECT_TRUE(a.ui->ButtonPlay->activeSelf());
  EXPECT_EQ(a.ui->BestScore->text, "12");
  EXPECT_EQ(a.ui->RankScore->text, "MAX");
}

TEST_F(ArenaProfileTest, FirstRunKeepsTheSceneAndRenamingTouchesOnlyTheKeyValueStore) {
  Engine engine(Options());
  LogCapture log;
  Arena a = BuildArena({.teams = 2});
  a.team(0).Name = "Scene";
  a.team(0).Rank = 2;
  engine.RunFrames(1, kFrame);
  EXPECT_EQ(a.team(0).Name, "Player");
  EXPECT_EQ(a.ui->NameTeam->text, "Player");
  EXPECT_EQ(a.team(0).Rank, 2);
  EXPECT_EQ(a.team(0).BeginCreaturesCount, 1);
  EXPECT_EQ(a.gm->ZombieIndexList, 0);
  EXPECT_TRUE(a.gm->ZombieSettings[0].Zombie->activeSelf());
  EXPECT_FALSE(log.Contains("Data Loaded"));
  EXPECT_EQ(a.ui->RankScore->text, "0/150");

  a.ui->NameTeam->text = "Ana";
  a.gm->SaveName();
  EXPECT_EQ(a.team(0).Name, "Ana");
  EXPECT_EQ(engine.prefs().GetString("NameTeam", ""), "Ana");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "TeamSettingsData0"));
}

// Saves a profile with the Reds at rank 2 and the second skin unlocked, in a run of its own.
void SaveAProfile(const EngineOptions& options) {
  Engine engine(options);
  Arena a = BuildArena({.teams = 3});
  engine.RunFrames(1, kFrame);
  a.team(0).Rank = 1;
  a.team(1).Rank = 2;
  a.team(1).Money = 7.5f;
  a.gm->ZombieSettings[1].Lock = false;
  a.gm->Save();
}

TEST_F(ArenaProfileTest, AnUnreadableTeamFileIsSetAsideAndTheGoodFilesAreStillUsed) {
  const std::filesystem::path team0 = folder.path() / "TeamSettingsData0";
  struct Case {
    const char* name;
    void (*spoil)(const std::filesystem::path&);
  };
  const Case cases[] = {
      {"one bad byte",
       [](const std::filesystem::path& f) {
         Bytes b = test_util::ReadBytes(f);
         b[1] = 0x7F;  // field count
         test_util::WriteBytes(f, b);
       }},
      {"FIFO",
       [](const std::filesystem::path& f) {
         std::filesystem::remove(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
       }},
      {"dangling link",
       [](const std::filesystem::path& f) {
         std::filesystem::remove(f);
         std::filesystem::create_symlink(f.parent_path() / "gone", f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
      std::filesystem::remove_all(e.path());
    SaveAProfile(Options());
    c.spoil(team0);

    Engine engine(Options());
    Log::SetStderrEnabled(false);
    LogCapture log;
    Arena a = BuildArena({.teams = 3});
    a.team(0).Rank = 0;  // the scene's values of the team whose file is set aside
    engine.RunFrames(1, kFrame);
    Log::SetStderrEnabled(true);
    EXPECT_EQ(a.team(0).Rank, 0);
    EXPECT_EQ(a.team(1).Rank, 2);  // the good files are used ...
    EXPECT_FLOAT_EQ(a.team(1).Money, 7.5f);
    EXPECT_FALSE(a.gm->ZombieSettings[1].Lock);
    EXPECT_TRUE(a.gm->ZombieSettings[3].Lock);
    EXPECT_EQ(arena_test::ProfileWarnings(log), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, "TeamSettingsData0.corrupt-"), 1);

    a.gm->Save();  // ... and the next save keeps them, and what was set aside
    const auto reds = Decode<GameManager::TeamSettingSaveData>(File("TeamSettingsData1"));
    ASSERT_TRUE(reds.value.has_value());
    EXPECT_EQ(reds.value->Rank, 2);
    EXPECT_FLOAT_EQ(reds.value->Money, 7.5f);
    EXPECT_EQ(File("ZombieLock1"), (Bytes{1, 0}));
    int aside = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
      aside += e.path().filename().string().rfind("TeamSettingsData0.corrupt-", 0) == 0;
    EXPECT_EQ(aside, 1);
  }
}

TEST_F(ArenaProfileTest, ATeamFileSetAsideByAnEarlierStartIsNoFirstStart) {
  SaveAProfile(Options());
  // What an earlier start leaves when it moved an unreadable TeamSettingsData0 aside and the
  // player quit before the next save.
  std::filesystem::remove(folder.path() / "TeamSettingsData0");
  Engine engine(Options());
  Arena a = BuildArena({.teams = 3});
  a.team(0).Rank = 0;
  engine.RunFrames(1, kFrame);
  EXPECT_EQ(a.team(0).Rank, 0);
  EXPECT_EQ(a.team(1).Rank, 2);  // the other files are the player's, not a new game's
  EXPECT_FLOAT_EQ(a.team(1).Money, 7.5f);
  EXPECT_FALSE(a.gm->ZombieSettings[1].Lock);
}

TEST_F(ArenaProfileTest, ASaveThatCannotBeWrittenWholeChangesNothing) {
  // The first save of a new profile, then a later one over it: each time the last file cannot
  // be written (a folder stands in its way), so none of the others may be replaced.
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first save" : "over a profile");
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
      std::filesystem::remove_all(e.path());
    if (!first) SaveAProfile(Options());
    std::vector<Bytes> before;
    for (int i = 0; i < 3; ++i)
      before.push_back(File(("TeamSettingsData" + std::to_string(i)).c_str()));
    {
      Engine engine(Options());
      Log::SetStderrEnabled(false);
      LogCapture log;
      Arena a = BuildArena({.teams = 3});
      engine.RunFrames(1, kFrame);
      std::filesystem::remove(folder.path() / "ZombieLock3");
      std::filesystem::create_directory(folder.path() / "ZombieLock3");
      a.team(0).Rank = 3;
      for (auto& z : a.gm->ZombieSettings) z.Lock = false;
      a.gm->Save();
      Log::SetStderrEnabled(true);
      EXPECT_EQ(log.Count(LogLevel::Error), 1);
      EXPECT_FALSE(log.Contains("Data Saved"));
    }
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(File(("TeamSettingsData" + std::to_string(i)).c_str()),
                before[static_cast<size_t>(i)]);
    EXPECT_EQ(File("ZombieLock2"), (first ? Bytes{} : Bytes{1, 1}));
    std::filesystem::remove(folder.path() / "ZombieLock3");

    // The next run finds the old profile, or none: no skin comes unlocked for free.
    Engine engine(Options());
    Arena a = BuildArena({.teams = 3});
    engine.RunFrames(1, kFrame);
    EXPECT_TRUE(a.gm->ZombieSettings[2].Lock);
    EXPECT_EQ(a.gm->ZombieSettings[1].Lock, first);
  }
}

}  // namespace
}  // namespace ht

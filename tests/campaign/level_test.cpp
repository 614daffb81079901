// The level controller through its own operations: what a won, a lost and a timed-out level
// leave in the store, the title and the tables, the rivals it places and names, the selection,
// the skill and pause buttons, and the end of a level, after which no zombie remains.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "campaign/btn_lock.hpp"
#include "campaign/progress.hpp"
#include "level_fixture.hpp"
#include "platform/ui/image.hpp"

namespace ht::campaign {
namespace {

// The helpers end crowds by ordinary hits, so coins, counts and outcomes follow the same path as
// in play. ClearRivals is the exception: it removes objects without any defeat being reported.
class LevelControllerTest : public test::LevelTest {
 protected:
  /// Stores the level and the coins, then presses play as the between-levels screen does.
  void StartLevel(int lvl, int coins) {
    // Must precede StartGame, which takes the level and the starting coins from the store: with 20
    // stored, three paid kills make coinCount 23.
    PlayerPrefs::SetInt(keys::level, lvl);
    PlayerPrefs::SetInt(keys::coin, coins);
    gm->StartGame();
    Frame();  // the rivals make their crowds
  }

  /// Zombies of a leader that stands for no crowd in play: kills the player's crowd makes
  /// among them pay a coin each without touching any crowd's count.
  void KillStrays(int n) {
    // A plain object without a player or enemy component, so there is no count that the deaths
    // could lower and no outcome they could trigger.
    GameObject* stray = GameObject::Create("stray");
    std::vector<zombie*> made;
    for (int i = 0; i < n; ++i) made.push_back(MakeZombie(0, stray, {50, 0, 50}));
    // Gives the new zombies their first frame, which sets their life, before they are struck.
    Frame();
    for (zombie* z : made) KillByPlayer(z);
  }

  /// Kills every zombie of every rival crowd, by the player's crowd.
  void DefeatRivals() {
    // Needs the frame that StartLevel runs: before it the rivals have no zombies and this would
    // kill nobody.
    for (enemy* e : Rivals())
      for (zombie* z : CrowdOf(&e->gameObject())) KillByPlayer(z);
  }

  /// Removes the rivals a level placed, with their list entries, before any of them wakes.
  void ClearRivals() {
    // Immediate destruction matters because callers start the next level without a frame in
    // between; rivals removed only at a frame's end would still be found. The list entry goes
    // first, as it is reached through the rival.
    for (enemy* e : Rivals()) {
      if (e->nameInUI) engine.world().DestroyImmediate(e->nameInUI.get());
      engine.world().DestroyImmediate(&e->gameObject());
    }
  }

  // A null or expired reference counts as hidden. Only the object's own flag is read, not its
  // parents'.
  bool Shown(const Ref<GameObject>& o) const { return o && o->activeSelf(); }
};

// ---- the coin flow of a level ---------------------------------------------------------------

TEST_F(LevelControllerTest, AWonLevelStoresItsCoinsPlusTheRewardAndTheNextLevel) {
  // One entry serves every level, since levels past the end use the last.
  gm->enemyCountLevel = {1};
  crowd->zombieCount = 3;
  StartLevel(3, 40);
  const std::vector<enemy*> rivals = Rivals();
  ASSERT_EQ(rivals.size(), 1u);
  const int rivalZombies = static_cast<int>(CrowdOf(&rivals[0]->gameObject()).size());
  ASSERT_LE(rivalZombies, 10);
  // The strays go first because the last rival's death settles the level and stores the coins;
  // later kills would miss the sum. With 40 coins and ten kills coinCount is 50, and the level 3
  // reward of 90 makes 140.
  KillStrays(10 - rivalZombies);  // ten kills in all, as in the stored example
  DefeatRivals();
  // The reward goes into the store only, so coinCount stays at the collected 50.
  EXPECT_EQ(gm->coinCount, 50);
  EXPECT_EQ(gm->enemyCountTemp, 0);
  // Stored at once; the panel follows 2 s later.
  EXPECT_EQ(PlayerPrefs::GetInt(keys::coin), 140);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::level), 4);
  EXPECT_EQ(gm->rewardText->text, "+90");
  // 1.9 s and then 0.2 s bracket the 2 s wait; the round still counts as running until the panel
  // opens.
  Run(1.9);
  EXPECT_FALSE(Shown(gm->gameWinUI));
  EXPECT_TRUE(gm->StartRound);
  Run(0.2);
  EXPECT_TRUE(Shown(gm->gameWinUI));
  EXPECT_FALSE(Shown(gm->gameLoseUI));
  EXPECT_FALSE(Shown(gm->GameUI));
  EXPECT_TRUE(Shown(gm->MainUI));
  EXPECT_FALSE(gm->StartRound);
}

TEST_F(LevelControllerTest, ALostLevelStoresItsCoinsAndKeepsTheLevel) {
  gm->enemyCountLevel = {1};
  crowd->zombieCount = 2;
  StartLevel(2, 20);
  // Five coins on top of 20 give the 25 expected in the store. The rival's hits on the player's
  // crowd below add none.
  KillStrays(5);
  GameObject* rival = &Rivals().at(0)->gameObject();
  for (zombie* z : CrowdOf(leader)) z->zombieHit(1e6f, rival);
  EXPECT_EQ(crowd->zombieCountTemp, 0);
  EXPECT_FALSE(crowd->jiantou->activeSelf());
  EXPECT_EQ(PlayerPrefs::GetInt(keys::coin), 25);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::level), 2);
  Run(2.1);
  EXPECT_TRUE(Shown(gm->gameLoseUI));
  EXPECT_FALSE(Shown(gm->gameWinUI));
  EXPECT_FALSE(gm->StartRound);
}

// Running out of time opens the win panel, but without a reward text, and the collected coins stay
// out of the store: coinCount is 23 while the store keeps 20.
TEST_F(LevelControllerTest, ATimedOutLevelStoresNothingAndCountsPastZeroBeforeItsPanel) {
  gm->enemyCountLevel = {1};
  gm->TimeRound = 5;
  crowd->zombieCount = 2;
  StartLevel(2, 20);
  KillStrays(3);
  EXPECT_EQ(gm->coinCount, 23);
  std::vector<std::string> shown;
  // The bound only keeps a panel that fails to open from hanging the test; the assertion after the
  // loop reports that case.
  for (int i = 0; i < 600; ++i) {
    Frame();
    if (Shown(gm->gameWinUI)) break;
    const std::string& t = gm->TextTime->text;
    // Keeps a text only when it differs from the last one, so many frames per second shrink to one
    // entry per tick.
    if (!t.empty() && (shown.empty() || shown.back() != t)) shown.push_back(t);
  }
  ASSERT_TRUE(Shown(gm->gameWinUI));
  EXPECT_EQ(shown, (std::vector<std::string>{"4", "3", "2", "1", "0", "-1"}));
  EXPECT_FALSE(Shown(gm->gameLoseUI));
  EXPECT_EQ(PlayerPrefs::GetInt(keys::coin), 20);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::level), 2);
  EXPECT_EQ(gm->rewardText->text, "");
}

TEST_F(LevelControllerTest, TheFirstOutcomeOfALevelDecidesIt) {
  // Won, then the player's last zombies fall in the closing seconds: the reward stays stored.
  gm->enemyCountLevel = {1};
  crowd->zombieCount = 1;
  StartLevel(3, 40);
  DefeatRivals();
  // Read back instead of written as a number, because a rival's crowd size is drawn and the coins
  // vary with it.
  const int won = PlayerPrefs::GetInt(keys::coin);
  EXPECT_EQ(won, gm->coinCount + 90);
  GameObject* stray = GameObject::Create("stray");
  // The blows come from a stray, so they pay nothing and any change in the stored coins could only
  // come from a second outcome.
  for (zombie* z : CrowdOf(leader)) z->zombieHit(1e6f, stray);
  EXPECT_EQ(crowd->zombieCountTemp, 0);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::coin), won);
  Run(2.1);
  EXPECT_TRUE(Shown(gm->gameWinUI));
  EXPECT_FALSE(Shown(gm->gameLoseUI));
}

// The mirror case: the rival count does reach zero, yet neither a reward nor the next level may be
// stored once the level is lost.
TEST_F(LevelControllerTest, ALevelLostIsNotWonByTheRivalsFinishingEachOther) {
  gm->enemyCountLevel = {1};
  crowd->zombieCount = 1;
  StartLevel(3, 40);
  GameObject* rival = &Rivals().at(0)->gameObject();
  for (zombie* z : CrowdOf(leader)) z->zombieHit(1e6f, rival);
  GameObject* stray = GameObject::Create("stray");
  for (zombie* z : CrowdOf(rival)) z->zombieHit(1e6f, stray);
  EXPECT_EQ(gm->enemyCountTemp, 0);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::coin), 40);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::level), 3);
  Run(2.1);
  EXPECT_TRUE(Shown(gm->gameLoseUI));
  EXPECT_FALSE(Shown(gm->gameWinUI));
}

TEST_F(LevelControllerTest, APanelStillDueFromTheLastLevelDoesNotEndTheNextOne) {
  // Without rivals the level can end only by its clock, which is what leaves a second wait
  // pending.
  gm->enemyCountLevel = {0};
  gm->TimeRound = 2;
  StartLevel(2, 0);
  while (!Shown(gm->gameWinUI)) Frame();
  // The tick at -1 started the panel's wait once more; play again before it runs out.
  gm->gameWinUI->SetActive(false);
  gm->StartGame();
  // The tick at -1 came a second after the one at 0, so its panel is due about one second from
  // here. 1.5 s covers that moment and still ends before the new 2 s round runs out.
  Run(1.5);
  EXPECT_TRUE(gm->StartRound);
  EXPECT_TRUE(Shown(gm->GameUI));
  EXPECT_FALSE(Shown(gm->gameWinUI));
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct RewardCase {
  const char* name;
  int level;
  int reward;
};

class LevelRewardTest : public LevelControllerTest,
                        public ::testing::WithParamInterface<RewardCase> {};

TEST_P(LevelRewardTest, AWinPaysTheRewardOfItsLevel) {
  gm->enemyCountLevel = {1};
  crowd->zombieCount = 1;
  // Starting from zero coins leaves coinCount holding just the kills, so the stored sum splits
  // cleanly into kills and reward.
  StartLevel(GetParam().level, 0);
  DefeatRivals();
  EXPECT_EQ(gm->rewardText->text, "+" + std::to_string(GetParam().reward));
  EXPECT_EQ(PlayerPrefs::GetInt(keys::coin), gm->coinCount + GetParam().reward);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::level), GetParam().level + 1);
}

// The table's index is the level and 30 is its last entry; level 45 is paid as level 30, but the
// stored level still moves on to 46.
INSTANTIATE_TEST_SUITE_P(Levels, LevelRewardTest,
                         ::testing::Values(RewardCase{"first", 1, 50}, RewardCase{"third", 3, 90},
                                           RewardCase{"thirtieth", 30, 630},
                                           RewardCase{"past_the_table", 45, 630}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- setting a level up --------------------------------------------------------------------

TEST_F(LevelControllerTest, AFreshStoreStartsLevelOneInShanghaiWithHintsAndNoCoins) {
  // StartLevel is avoided because it would write both keys. Starting stores the missing level as 1
  // but must not create a coin entry.
  gm->StartGame();
  EXPECT_EQ(PlayerPrefs::GetInt(keys::level), 1);
  EXPECT_FALSE(PlayerPrefs::HasKey(keys::coin));
  EXPECT_EQ(gm->levelText->text, "Level  1 - Shanghai");
  EXPECT_EQ(gm->coinText->text, "0");
  EXPECT_TRUE(gm->controlTis->activeSelf());
  EXPECT_TRUE(gm->playTis->activeSelf());
  EXPECT_TRUE(gm->StartRound);
  EXPECT_TRUE(Shown(gm->GameUI));
  EXPECT_FALSE(Shown(gm->MainUI));
  EXPECT_FLOAT_EQ(gm->CurrentTime, 120);
}

TEST_F(LevelControllerTest, TheTitleNamesTheLevelsCityAndDrawsOneAtRandomPastTheLast) {
  // Keeps the 300 starts below from piling up rivals in the scene.
  gm->enemyCountLevel = {0};
  StartLevel(2, 0);
  EXPECT_EQ(gm->levelText->text, "Level  2 - bombay");
  EXPECT_FALSE(gm->controlTis->activeSelf());
  StartLevel(25, 0);
  EXPECT_EQ(gm->levelText->text, "Level  25 - Melbourne");
  std::set<std::string> cities;
  for (int i = 0; i < 300; ++i) {
    StartLevel(26, 0);
    const std::string& t = gm->levelText->text;
    // rfind from position 0 is a prefix test. The prefix is 12 characters long, counting the two
    // spaces after "Level", which is why substr(12) leaves the city.
    ASSERT_EQ(t.rfind("Level  26 - ", 0), 0u) << t;
    cities.insert(t.substr(12));
  }
  for (const std::string& c : cities)
    EXPECT_NE(std::find(gm->sceneName.begin(), gm->sceneName.end(), c), gm->sceneName.end());
  // With even draws from 26 entries, 300 rounds miss some city about once in 5000 runs; fewer
  // rounds would make this fail more often.
  EXPECT_EQ(cities.size(), 25u);  // 26 entries, Shanghai twice
}

TEST_F(LevelControllerTest, TheTablesAreTheLevelsOwn) {
  // Fills the tables directly, as no level is started here.
  gm->countCheck();
  ASSERT_EQ(gm->rewardLevel.size(), 31u);
  EXPECT_EQ(gm->rewardLevel[0], 0);
  EXPECT_EQ(gm->rewardLevel[1], 50);
  EXPECT_EQ(gm->rewardLevel[30], 630);
  ASSERT_EQ(gm->enemyName.size(), 25u);
  EXPECT_EQ(gm->enemyName.front(), "Malcolm");
  EXPECT_EQ(gm->enemyName.back(), "Jackie");
  ASSERT_EQ(gm->sceneName.size(), 26u);
  EXPECT_EQ(gm->sceneName[17], "Kuala Lumpur");
  EXPECT_EQ(gm->sceneName[25], "Melbourne");
}

TEST_F(LevelControllerTest, RivalCountsAndCrowdsComeFromTheLevelsEntryOrTheLast) {
  // The first entries, 9 and 50, stand out on purpose: none of the levels tried may reach index 0.
  gm->enemyCountLevel = {9, 1, 2, 3};
  gm->zombieCountLevel = {50, 5, 10, 20};
  for (int lvl : {2, 3, 7}) {
    StartLevel(lvl, 0);
    // Levels 2, 3 and 7 use entries 2, 3 and 3.
    const int entry = std::min(lvl, 3);
    EXPECT_EQ(gm->levelTempEnemyCount, entry);
    EXPECT_EQ(gm->levelTempZombieCount, entry);
    const std::vector<enemy*> rivals = Rivals();
    EXPECT_EQ(static_cast<int>(rivals.size()), gm->enemyCountLevel[static_cast<size_t>(entry)]);
    EXPECT_EQ(gm->enemyCountTemp, static_cast<int>(rivals.size()));
    const int z = gm->zombieCountLevel[static_cast<size_t>(entry)];
    for (enemy* e : rivals) {
      // The crowd size is drawn around the entry: 10 allows 8 to 11, and 20 allows 18 to 21.
      EXPECT_GE(e->zombieCount, z - 2);
      EXPECT_LE(e->zombieCount, z + 1);
      EXPECT_EQ(e->level, std::min(lvl, test::kKinds));
      EXPECT_EQ(e->zombieObj.size(), gm->zombieObj.size());
      EXPECT_NE(e->zombieindex, gm->ZombieIndexSelect);
      EXPECT_NE(e->zombieindex, test::kKinds - 1);
    }
    // Both loops remove objects at once, so the next level's lookups see only what that level
    // made.
    for (enemy* e : rivals) engine.world().DestroyImmediate(&e->gameObject());
    for (GameObject* o : GameObject::FindGameObjectsWithTag("zombie"))
      engine.world().DestroyImmediate(o);
  }
}

TEST_F(LevelControllerTest, RivalsStartAtDistinctWalkPointsAndTheirListEntriesShowTheirNames) {
  gm->enemyCountLevel = {3};
  StartLevel(2, 0);
  const std::vector<enemy*> rivals = Rivals();
  ASSERT_EQ(rivals.size(), 3u);
  // A set of x and z pairs: two rivals on the same point would collapse into one element and leave
  // fewer than three.
  std::set<std::pair<float, float>> starts;
  for (enemy* e : rivals) {
    starts.insert({e->transform().position().x, e->transform().position().z});
    ASSERT_TRUE(e->nameInUI);
    EXPECT_TRUE(e->nameInUI->activeSelf());
    EXPECT_EQ(e->nameInUI->GetComponent<Text>()->text, e->nameText);
    EXPECT_EQ(e->nameInUI->transform().parent(), gm->nameInUI->transform().parent());
  }
  EXPECT_EQ(starts.size(), 3u);
  EXPECT_EQ(Tagged("enemyWalkPoint"), 4);  // every point is active again
}

TEST_F(LevelControllerTest, MoreRivalsThanWalkPointsPlaysWithOneRivalPerPointAndCanBeWon) {
  gm->enemyCountLevel = {9};
  // Has to exist before the level starts, as the warning is logged while rivals are placed.
  LogCapture log;
  StartLevel(2, 0);
  EXPECT_EQ(log.Count(LogLevel::Warning, "5 rivals left out"), 1);
  EXPECT_EQ(Rivals().size(), 4u);
  // The count must be the four placed, not the nine asked for; otherwise killing all four crowds
  // would never bring it to zero and the level could not be won.
  EXPECT_EQ(gm->enemyCountTemp, 4);
  EXPECT_EQ(Tagged("enemyWalkPoint"), 4);
  DefeatRivals();
  EXPECT_EQ(PlayerPrefs::GetInt(keys::level), 3);
}

TEST_F(LevelControllerTest, ALevelWithoutWalkPointsHasNoRivalsAndStillRuns) {
  for (GameObject* p : GameObject::FindGameObjectsWithTag("enemyWalkPoint"))
    engine.world().DestroyImmediate(p);
  gm->enemyCountLevel = {2};
  StartLevel(2, 0);
  EXPECT_TRUE(Rivals().empty());
  EXPECT_EQ(gm->enemyCountTemp, 0);
  // A rival count that is zero from the start is not a victory; the round runs on.
  EXPECT_TRUE(gm->StartRound);
}

struct SliceCase {
  const char* name;
  int rivals;
};

class RivalNameTest : public LevelControllerTest,
                      public ::testing::WithParamInterface<SliceCase> {};

// The 25 names are cut into equal slices of 25 / e, one per rival. Three rivals get 8 names each,
// so the second draws from indices 8 to 15 and index 24 is never used; four rivals get 6 each and
// also stop at 23.
TEST_P(RivalNameTest, EachRivalDrawsItsNameFromItsOwnSlice) {
  const int e = GetParam().rivals;
  const int b = 25 / e;
  gm->enemyCountLevel = {e};
  gm->countCheck();
  const std::vector<std::string> names = gm->enemyName;
  const std::string suffix = "<color=#81C194FF><size=10>'s Zombie</size></color>";
  std::set<std::string> used;
  // Enough rounds for every name to appear: with one rival and even draws, missing any of 25 names
  // has a chance of about two in a million.
  for (int round = 0; round < 400; ++round) {
    PlayerPrefs::SetInt(keys::level, 2);
    // Called without the frame that StartLevel adds, so the rivals never wake and no crowds are
    // built in 400 rounds.
    gm->StartGame();
    const std::vector<enemy*> rivals = Rivals();
    ASSERT_EQ(static_cast<int>(rivals.size()), e);
    for (int i = 0; i < e; ++i) {
      // Relies on Rivals() returning creation order, so that position i is the rival that drew
      // from slice i.
      const std::string& t = rivals[static_cast<size_t>(i)]->nameText;
      ASSERT_GT(t.size(), suffix.size());
      ASSERT_EQ(t.substr(t.size() - suffix.size()), suffix);
      const std::string n = t.substr(0, t.size() - suffix.size());
      // A name that is not in the table gives index 25, which fails the upper bound of every
      // slice.
      const auto at = std::find(names.begin(), names.end(), n) - names.begin();
      EXPECT_GE(at, i * b) << n;
      EXPECT_LT(at, i * b + b) << n;
      used.insert(n);
    }
    ClearRivals();
  }
  EXPECT_EQ(static_cast<int>(used.size()), e * b);  // every name of every slice came up
}

INSTANTIATE_TEST_SUITE_P(Slices, RivalNameTest,
                         ::testing::Values(SliceCase{"one_rival_any_name", 1},
                                           SliceCase{"three_rivals_never_jackie", 3},
                                           SliceCase{"four_rivals", 4}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- selection -----------------------------------------------------------------------------

TEST_F(LevelControllerTest, TheSelectionWrapsBothWaysAndIsStored) {
  PlayerPrefs::SetInt(keys::SelectZombie, 0);
  // The controller takes over the stored selection on its first frame, so the store is written
  // before it.
  Frame();
  // Collects every visible kind, so comparing with a single index also proves that the others are
  // hidden.
  auto shown = [&] {
    std::vector<int> on;
    for (size_t k = 0; k < gm->ZombieSet.size(); ++k)
      if (gm->ZombieSet[k].ZomibeObject->activeSelf()) on.push_back(static_cast<int>(k));
    return on;
  };
  EXPECT_EQ(shown(), std::vector<int>{0});
  // One step back from 0 wraps to 4, the last of five; the step forward from 4 then returns to 0.
  gm->NextZombie(-1);
  EXPECT_EQ(gm->ZombieIndexSelect, 4);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::SelectZombie), 4);
  EXPECT_EQ(shown(), std::vector<int>{4});
  gm->NextZombie(+1);
  EXPECT_EQ(gm->ZombieIndexSelect, 0);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::SelectZombie), 0);
  gm->NextZombie(+1);
  EXPECT_EQ(PlayerPrefs::GetInt(keys::SelectZombie), 1);
  EXPECT_EQ(shown(), std::vector<int>{1});
}

// Uses a bare engine with only the controller and three display objects, so the selection can be
// seen to work without the rest of a level.
TEST(LevelControllerStartTest, TheStoredSelectionIsShownOnTheFirstFrame) {
  Engine engine;
  PlayerPrefs::SetInt(keys::SelectZombie, 2);
  GameObject* g = GameObject::Create("gameManage");
  auto* gm = g->AddComponent<gameManage>();
  for (int k = 0; k < 3; ++k) gm->ZombieSet.push_back({GameObject::Create("shown"), true, 0});
  engine.Frame(test::kStep);
  EXPECT_EQ(gm->ZombieIndexSelect, 2);
  EXPECT_FALSE(gm->ZombieSet[0].ZomibeObject->activeSelf());
  EXPECT_TRUE(gm->ZombieSet[2].ZomibeObject->activeSelf());
}

struct KindCase {
  const char* name;
  int kinds;
  int selected;
  std::vector<int> allowed;
};

class RivalKindTest : public LevelControllerTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(RivalKindTest, RivalsGetNeitherThePlayersKindNorTheLastWhenThereIsAChoice) {
  // The number of kinds to draw from is the size of ZombieSet, so shrinking it is enough to set up
  // a case.
  gm->ZombieSet.resize(static_cast<size_t>(GetParam().kinds));
  gm->ZombieIndexSelect = GetParam().selected;
  std::set<int> drawn;
  // The set drops repeats and sorts, so its contents compare directly with the ascending list. 200
  // draws make missing one of at most four kinds practically impossible.
  for (int i = 0; i < 200; ++i) drawn.insert(gm->GetIndexForEnemy());
  EXPECT_EQ(std::vector<int>(drawn.begin(), drawn.end()), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RivalKindTest,
    ::testing::Values(
        KindCase{"five_first", 5, 0, {1, 2, 3}}, KindCase{"five_last", 5, 4, {0, 1, 2, 3}},
        KindCase{"three_middle", 3, 1, {0}},
        // Too few kinds to keep both out: the last kind is allowed, then the player's.
        KindCase{"two_first", 2, 0, {1}}, KindCase{"two_last", 2, 1, {0}},
        KindCase{"one", 1, 0, {0}}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- skills and pause ------------------------------------------------------------------------

class SkillTest : public LevelControllerTest {
 protected:
  btnLock* Overlay(const char* n) {
    GameObject* o = GameObject::Create(n);
    auto* b = o->AddComponent<btnLock>();
    // The overlay needs its image linked by hand; the test reads the cool-down from that image's
    // fill.
    b->lockShow = o->AddComponent<Image>();
    return b;
  }
};

TEST_F(SkillTest, HealRestoresThePlayersStandingZombiesOnlyAndLocksUntilItsCoolDownEnds) {
  crowd->zombieCount = 2;
  StartLevel(2, 0);
  btnLock* overlay = Overlay("recoverLock");
  Frame();
  std::vector<zombie*> mine = CrowdOf(leader);
  ASSERT_EQ(mine.size(), 2u);
  mine[0]->hpTemp = 10;
  mine[1]->hpTemp = 20;
  // Healing resets the attack as well as the life, so this must come back as 10.
  mine[1]->atkCountTemp = 1;
  zombie* rival = MakeZombie(0, GameObject::Create("rival"), {40, 0, 40});
  // The new zombie's first frame sets its life, so lowering hpTemp earlier would be undone.
  Frame();
  rival->hpTemp = 5;

  gm->btnRecover(overlay);
  EXPECT_FLOAT_EQ(mine[0]->hpTemp, test::kTemplateLife);
  EXPECT_FLOAT_EQ(mine[1]->hpTemp, test::kTemplateLife);
  EXPECT_FLOAT_EQ(mine[1]->atkCountTemp, test::kTemplateAttack);
  EXPECT_FLOAT_EQ(rival->hpTemp, 5);
  // False means the skill is cooling down, true that it can be used.
  EXPECT_FALSE(gm->btnRecoverDO);
  EXPECT_EQ(overlay->btnName, "btnRecover");
  EXPECT_FLOAT_EQ(overlay->CD, 10);
  EXPECT_EQ(overlay->lockShow->fillAmount(), 1);

  // Locked: a second press heals nobody and leaves the overlay as it is.
  Run(3);
  mine[0]->hpTemp = 10;
  // Taken after 3 of the 10 seconds, so a second press that restarted the cool-down would show as
  // a changed fill.
  const float fill = overlay->lockShow->fillAmount();
  gm->btnRecover(overlay);
  EXPECT_FLOAT_EQ(mine[0]->hpTemp, 10);
  EXPECT_EQ(overlay->lockShow->fillAmount(), fill);

  // A pause holds the cool-down, however long it lasts.
  gm->btnPause();
  // Frames are counted here, since game time stands still while paused.
  engine.RunFrames(1000, test::kStep);
  EXPECT_FALSE(gm->btnRecoverDO);
  EXPECT_EQ(overlay->lockShow->fillAmount(), fill);
  gm->btnResume();
  // 3 s before the pause and 6.9 s after it make 9.9 of 10, still locked; the next 0.2 s passes
  // the end.
  Run(6.9);
  EXPECT_FALSE(gm->btnRecoverDO);
  Run(0.2);
  EXPECT_TRUE(gm->btnRecoverDO);
  // Each skill has its own lock, so healing never blocked adding a zombie.
  EXPECT_TRUE(gm->btnAddZombieDO);
}

TEST_F(SkillTest, AddZombieMakesOneZombieOfTheSelectedKindAtTheLeader) {
  crowd->zombieCount = 3;
  PlayerPrefs::SetInt(keys::SelectZombie, 2);
  Frame();
  StartLevel(2, 0);
  // Moved after the start, so the new zombie's place shows that the leader's present position is
  // used.
  leader->transform().SetPosition({7, 0, -3});
  btnLock* overlay = Overlay("addLock");
  // New zombies are appended, so the old count is the index of the one added below.
  const int listed = gm->ListZombie.Count();
  gm->btnAddZombie(overlay);
  gm->btnAddZombie(overlay);  // locked: nothing more
  // Three at the start plus one; two would have come from the two presses without the lock.
  EXPECT_EQ(crowd->zombieCountTemp, 4);
  EXPECT_EQ(crowd->TCountZombie->text, "4");
  EXPECT_EQ(gm->ListZombie.Count(), listed + 1);
  const zombie* added = gm->ListZombie[static_cast<size_t>(listed)].get();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->zombieNum, 2);
  EXPECT_TRUE(added->isPlayer);
  EXPECT_LT(Vector3::Distance(added->transform().position(), {7, 0, -3}), 1e-3f);
  EXPECT_EQ(overlay->btnName, "btnAddZombie");
  EXPECT_FALSE(gm->btnAddZombieDO);
  EXPECT_TRUE(gm->btnRecoverDO);
}

TEST_F(SkillTest, PauseStopsTheCountdownAndTheOtherButtonsResume) {
  gm->enemyCountLevel = {0};
  StartLevel(2, 0);
  // Slightly over 3 s, so the third tick has surely come: 120 falls to 117.
  Run(3.01);
  EXPECT_FLOAT_EQ(gm->CurrentTime, 117);
  // Pointers to member functions let the three buttons go through the same steps. No frame runs
  // between a resume and the next pause, so the clock stays at 117 throughout.
  for (auto resume : {&gameManage::btnResume, &gameManage::btnMain, &gameManage::btnNext}) {
    gm->btnPause();
    EXPECT_EQ(Time::timeScale(), 0);
    engine.RunFrames(200, test::kStep);
    EXPECT_FLOAT_EQ(gm->CurrentTime, 117);
    // Restart alone leaves the game paused.
    gm->btnRestart();
    EXPECT_EQ(Time::timeScale(), 0);
    (gm->*resume)();
    EXPECT_EQ(Time::timeScale(), 1);
  }
}

TEST_F(LevelControllerTest, TheDeleteKeyErasesTheStore) {
  PlayerPrefs::SetInt(keys::coin, 500);
  PlayerPrefs::SetInt(keys::level, 7);
  // The key is held for exactly one frame and then released, so the controller sees a single
  // press.
  engine.input().ReportKey(Key::Delete, true);
  Frame();
  engine.input().ReportKey(Key::Delete, false);
  EXPECT_FALSE(PlayerPrefs::HasKey(keys::coin));
  EXPECT_FALSE(PlayerPrefs::HasKey(keys::level));
}

// ---- the end of a level --------------------------------------------------------------------

TEST_F(LevelControllerTest, EveryZombieIsGoneOneStepAfterTheLevelEnds) {
  // Two rivals with at least three zombies each: the single kill further down cannot win the
  // level, so it ends by its clock.
  gm->enemyCountLevel = {2};
  gm->TimeRound = 6;
  crowd->zombieCount = 4;
  StartLevel(2, 0);
  // Some lie downed, one is just dying, the rest stand.
  GameObject* stray = GameObject::Create("stray");
  int downed = 0;
  std::vector<zombie*> fallen;
  // Not every killed zombie need end up downed, so twenty are struck. The assertion on downed
  // stops the test if none is, as the downed case would then go untested.
  for (int i = 0; i < 20; ++i) fallen.push_back(MakeZombie(1, stray, {-40, 0, -40}));
  Frame();
  for (zombie* z : fallen) KillByPlayer(z);
  Run(3.1);
  // Searches the scene again instead of using fallen, whose pointers may be stale after 3.1 s.
  for (GameObject* o : GameObject::FindGameObjectsWithTag("zombie"))
    downed += o->GetComponent<zombie>()->recoverDO ? 1 : 0;
  ASSERT_GT(downed, 0);
  KillByPlayer(CrowdOf(&Rivals().at(0)->gameObject()).at(0));
  while (gm->StartRound) Frame();
  ASSERT_GT(Tagged("zombie"), 0);  // the panel's frame: still there
  Frame();
  EXPECT_EQ(Tagged("zombie"), 0);
  // The list must be emptied too, not merely left holding references to destroyed zombies.
  EXPECT_EQ(gm->ListZombie.Count(), 0);
}

}  // namespace
}  // namespace ht::campaign

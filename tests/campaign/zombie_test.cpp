// Zombies and the player's crowd: stats by upgrade and by level, the coin for a kill, the
// downed share of deaths, picking a downed zombie up, converting civilians, the blows of a
// contact, healing, and the crowd's count and spread.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "campaign/progress.hpp"
#include "level_fixture.hpp"

namespace ht::campaign {
namespace {

// Base for the zombie tests: a running level plus helpers that make other crowds' leaders and
// fallen zombies. MakeZombie only makes the zombie, so tests that check a crowd's count set
// zombieCountTemp by hand.
class ZombieTest : public test::LevelTest {
 protected:
  ZombieTest() {
    // A level runs, and its time does not run out.
    gm->StartRound = true;
    gm->CurrentTime = 1e6f;
  }

  // The enemy component holds the rival crowd's own count, and the child object gives its zombies
  // a formation point besides the leader itself.
  GameObject* RivalLeader(const char* n = "enemyTarget") {
    GameObject* o = GameObject::Create(n);
    o->AddComponent<enemy>();
    GameObject::Create("point", &o->transform());
    return o;
  }

  /// A leader that stands for no crowd in play: its zombies' deaths touch no count.
  static GameObject* Stray() {
    GameObject* o = GameObject::Create("stray");
    GameObject::Create("point", &o->transform());
    return o;
  }

  /// Kills zombies (made at a distance from each other) until one lies downed; it is returned
  /// with 3 s passed.
  zombie* Downed(int kind, int lvl = 0) {
    // A death leaves a zombie downed only about seven times in ten, so this tries up to 20 times
    // at x from -30 to 27. All 20 vanishing has a chance of about 0.3^20, and callers still assert
    // on the null that would give.
    GameObject* rival = Stray();
    for (int i = 0; i < 20; ++i) {
      // Held by Ref because the zombie may be destroyed during the run; the Ref then tests false
      // and the next one is tried.
      Ref<zombie> z = MakeZombie(kind, rival, {static_cast<float>(3 * i) - 30, 0, 40}, lvl);
      Frame();
      KillByPlayer(z.get());
      Run(3.05);
      if (z && z->recoverDO) return z.get();
    }
    return nullptr;
  }
};

// ---- stats ---------------------------------------------------------------------------------

struct StatCase {
  const char* name;
  int kind;
  // True puts the zombie under the player's leader, false under a fresh rival's.
  bool player;
  int lifeUpgrade;
  int atkUpgrade;
  // Passed for both sides, but only a rival's stats follow it: the player's row with level 9 still
  // expects 150 life, which is its upgrade 5 alone.
  int level;
  // For the player 100 plus 10 for each life upgrade, so upgrade 3 gives 130. For a rival it grows
  // with the level: 101 at level 1, 108 at 5, 120 at 12.
  float life;
  // For the player 10 plus 1 for each attack upgrade, so upgrade 10 gives 20. A rival still has 10
  // at level 5 and reaches 12 at level 12.
  float attack;
};

class ZombieStatTest : public ZombieTest, public ::testing::WithParamInterface<StatCase> {};

TEST_P(ZombieStatTest, FullLifeAndAttackFollowTheCrowdsRule) {
  const StatCase& c = GetParam();
  // Stored before the zombie is made, and for rivals too, so that the row with upgrades 5 and 5
  // shows a rival taking no notice of them.
  PlayerPrefs::SetInt(keys::zombieLifeLevel(c.kind), c.lifeUpgrade);
  PlayerPrefs::SetInt(keys::zombieAtkLevel(c.kind), c.atkUpgrade);
  GameObject* lead = c.player ? leader : RivalLeader();
  zombie* z = MakeZombie(c.kind, lead, {}, c.level);
  Frame();
  EXPECT_FLOAT_EQ(z->hpTemp, c.life);
  EXPECT_FLOAT_EQ(z->atkCountTemp, c.attack);
  // The atk component carries its own copy of attack, kind and leader, so it must agree with the
  // zombie.
  const atk* a = z->GetComponent<atk>();
  EXPECT_FLOAT_EQ(a->atkCount, c.attack);
  EXPECT_EQ(a->zombieNum, c.kind);
  EXPECT_EQ(a->target.get(), lead);
}

// The last argument names each case from its first field; gtest needs those names to be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(
    Stats, ZombieStatTest,
    ::testing::Values(StatCase{"player_life_3", 1, true, 3, 0, 0, 130, 10},
                      StatCase{"player_life_5_kind_2", 2, true, 5, 0, 9, 150, 10},
                      StatCase{"player_attack_10", 0, true, 0, 10, 0, 100, 20},
                      StatCase{"rival_ignores_upgrades", 2, false, 5, 5, 0, 100, 10},
                      StatCase{"rival_level_1", 0, false, 0, 0, 1, 101, 10},
                      StatCase{"rival_level_5", 3, false, 0, 0, 5, 108, 10},
                      StatCase{"rival_level_12", 4, false, 0, 0, 12, 120, 12}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ZombieTest, ThePlayersCrowdIsOfTheSelectedKindAtTheClampedLevel) {
  // Level 12 is above the number of kinds, so the crowd must come out at kKinds. The level, the
  // kind and the count are all set before begin(), which makes the whole crowd at once: no frame
  // passes before the checks.
  PlayerPrefs::SetInt(keys::level, 12);
  gm->ZombieIndexSelect = 3;
  crowd->zombieObj = gm->zombieObj;
  crowd->zombieCount = 4;
  crowd->begin();
  EXPECT_EQ(crowd->level, test::kKinds);
  EXPECT_EQ(crowd->zombieCountTemp, 4);
  EXPECT_EQ(gm->ListZombie.Count(), 4);
  for (const Ref<zombie>& z : gm->ListZombie) {
    EXPECT_EQ(z->zombieNum, 3);
    EXPECT_EQ(z->indexZombie, 3);
    EXPECT_TRUE(z->isPlayer);
    EXPECT_EQ(z->level, test::kKinds);
    EXPECT_EQ(z->target.get(), leader);
  }
}

// ---- death ---------------------------------------------------------------------------------

TEST_F(ZombieTest, AHitThatLeavesExactlyNoLifeKills) {
  zombie* z = MakeZombie(0, RivalLeader(), {});
  Frame();
  // 100 life less 60 leaves 40, so the zombie stands; the next blow of 40 leaves exactly 0, which
  // already counts as death.
  z->zombieHit(60, leader);
  EXPECT_FALSE(z->dieDO);
  z->zombieHit(40, leader);
  EXPECT_TRUE(z->dieDO);
  // Death takes effect within the hit itself: the zombie loses its leader, stops striking, can't
  // be touched and leaves the list, all before another frame runs.
  EXPECT_FALSE(z->target);
  EXPECT_TRUE(z->GetComponent<atk>()->unAtk);
  EXPECT_FALSE(z->GetComponent<Collider>()->enabled());
  EXPECT_FALSE(gm->ListZombie.Contains(z));
}

TEST_F(ZombieTest, AKillByThePlayersCrowdPaysOneCoinWhetherTheVictimVanishesOrLiesDown) {
  GameObject* rival = Stray();
  int vanished = 0, downed = 0;
  // The outcome is random, so kills go on until both kinds of death have been seen twice, with 40
  // as the limit.
  for (int i = 0; i < 40 && (vanished < 2 || downed < 2); ++i) {
    Ref<zombie> z = MakeZombie(0, rival, {static_cast<float>(2 * i) - 40, 0, 30});
    Frame();
    // Coins and effects are compared with their values just before the kill, since earlier rounds
    // of the loop have added to them.
    const int coins = gm->coinCount;
    const int effects = Tagged("coinFx");
    KillByPlayer(z.get());
    EXPECT_EQ(gm->coinCount, coins + 1);
    EXPECT_EQ(gm->coinText->text, std::to_string(coins + 1));
    EXPECT_EQ(Tagged("coinFx"), effects + 1);
    // A vanishing zombie is gone after this frame. One that remains is counted as downed here,
    // although recoverDO is set only after 3 s.
    Frame();
    if (!z) {
      ++vanished;
    } else {
      ++downed;
    }
    // A second blow on the fallen zombie pays nothing more.
    if (z) KillByPlayer(z.get());
    EXPECT_EQ(gm->coinCount, coins + 1);
  }
  EXPECT_GE(vanished, 2);
  EXPECT_GE(downed, 2);
}

TEST_F(ZombieTest, AKillByARivalCrowdPaysNothingAndAHitByOnesOwnCrowdIsLogged) {
  GameObject* rival = RivalLeader();
  zombie* mine = MakeZombie(0, leader, {});
  zombie* theirs = MakeZombie(0, rival, {5, 0, 0});
  // Counts the zombie about to die, so that its death takes the crowd from one to none.
  crowd->zombieCountTemp = 1;
  Frame();
  mine->zombieHit(1e6f, rival);
  EXPECT_EQ(gm->coinCount, 0);
  EXPECT_EQ(Tagged("coinFx"), 0);
  // Capture starts after the rival's kill, so the only errors it can hold come from the blow a
  // zombie takes from its own leader's side.
  LogCapture log;
  theirs->zombieHit(1e6f, rival);
  std::vector<std::string> errors;
  for (const LogLine& l : log.Lines())
    if (l.level == LogLevel::Error) errors.push_back(l.text);
  EXPECT_EQ(errors, std::vector<std::string>{"11"});
}

TEST_F(ZombieTest, SevenDeathsInTenLieDownedAfterThreeSeconds) {
  GameObject* rival = Stray();
  int downed = 0, total = 0;
  // Ten batches of 100, each on a 10 by 10 grid 3 units apart, so the fallen do not touch one
  // another.
  for (int batch = 0; batch < 10; ++batch) {
    std::vector<Ref<zombie>> made;
    for (int i = 0; i < 100; ++i)
      made.emplace_back(MakeZombie(
          0, rival, {static_cast<float>(i % 10) * 3 - 15, 0, static_cast<float>(i / 10) * 3 - 15}));
    Frame();
    for (const Ref<zombie>& z : made) KillByPlayer(z.get());
    // 2.9 s and then 0.2 s straddle the 3 s mark: the first check must find the survivors still
    // dying, the second must find them downed.
    Run(2.9);
    for (const Ref<zombie>& z : made) {
      if (!z) continue;
      EXPECT_TRUE(z->dieDO);  // not downed before 3 s
      EXPECT_FALSE(z->recoverDO);
    }
    Run(0.2);
    for (const Ref<zombie>& z : made) {
      // Counted before the null check, so that vanished zombies are part of the total.
      ++total;
      if (!z) continue;
      ++downed;
      EXPECT_TRUE(z->recoverDO);
      EXPECT_FALSE(z->dieDO);
      EXPECT_TRUE(z->GetComponent<Collider>()->enabled());
      ASSERT_TRUE(z->zhishiObj);
      EXPECT_EQ(z->zhishiObj->transform().parent(), &z->transform());
      EXPECT_FLOAT_EQ(z->zhishiObj->transform().position().y, z->transform().position().y + 2.3f);
      // Removed at once because the next batch is made at the same places and would touch the ones
      // lying there.
      engine.world().DestroyImmediate(&z->gameObject());
    }
  }
  // 1000 deaths: 700 expected, the band is over four standard deviations wide each way.
  EXPECT_EQ(total, 1000);
  // The standard deviation is the root of 1000 × 0.7 × 0.3, about 14.5, so 60 either way is about
  // 4.1 of them.
  EXPECT_GT(downed, 640);
  EXPECT_LT(downed, 760);
}

TEST_F(ZombieTest, ADownedZombieIgnoresHits) {
  zombie* z = Downed(0);
  ASSERT_NE(z, nullptr);
  const float life = z->hpTemp;
  // Downed() has already killed at least one zombie for the player, so the coins are compared with
  // this value and not with zero.
  const int coins = gm->coinCount;
  z->zombieHit(1e6f, leader);
  EXPECT_FLOAT_EQ(z->hpTemp, life);
  EXPECT_TRUE(z->recoverDO);
  EXPECT_EQ(gm->coinCount, coins);
}

// ---- picking up ----------------------------------------------------------------------------

struct PickUpCase {
  const char* name;
  bool byPlayer;
  float life;  ///< kind 2, its life upgrade 5 stored, lying at level 5
};

class PickUpTest : public ZombieTest, public ::testing::WithParamInterface<PickUpCase> {};

// The same downed zombie, with life upgrade 5 and level 5, gets 150 life from the player's rule
// and 108 from the rival's. That tells which rule was applied on joining.
TEST_P(PickUpTest, ADownedZombieJoinsTheCrowdThatTouchesItWithThatCrowdsStats) {
  PlayerPrefs::SetInt(keys::zombieLifeLevel(2), 5);
  zombie* z = Downed(2, 5);
  ASSERT_NE(z, nullptr);
  GameObject* picker = GetParam().byPlayer ? leader : RivalLeader("other");
  // Used only when a rival picks up; the player's count is read from crowd instead.
  enemy* rivalCrowd = picker->GetComponent<enemy>();
  Frame();
  const int before = GetParam().byPlayer ? crowd->zombieCountTemp : rivalCrowd->zombieCountTemp;
  const int listed = gm->ListZombie.Count();
  // Made right on top of the downed zombie, so the two touch in the next frame.
  MakeZombie(0, picker, z->transform().position());
  Frame();
  EXPECT_FALSE(z->recoverDO);
  EXPECT_EQ(z->target.get(), picker);
  EXPECT_EQ(z->isPlayer, GetParam().byPlayer);
  EXPECT_FLOAT_EQ(z->hpTemp, GetParam().life);
  EXPECT_EQ(z->GetComponent<atk>()->target.get(), picker);
  EXPECT_FALSE(z->GetComponent<atk>()->unAtk);
  const int after = GetParam().byPlayer ? crowd->zombieCountTemp : rivalCrowd->zombieCountTemp;
  EXPECT_EQ(after, before + 1);
  if (GetParam().byPlayer) {
    EXPECT_EQ(crowd->TCountZombie->text, std::to_string(after));
  }
  EXPECT_EQ(gm->ListZombie.Count(), listed + 1);  // the picker only
  EXPECT_FALSE(gm->ListZombie.Contains(z));
  // The marker is checked one frame later than the other changes, once its removal has taken
  // effect.
  Frame();
  EXPECT_FALSE(z->zhishiObj);
  // Its formation points are its new leader's.
  ASSERT_FALSE(z->targetPointS.empty());
  EXPECT_EQ(z->targetPointS.front().get(), picker);
  for (const Ref<GameObject>& p : z->targetPointS)
    EXPECT_TRUE(p.get() == picker || p->transform().IsChildOf(picker->transform()));
}

INSTANTIATE_TEST_SUITE_P(Crowds, PickUpTest,
                         ::testing::Values(PickUpCase{"by_the_player", true, 150},
                                           PickUpCase{"by_a_rival", false, 108}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- civilians and blows -------------------------------------------------------------------

TEST_F(ZombieTest, ACivilianTouchedByThePlayersCrowdBecomesOneOfItsZombies) {
  gm->ZombieIndexSelect = 2;
  // One short of ten, so a single conversion also crosses the step at which the formation widens
  // to 2. Counting the civilian twice would give 11.
  crowd->zombieCountTemp = 9;
  zombie* mine = MakeZombie(2, leader, {});
  mine->indexZombie = 2;
  MakeZombie(2, leader, {0.2f, 0, 0})->indexZombie = 2;  // two touch it in the same step
  Frame();
  GameObject* civilian = Instantiate(Resources::Load("people"), {0.1f, 0, 0.1f});
  const int listed = gm->ListZombie.Count();
  Frame();
  EXPECT_FALSE(civilian->activeInHierarchy());
  EXPECT_EQ(Tagged("people"), 0);
  EXPECT_EQ(crowd->zombieCountTemp, 10);  // one civilian, one zombie
  EXPECT_EQ(crowd->TCountZombie->text, "10");
  EXPECT_FLOAT_EQ(crowd->targetPoints->transform().localScale().x, 2);
  ASSERT_EQ(gm->ListZombie.Count(), listed + 1);
  // New zombies go to the end of the list, so the old count is the index of the new one.
  const zombie* made = gm->ListZombie[static_cast<size_t>(listed)].get();
  EXPECT_EQ(made->zombieNum, 2);
  EXPECT_TRUE(made->isPlayer);
  EXPECT_EQ(made->target.get(), leader);
}

TEST_F(ZombieTest, ACivilianTouchedByARivalCrowdJoinsItAsItsTemplateMadeIt) {
  GameObject* rival = RivalLeader();
  enemy* e = rival->GetComponent<enemy>();
  zombie* theirs = MakeZombie(1, rival, {});
  Frame();
  e->zombieCountTemp = 1;
  Instantiate(Resources::Load("people"), {0.1f, 0, 0});
  Frame();
  EXPECT_EQ(e->zombieCountTemp, 2);
  std::vector<zombie*> now = CrowdOf(rival);
  ASSERT_EQ(now.size(), 2u);
  // Picks whichever of the two is not the original, so the order CrowdOf returns does not matter.
  const zombie* made = now[0] == theirs ? now[1] : now[0];
  EXPECT_EQ(made->zombieNum, 1);
  EXPECT_FALSE(made->isPlayer);
  EXPECT_EQ(made->level, 0);  // the template's
}

// Both of the player's zombies touch the rival's, so it takes two blows and each of them takes
// one: from 100 life and 10 attack that leaves 80, 90 and 90. The two friends touch as well but do
// not hurt each other.
TEST_F(ZombieTest, TwoZombiesOfDifferentCrowdsEachStrikeTheOtherOnContact) {
  zombie* mine = MakeZombie(0, leader, {});
  zombie* theirs = MakeZombie(0, RivalLeader(), {0.2f, 0, 0});
  zombie* friendOfMine = MakeZombie(0, leader, {-0.2f, 0, 0});
  Frame();
  EXPECT_FLOAT_EQ(mine->hpTemp, test::kTemplateLife - test::kTemplateAttack);
  EXPECT_FLOAT_EQ(theirs->hpTemp, test::kTemplateLife - 2 * test::kTemplateAttack);
  EXPECT_FLOAT_EQ(friendOfMine->hpTemp, test::kTemplateLife - test::kTemplateAttack);
}

struct HealCase {
  const char* name;
  float before;
  // Half of the full 130 is 65: 20 becomes 85 and 10 becomes 75, while 100 would reach 165 and is
  // held at 130.
  float after;
};

class HealTest : public ZombieTest, public ::testing::WithParamInterface<HealCase> {};

TEST_P(HealTest, TheHealersSkillRestoresHalfTheFullLifeUpToIt) {
  PlayerPrefs::SetInt(keys::zombieLifeLevel(3), 3);
  zombie* z = MakeZombie(3, leader, {});
  Frame();
  ASSERT_FLOAT_EQ(z->hpTemp, 130);
  z->hpTemp = GetParam().before;
  z->recoverSkill();
  EXPECT_FLOAT_EQ(z->hpTemp, GetParam().after);
  z->hpTemp = GetParam().before;
  // Unlike the skill, this brings life back to full from whatever value it had.
  z->hpAndAtkCheck();
  EXPECT_FLOAT_EQ(z->hpTemp, 130);
}

INSTANTIATE_TEST_SUITE_P(Heals, HealTest,
                         ::testing::Values(HealCase{"nearly_full", 100, 130},
                                           HealCase{"low", 20, 85}, HealCase{"very_low", 10, 75}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the player's crowd ----------------------------------------------------------------------

TEST_F(ZombieTest, TheFormationWidensEveryTenZombiesAndTheCounterFollows) {
  crowd->zombieObj = gm->zombieObj;
  // The scale is 1 plus the count divided by ten, rounded down. The pairs sit on both sides of
  // each step, and the crowd carries over from one pair to the next.
  const std::vector<std::pair<int, float>> steps = {{9, 1}, {10, 2}, {19, 2}, {20, 3}};
  for (auto [count, scale] : steps) {
    while (crowd->zombieCountTemp < count) crowd->addZombie();
    EXPECT_FLOAT_EQ(crowd->targetPoints->transform().localScale().x, scale) << count;
    EXPECT_EQ(crowd->TCountZombie->text, std::to_string(count));
  }
  while (crowd->zombieCountTemp > 9) crowd->zombieDown();
  // Shrinking from 20 to 9 must undo both widenings, so the scale follows the count down as well
  // as up.
  EXPECT_FLOAT_EQ(crowd->targetPoints->transform().localScale().y, 1);
  EXPECT_EQ(crowd->TCountZombie->text, "9");
  EXPECT_TRUE(crowd->jiantou->activeSelf());
}

TEST_F(ZombieTest, AnEmptyStartingCrowdReportsNoLossUntilOneOfItsZombiesDies) {
  crowd->zombieObj = gm->zombieObj;
  crowd->zombieCount = 0;
  crowd->begin();
  Run(3);
  EXPECT_FALSE(gm->gameLoseUI->activeSelf());
  zombie* z = MakeZombie(0, leader, {});
  // MakeZombie does not count its zombie, so this makes it the crowd's only member and its death
  // empties the crowd.
  crowd->zombieCountTemp += 1;
  Frame();
  z->zombieHit(1e6f, RivalLeader());
  EXPECT_FALSE(crowd->jiantou->activeSelf());
  // The arrow goes out with the blow itself; the lose screen is given a little over 2 s to appear.
  Run(2.1);
  EXPECT_TRUE(gm->gameLoseUI->activeSelf());
}

TEST_F(ZombieTest, ZombiesWalkToTheirLeadersFormationPoints) {
  zombie* z = MakeZombie(0, leader, {10, 0, 10});
  z->GetComponent<NavMeshAgent>()->speed = 4;
  Frame();
  // The leader and everything under it: targetPoints with its four points, the marker, the count.
  ASSERT_EQ(z->targetPointS.size(), 8u);
  // At speed 4 this allows up to 32 units of walking, well over the roughly 14 units between the
  // start and the origin.
  Run(8);
  EXPECT_LT(Vector3::Distance(z->transform().position(), leader->transform().position()), 3);
}

TEST_F(ZombieTest, APreviewWithoutALeaderStaysWhenNoLevelRuns) {
  // Undoes the running level set by the fixture. Without a round, a zombie that has a leader
  // removes itself, while one without a leader stays as a preview.
  gm->StartRound = false;
  GameObject* o = Instantiate(gm->zombieObj[0], {});
  // Held by Ref because it is expected to be destroyed during the run.
  Ref<zombie> levelZombie = MakeZombie(0, leader, {5, 0, 0});
  Run(1);
  EXPECT_TRUE(o->activeInHierarchy());
  EXPECT_FALSE(levelZombie);
}

}  // namespace
}  // namespace ht::campaign

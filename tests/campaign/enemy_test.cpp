// Rival crowds: the crowd a leader makes by level, its size steps, the prey it picks and for how
// long, the search that remembers its last find, wandering, and defeat.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rival_fixture.hpp"

namespace ht::campaign {
namespace {

constexpr float kTurnCD = 4;
constexpr float kCheckCD = 2;
constexpr float kCheckDist = 100;  // squared: 10 units
constexpr float kPlayerDist = 6;

class EnemyTest : public test::RivalTest {
 protected:
  /// A rival leader at `at`, through its first frame. Leaders carry the tag "Player", as the
  /// level's template has them, so rivals can hunt each other.
  enemy* Rival(int level, int count, Vector3 at = {}, float speed = 0) {
    GameObject* g = GameObject::Create("Malcolm");
    g->set_tag("Player");
    g->transform().SetPosition(at);
    enemy* e = g->AddComponent<enemy>();
    e->zombieObj = gm->zombieObj;
    e->level = level;
    e->zombieCount = count;
    e->nameText = "Malcolm's Zombie";
    e->speed = speed;
    e->turnCD = kTurnCD;
    e->checkCD = kCheckCD;
    e->checkDist = kCheckDist;
    e->checkPlayerDist = kPlayerDist;
    Frame();
    return e;
  }
  static GameObject* Civilian(Vector3 at) {
    GameObject* g = GameObject::Create("people");
    g->set_tag("people");
    g->transform().SetPosition(at);
    return g;
  }
  std::vector<zombie*> CrowdOf(const enemy* e) const {
    std::vector<zombie*> out;
    for (const Ref<zombie>& z : gm->ListZombie)
      if (z && z->target == &e->gameObject()) out.push_back(z.get());
    return out;
  }
  /// Runs until the leader's chase state changes; the game seconds it took.
  float UntilChaseIs(const enemy* e, bool on, float limit = 30) {
    const float from = Now();
    while (e->fireDO != on && Now() - from < limit) Frame();
    return Now() - from;
  }
};

TEST_F(EnemyTest, ARivalsCrowdAndItsStrengthFollowTheLevel) {
  struct Case {
    int level, count;
    int zombies, level_used;
    float life;  ///< full life of each zombie: template life 100 raised by level / 60
  };
  const Case cases[] = {
      {1, 7, 2, 1, 101},                     // level 1 always starts with two
      {3, 5, 5, 3, 105}, {9, 4, 4, 5, 108},  // five templates: the level stops growing at 5
      {0, 3, 3, 0, 100}, {4, 0, 0, 4, 0},   {4, -2, 0, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " count " << c.count);
    enemy* e = Rival(c.level, c.count);
    EXPECT_EQ(e->level, c.level_used);
    EXPECT_EQ(e->zombieCountTemp, c.level == 1 ? 2 : c.count);
    Frame();  // the zombies' first frame
    const auto crowd = CrowdOf(e);
    ASSERT_EQ(static_cast<int>(crowd.size()), c.zombies);
    for (zombie* z : crowd) {
      EXPECT_EQ(z->level, c.level_used);
      EXPECT_FALSE(z->isPlayer);
      EXPECT_FLOAT_EQ(z->hpTemp, c.life);
      EXPECT_EQ(z->transform().position(), e->transform().position());
    }
    EXPECT_EQ(e->transform().localScale(), Vector3::one());
    for (zombie* z : crowd) Destroy(&z->gameObject());
    Destroy(&e->gameObject());
    Frame();
  }
}

TEST_F(EnemyTest, TheFloatingNameFollowsTheLeader) {
  enemy* e = Rival(2, 0);
  GameObject* label = e->nameObj.get();
  ASSERT_NE(label, nullptr);
  const name* n = label->GetComponent<name>();
  EXPECT_EQ(n->nameText, "Malcolm's Zombie");
  EXPECT_EQ(n->parentObj.get(), &e->gameObject());
}

TEST_F(EnemyTest, TheLeaderGrowsOneStepPerTenZombies) {
  enemy* e = Rival(2, 0);
  const std::pair<int, float> steps[] = {{1, 1}, {9, 1}, {10, 2}, {19, 2}, {20, 3}};
  int count = 0;
  for (auto [at, scale] : steps) {
    while (count < at) {
      e->zombieAdd();
      ++count;
    }
    EXPECT_EQ(e->zombieCountTemp, at);
    EXPECT_EQ(e->transform().localScale(), Vector3(scale, scale, scale)) << at;
  }
  e->zombieCountTemp = -5;
  e->scaleCheck();
  EXPECT_EQ(e->transform().localScale(), Vector3::one());
}

TEST_F(EnemyTest, FindClosesterComparesSquaredDistancesAndRemembersItsLastFind) {
  enemy* e = Rival(2, 0);
  Civilian({10, 0, 0});  // squared distance 100: not below checkDist
  EXPECT_EQ(e->FindClosester("people"), nullptr);
  GameObject* inside = Civilian({0, 0, 9.9f});
  GameObject* farther = Civilian({0, 0, -9.95f});
  EXPECT_EQ(e->FindClosester("people"), inside);
  Destroy(farther);
  Frame();
  // Its own object never qualifies; with nothing else tagged "Player" in range, the last find
  // comes back, of the other tag and wherever it is now.
  EXPECT_EQ(e->FindClosester("Player"), inside);
  inside->transform().SetPosition({0, 0, 500});
  EXPECT_EQ(e->FindClosester("people"), inside);

  GameObject* other = &Rival(2, 0, {3, 0, 0})->gameObject();
  EXPECT_EQ(e->FindClosester("Player"), other);
  EXPECT_EQ(e->FindClosester("people"), other);
  Destroy(other);
  Frame();
  EXPECT_EQ(e->FindClosester("people"), nullptr);
}

TEST_F(EnemyTest, PreyAndChaseLengths) {
  struct Case {
    const char* what;
    Vector3 player;  ///< where the player's leader stands
    const char* player_name;
    float check_dist;  ///< squared
    Vector3 civilian;  ///< {} : none
    const char* prey;  ///< name of the object chased; nullptr: no chase
    float seconds;
  };
  const Case cases[] = {
      {"player near", {0, 0, 5.99f}, "playerTarget", kCheckDist, {}, "playerTarget", 7},
      {"player exactly at the limit, out of the search",
       {0, 0, kPlayerDist},
       "playerTarget",
       25,
       {},
       nullptr,
       0},
      {"player at the limit, found by the search",
       {0, 0, kPlayerDist},
       "playerTarget",
       kCheckDist,
       {},
       "playerTarget",
       7},
      {"a civilian before the player's leader",
       {0, 0, 9},
       "playerTarget",
       kCheckDist,
       {0, 0, -9},
       "people",
       6},
      {"no player's leader: no hunting at all",
       {0, 0, 3},
       "someone",
       kCheckDist,
       {0, 0, -2},
       nullptr,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* p = Leader(c.player_name, c.player);
    p->set_tag("Player");
    GameObject* civ = c.civilian == Vector3{} ? nullptr : Civilian(c.civilian);
    GameObject* g = GameObject::Create("Malcolm");
    enemy* e = g->AddComponent<enemy>();
    e->checkCD = kCheckCD;
    e->checkDist = c.check_dist;
    e->checkPlayerDist = kPlayerDist;
    const float born = Now();
    // The first check comes on the first step after the first second.
    UntilChaseIs(e, true, 1.1f + 3 * kCheckCD);
    if (!c.prey) {
      EXPECT_FALSE(e->fireDO);
      EXPECT_FALSE(e->target);
    } else {
      ASSERT_TRUE(e->fireDO);
      EXPECT_NEAR(Now() - born, 1 + 2 * test::kStep, 1.5 * test::kStep);
      ASSERT_TRUE(e->target);
      EXPECT_EQ(e->target->name(), c.prey);
      EXPECT_NEAR(UntilChaseIs(e, false), c.seconds, 2 * test::kStep);
      // The chase is over; the prey stays the target until something replaces it.
      EXPECT_EQ(e->target->name(), c.prey);
      EXPECT_GE(e->timeTemp_check - Now(), kCheckCD / 2 - test::kStep);
      EXPECT_LE(e->timeTemp_check - Now(), kCheckCD * 1.5f);
    }
    for (GameObject* o : {p, civ, g, e->nameObj.get()}) Destroy(o);
    Frame();
  }
}

TEST_F(EnemyTest, AChasedCivilianIsChasedAgainWhileItExistsThenTheSearchFallsThrough) {
  Leader("playerTarget", {0, 0, 300});
  GameObject* civ = Civilian({0, 0, 5});
  enemy* e = Rival(2, 0);
  GameObject* other = &Rival(2, 0, {0, 0, -8})->gameObject();
  other->SetActive(false);  // found only once the civilian is gone

  struct Chase {
    std::string prey;
    float seconds;
  };
  std::vector<Chase> seen;
  for (int i = 0; i < 4; ++i) {
    UntilChaseIs(e, true);
    ASSERT_TRUE(e->target) << i;
    seen.push_back({e->target->name(), UntilChaseIs(e, false)});
    if (i == 0) civ->transform().SetPosition({0, 0, 200});  // out of range, still there
    if (i == 1) {
      Destroy(civ);
      other->SetActive(true);
    }
  }
  const Chase want[] = {{"people", 6}, {"people", 6}, {"Malcolm", 7}, {"Malcolm", 6}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[static_cast<size_t>(i)].prey, want[i].prey) << i;
    EXPECT_NEAR(seen[static_cast<size_t>(i)].seconds, want[i].seconds, 2 * test::kStep) << i;
  }
}

TEST_F(EnemyTest, ALeaderWithNothingToHuntStandsUntilItsFirstWanderTarget) {
  std::vector<GameObject*> points;
  for (float x : {-40.0f, 40.0f}) {
    GameObject* w = GameObject::Create("walk");
    w->set_tag("enemyWalkPoint");
    w->transform().SetPosition({x, 0, 40});
    points.push_back(w);
  }
  const float born = Now();
  enemy* e = Rival(2, 0, {}, 5);
  const float turn = e->timeTemp_turn;
  EXPECT_GE(turn - born, kTurnCD / 2);
  EXPECT_LE(turn - born, kTurnCD * 1.5f + test::kStep);
  // Every step up to the change of target leaves it where it stood.
  while (Now() + test::kStep < turn - 1e-4) {
    Frame();
    ASSERT_EQ(e->transform().position(), Vector3{});
  }
  Run(3 * test::kStep);
  ASSERT_TRUE(e->target);
  e->turnCD = 1000;  // keep this target from here on
  EXPECT_TRUE(e->target.get() == points[0] || e->target.get() == points[1]);
  EXPECT_GT(e->transform().position().magnitude(), 0);
  // It heads for the point: forward at its speed, turning towards it.
  const Vector3 before = e->transform().position();
  Frame();
  EXPECT_NEAR(Vector3::Distance(e->transform().position(), before), 5 * test::kStep, 1e-4f);
  Run(5);
  EXPECT_LT(Vector3::Distance(e->transform().position(), e->target->transform().position()),
            Vector3::Distance(before, e->target->transform().position()));
}

TEST_F(EnemyTest, ACrowdKilledToTheLastReportsItsDefeatAndTheLeaderGoesThreeSecondsLater) {
  GameObject* player = Leader("playerTarget");
  GameObject* entry = GameObject::Create("entry");
  gm->enemyCountTemp = 2;
  enemy* e = Rival(1, 5);
  e->nameInUI = entry;
  Frame();
  const auto crowd = CrowdOf(e);
  ASSERT_EQ(crowd.size(), 2u);
  GameObject* label = e->nameObj.get();
  ASSERT_NE(label, nullptr);

  crowd[0]->zombieHit(1000, player);
  Frame();
  EXPECT_EQ(e->zombieCountTemp, 1);
  EXPECT_EQ(gm->enemyCountTemp, 2);
  crowd[1]->zombieHit(1000, player);
  const float died = Now();
  EXPECT_EQ(e->zombieCountTemp, 0);
  EXPECT_EQ(gm->enemyCountTemp, 1);
  Frame();
  EXPECT_FALSE(e->nameObj);
  EXPECT_EQ(GameObject::Find("entry"), nullptr);
  const Ref<enemy> leader = e;
  while (leader && Now() - died < 4) Frame();
  EXPECT_NEAR(Now() - died, 3, 2 * test::kStep);
}

}  // namespace
}  // namespace ht::campaign

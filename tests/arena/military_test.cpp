// Military posts: the gun takes a creature that enters its volume, shoots it at a fixed rate,
// never shoots leaders; the player's rank decides how many posts fight.

#include <gtest/gtest.h>

#include "arena/projectile_actor.hpp"
#include "arena_fixture.hpp"

namespace ht::arena_test {
namespace {

constexpr float kRange = 6;
// Only assigned to each point below; no test here reads it back.
constexpr int kMilitaryLayer = 16;

/// Five posts in a row far from the leaders, all switched off, as the scene holds them.
std::vector<projectileActor*> AddPosts(GameManager& gm) {
  // The returned guns run parallel to MilitaryObject: guns[i] sits on the child point of post i.
  // Clearing first keeps the two indices in step.
  gm.MilitaryObject.clear();
  std::vector<projectileActor*> guns;
  for (int i = 0; i < 5; ++i) {
    GameObject* post = GameObject::Create("MilitaryPost");
    // Spots run x = -100, -60, -20, 20, 60. With 40 between neighbours and a radius of 6, no
    // creature can stand in two volumes at once.
    post->transform().SetPosition({-100.0f + 40.0f * static_cast<float>(i), 0, -100});
    GameObject* point = GameObject::Create("MilitaryPoint", &post->transform());
    point->set_layer(kMilitaryLayer);
    auto* volume = point->AddComponent<SphereCollider>();
    volume->isTrigger = true;
    volume->radius = kRange;
    auto* gun = point->AddComponent<projectileActor>();
    gun->Damage = 25;
    // The attack distance reaches 2 past the trigger radius, so 8 against 6.
    gun->AttackDistance = kRange + 2;
    gun->CameraShake = false;
    projectile rifle;
    rifle.rapidFire = true;
    rifle.rapidFireCooldown = 0.1f;
    // The list takes a copy, so the rifle has to be filled in before this.
    gun->bombList.push_back(rifle);
    post->SetActive(false);
    gm.MilitaryObject.push_back(post);
    guns.push_back(gun);
  }
  return guns;
}

class MilitaryTest : public ArenaTest {
 protected:
  // Build comes first because AddPosts dereferences arena.gm. Rank is left to each test, which
  // sets it before Play.
  void SetUp() override {
    ArenaOptions o;
    o.begin = {3, 3};
    Build(o);
    guns = AddPosts(*arena.gm);
  }
  Vector3 PostSpot(int i) const { return guns[static_cast<size_t>(i)]->transform().position(); }
  std::vector<projectileActor*> guns;
};

TEST_F(MilitaryTest, FourShotsOfTwentyFiveKillACreatureOnceAndTheCountersFollow) {
  arena.team(0).Rank = 1;
  ASSERT_TRUE(arena.Play());
  Frame();
  AgentController* victim = arena.follower(1, 0);
  const int kills_before = arena.kills(1);
  // The offset {2, -1, 0} is about 2.24 long, well inside the radius of 6.
  victim->transform().SetPosition(PostSpot(0) + Vector3{2, -1, 0});
  std::vector<float> hp_seen;
  for (int i = 0; i < 40 && !victim->IsDead; ++i) {
    const float before = victim->HP;
    Frame();
    // Only changes are recorded, one per frame. Two shots landing in one frame would show up as a
    // single drop of 50 and break the expected 75, 50, 25, 0.
    if (victim->HP != before) hp_seen.push_back(victim->HP);
  }
  EXPECT_EQ(hp_seen, (std::vector<float>{75, 50, 25, 0}));
  EXPECT_TRUE(victim->IsDead);
  EXPECT_FALSE(guns[0]->Target);
  EXPECT_EQ(arena.crowd(1), 2);
  // The counter called kills goes down with a death: it mirrors the living crowd, here 3 to 2.
  EXPECT_EQ(arena.kills(1), kills_before - 1);
  EXPECT_EQ(arena.kills(1), arena.crowd(1));
  // The body lies there, inert; nothing counts it again.
  Run(2);
  EXPECT_EQ(arena.kills(1), 2);
}

TEST_F(MilitaryTest, ATargetThatWalksOutOfRangeIsDroppedAtOnce) {
  arena.team(0).Rank = 1;
  ASSERT_TRUE(arena.Play());
  Frame();
  AgentController* c = arena.follower(1, 0);
  c->transform().SetPosition(PostSpot(0) + Vector3{2, -1, 0});
  Frame();
  ASSERT_EQ(guns[0]->Target.get(), c);
  // 30 away is past the attack distance of 8, and still 10 short of post 1.
  c->transform().SetPosition(PostSpot(0) + Vector3{30, -1, 0});
  Frame();
  EXPECT_FALSE(guns[0]->Target);
  EXPECT_FALSE(guns[0]->firing);
  // Taken after the drop, because the gun may already have hit the creature while it was in range.
  const float hp = c->HP;
  Run(1);
  EXPECT_EQ(c->HP, hp);
}

TEST_F(MilitaryTest, GunsNeverShootALeaderEvenWithoutACrowd) {
  arena.team(0).Rank = 1;
  ASSERT_TRUE(arena.Play());
  Frame();
  // Copied by value, since removals from the live list would upset the loop below.
  const auto crowd = arena.team(1).ZombieList;  // each death leaves the list
  for (auto& f : crowd) f->DeathZombie();
  ASSERT_EQ(arena.crowd(1), 0);
  AgentController* leader = arena.leaders[1];
  leader->transform().SetPosition(PostSpot(0) + Vector3{1, -1, 0});
  Run(2);
  EXPECT_FALSE(guns[0]->Target);
  EXPECT_EQ(leader->HP, 100);
  EXPECT_FALSE(leader->IsDead);
}

TEST_F(MilitaryTest, RankThreeSwitchesOnTheFirstThreeOfFivePostsForTheRound) {
  arena.team(0).Rank = 3;
  ASSERT_TRUE(arena.Play());
  Frame();
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(arena.gm->MilitaryObject[static_cast<size_t>(i)]->activeSelf(), i < 3)
        << "post " << i;
  // A creature walking past post 3 is safe; past post 2 it is shot.
  AgentController* lucky = arena.follower(1, 0);
  AgentController* unlucky = arena.follower(1, 1);
  // Lucky stands at x = 22, which is 42 from post 2, the nearest one switched on, so only post 3
  // could have reached it.
  lucky->transform().SetPosition(PostSpot(3) + Vector3{2, -1, 0});
  unlucky->transform().SetPosition(PostSpot(2) + Vector3{2, -1, 0});
  Run(1);
  EXPECT_EQ(lucky->HP, 100);
  EXPECT_LT(unlucky->HP, 100);
  arena.gm->OnFinishRound(true);
  for (auto& post : arena.gm->MilitaryObject) EXPECT_FALSE(post->activeSelf());
}

}  // namespace
}  // namespace ht::arena_test

// Civilians and their spawner: jittered spawn and goal intervals, walking to walk points, and
// levels without points or templates; effects that remove themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "campaign/create.hpp"
#include "level_fixture.hpp"

namespace ht::campaign {
namespace {

class CivilianTest : public test::LevelTest {
 protected:
  // Puts down two spawn points and a spawner with a single template; `cd` is the mean interval in
  // seconds.
  create* Spawner(float cd) {
    for (Vector3 at : {Vector3{-10, 0, 40}, Vector3{10, 0, 40}}) {
      GameObject* p = GameObject::Create("spawn");
      p->set_tag("createPeoplePoint");
      p->transform().SetPosition(at);
    }
    auto* c = GameObject::Create("create")->AddComponent<create>();
    c->createCD = cd;
    c->people = {Resources::Load("people")};
    return c;
  }
};

TEST_F(CivilianTest, SpawnsComeAtOnceThenEveryFourToEightSecondsForAMeanOfSix) {
  Spawner(6);
  std::vector<float> at;
  int seen = 0;
  while (Now() < 400) {
    Frame();
    // A spawn is seen as a rise in the count from one frame to the next, so two in the same frame
    // would be recorded as one.
    const int n = Tagged("people");
    if (n > seen) at.push_back(Now());
    seen = n;
  }
  // At the longest gap of 8 s, 400 s hold about 50 spawns; at the mean of 6 s, about 67.
  ASSERT_GT(at.size(), 50u);
  EXPECT_LE(at.front(), static_cast<float>(test::kStep) + 1e-4f);  // on the first step
  float lo = 1e9f, hi = 0;
  for (size_t i = 1; i < at.size(); ++i) {
    lo = std::min(lo, at[i] - at[i - 1]);
    hi = std::max(hi, at[i] - at[i - 1]);
  }
  // A due time is met at the first step after it: up to one step late.
  EXPECT_GE(lo, 4 - 1e-3f);
  EXPECT_LE(hi, 8 + test::kStep + 1e-3f);
  // The shortest and longest gaps must come near both ends of the range, so a fixed interval of 6
  // s would fail.
  EXPECT_LT(lo, 4.5f);
  EXPECT_GT(hi, 7.5f);
}

TEST_F(CivilianTest, GoalsChangeEveryFiveToFifteenSecondsAndAreWalkPoints) {
  GameObject* c = Instantiate(Resources::Load("people"), {0, 0, 0});
  people* p = c->GetComponent<people>();
  Frame();
  ASSERT_EQ(p->enemyWalkPoint.size(), 4u);
  std::vector<float> due;
  float last = p->timeTemp_turn;
  // What is collected is the time left until the next change, read in the frame it was set. Unlike
  // the spawn gaps it holds no step of delay, so the bounds below need none.
  due.push_back(last - Now());
  while (Now() < 600) {
    Frame();
    // A new due time marks a new choice, even when the same walk point is drawn again.
    if (p->timeTemp_turn != last) {
      due.push_back(p->timeTemp_turn - Now());
      last = p->timeTemp_turn;
      ASSERT_TRUE(p->targetWalk);
      EXPECT_TRUE(p->targetWalk->CompareTag("enemyWalkPoint"));
    }
  }
  ASSERT_GT(due.size(), 40u);
  EXPECT_GE(*std::min_element(due.begin(), due.end()), 5 - 1e-3f);
  EXPECT_LE(*std::max_element(due.begin(), due.end()), 15 + 1e-3f);
  EXPECT_LT(*std::min_element(due.begin(), due.end()), 6);
  EXPECT_GT(*std::max_element(due.begin(), due.end()), 14);
}

TEST_F(CivilianTest, WithASingleWalkPointEveryCivilianHeadsThereAndStays) {
  std::vector<GameObject*> points = GameObject::FindGameObjectsWithTag("enemyWalkPoint");
  // Removed at once, before any civilian exists to collect the points; the first one is kept as
  // the only goal.
  for (size_t i = 1; i < points.size(); ++i) engine.world().DestroyImmediate(points[i]);
  const Vector3 goal = points[0]->transform().position();
  std::vector<people*> walkers;
  for (Vector3 at : {Vector3{0, 0, 0}, Vector3{10, 0, 30}, Vector3{-20, 0, -10}}) {
    walkers.push_back(Instantiate(Resources::Load("people"), at)->GetComponent<people>());
    walkers.back()->GetComponent<NavMeshAgent>()->speed = 5;
  }
  Run(40);
  for (people* p : walkers) {
    EXPECT_EQ(p->targetWalk.get(), points[0]);
    // All three head for the same spot, so each only has to end up near it.
    EXPECT_LT(Vector3::Distance(p->transform().position(), goal), 3);
  }
}

TEST_F(CivilianTest, WithoutPointsOrTemplatesNobodyIsMadeAndNothingBreaks) {
  for (GameObject* p : GameObject::FindGameObjectsWithTag("enemyWalkPoint"))
    engine.world().DestroyImmediate(p);
  auto* idle = GameObject::Create("create")->AddComponent<create>();
  idle->createCD = 1;
  idle->people = {Resources::Load("people")};  // but no spawn point
  GameObject* c = Instantiate(Resources::Load("people"), {3, 0, 3});
  Run(5);
  // The one counted is the civilian made by hand above; the spawner has a template but no place to
  // put it.
  EXPECT_EQ(Tagged("people"), 1);
  EXPECT_FALSE(c->GetComponent<people>()->targetWalk);
  EXPECT_LT(Vector3::Distance(c->transform().position(), {3, 0, 3}), 0.1f);
}

TEST_F(CivilianTest, AnEffectRemovesItselfAfterItsTime) {
  GameObject* fx = GameObject::Create("fx");
  // The reference turns empty when the object is destroyed, so it can still be tested then, which
  // the plain pointer cannot.
  Ref<GameObject> held = fx;
  fx->AddComponent<SelfDestruct>();
  // The two runs bracket the lifetime: still there at 3.9 s, gone by 4.1 s.
  Run(3.9);
  EXPECT_TRUE(held);
  Run(0.2);
  EXPECT_FALSE(held);
}

}  // namespace
}  // namespace ht::campaign

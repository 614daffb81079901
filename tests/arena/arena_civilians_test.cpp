// The civilian spawner: never near a leader (switched on or off), random delays, the limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "arena_fixture.hpp"

namespace ht {
namespace {

using arena_test::ArenaTest;
using arena_test::LeaderPosition;

// Lets the civilian spawner run by itself, frame by frame, and watches the list of living
// civilians grow. No round is started, so the list changes only through the spawner and through
// the one civilian a test kills. New entries are found by comparing the list's size with that of
// the frame before, which relies on civilians being added at the end.
struct SpawnCase {
  const char* name;
  float offset;     // distance of the near spawn point from the Reds' leader (world units)
  bool leader_off;  // the leader is switched off (between rounds)
  bool with_far;    // a second spawn point far from every leader
  bool near_used;   // civilians appear at the near point
};

class ArenaSpawnDistanceTest : public ArenaTest, public ::testing::WithParamInterface<SpawnCase> {};

TEST_P(ArenaSpawnDistanceTest, NoCivilianAppearsWithin20UnitsOfAnyLeader) {
  const SpawnCase& c = GetParam();
  const Vector3 near = LeaderPosition(1, 2) + Vector3{0, 0, c.offset};
  std::vector<Vector3> points = {near};
  if (c.with_far) points.push_back({100, 0, -100});
  Build({.teams = 2, .max_people = 100, .spawn_points = points});
  // Done after Build, whose 1.25 s may already have produced civilians. Those are counted into
  // `seen` and left out of the check.
  if (c.leader_off) arena.leaders[1]->gameObject().SetActive(false);
  size_t seen = arena.gm->PeopleSettings.PeopleListSum.size();
  int at_near = 0, at_far = 0;
  // 480 frames are 30 s, long enough for many delays of at most 2.5 s.
  for (int f = 0; f < 16 * 30; ++f) {
    Frame();
    auto& alive = arena.gm->PeopleSettings.PeopleListSum;
    for (size_t i = seen; i < alive.size(); ++i) {
      const Vector3 p = alive[i]->transform().position();
      // The list still holds a switched-off leader, so its distance is checked too.
      for (AgentController* l : arena.leaders)
        EXPECT_GE(Vector3::Distance(p, l->transform().position()), 20);
      (Vector3::Distance(p, near) < 0.01f ? at_near : at_far) += 1;
    }
    seen = alive.size();
  }
  EXPECT_EQ(at_near > 0, c.near_used);
  EXPECT_EQ(at_far > 0, c.with_far);
}

// 19.5 and 20.5 lie on either side of the 20-unit limit. Cases without a far point and with a
// blocked near one expect no civilian at all.
INSTANTIATE_TEST_SUITE_P(Points, ArenaSpawnDistanceTest,
                         ::testing::Values(SpawnCase{"OnTheLeader", 0, false, false, false},
                                           SpawnCase{"OnASwitchedOffLeader", 0, true, false, false},
                                           SpawnCase{"JustInside", 19.5f, false, true, false},
                                           SpawnCase{"JustInsideSwitchedOff", 19.5f, true, true,
                                                     false},
                                           SpawnCase{"JustOutside", 20.5f, false, false, true}),
                         arena_test::CaseName());

TEST_F(ArenaTest, CiviliansAppearAfterHalfASecondToTwoAndAHalfSeconds) {
  Build({.teams = 2, .max_people = 100});
  std::vector<float> times;
  size_t seen = arena.gm->PeopleSettings.PeopleListSum.size();
  for (int f = 0; f < 16 * 45; ++f) {
    Frame();
    const size_t n = arena.gm->PeopleSettings.PeopleListSum.size();
    ASSERT_LE(n, seen + 1) << "two civilians in one frame";
    if (n > seen) times.push_back(Now());
    seen = n;
  }
  // Gaps of at most about 2.56 s fit 17 times into 45 s, so 15 leaves some margin.
  ASSERT_GE(times.size(), 15u);
  std::vector<float> gaps;
  for (size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
  for (float g : gaps) {
    EXPECT_GT(g, 0.5f);
    // A delay that ends between two frames is noticed at the next one, up to 1/16 s late.
    EXPECT_LE(g, 2.5f + arena_test::kFrame + 1e-4f);
  }
  // Gaps near both ends of the range show that the delay varies instead of being fixed.
  EXPECT_LT(*std::min_element(gaps.begin(), gaps.end()), 1.0f);
  EXPECT_GT(*std::max_element(gaps.begin(), gaps.end()), 2.0f);
}

TEST_F(ArenaTest, SpawnerStopsAtTheLimitAndFillsAFreedPlaceInTheNextFrame) {
  Build({.teams = 2, .max_people = 5});
  // Five civilians need at most about 13 s.
  Run(20);
  auto& alive = arena.gm->PeopleSettings.PeopleListSum;
  ASSERT_EQ(alive.size(), 5u);
  EXPECT_EQ(arena.registry->agents.size(), 5u);
  Run(10);
  EXPECT_EQ(alive.size(), 5u);
  for (auto& c : alive) {
    EXPECT_EQ(c->Team, -1);
    EXPECT_EQ(c->IndexCreature, 0);
    EXPECT_EQ(&c->transform().parent()->gameObject(), arena.gm->PeopleSettings.ParentPeople.get());
  }
  EXPECT_TRUE(alive[2]->SetDamage(1000));
  EXPECT_EQ(alive.size(), 4u);
  // One frame is far shorter than the least delay of 0.5 s, so the freed place is filled without a
  // new wait.
  Frame();
  EXPECT_EQ(alive.size(), 5u);
}

}  // namespace
}  // namespace ht

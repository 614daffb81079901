/*
 * Exercises the navigation system as game code uses it: a scene is built, a mesh is made from it,
 * and paths or agents are checked against the known geometry or against Detour's own search. Path
 * queries answer at once, while an agent's SetDestination only marks a path as pending until the
 * engine has run its frames. Requests for one goal share a search tree, so many tests reset the
 * counters first, make their requests, and then read the counters to see which kind of search
 * served them. The courtyard fixture serves the path and agent tests; the town fixture compares
 * large numbers of shared paths.
 */
#include <DetourNavMeshQuery.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <vector>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"

namespace ht {
namespace {

// The courtyard's building covers |x| < 5 and |z| < 5.
bool InsideBuilding(Vector3 p) { return std::fabs(p.x) < 5 && std::fabs(p.z) < 5; }

// Sums the legs between neighbouring corners; the index starts at 1, so an empty path or a single
// corner has length 0.
float PathLength(const std::vector<Vector3>& c) {
  float len = 0;
  for (size_t i = 1; i < c.size(); ++i) len += Vector3::Distance(c[i - 1], c[i]);
  return len;
}

// Points of the town's surface on a lattice `dx` by `dz` over the whole town, a little off the
// streets' axes.
std::vector<Vector3> TownLattice(NavigationSystem& nav, float dx, float dz) {
  // The sampling radius of 0.25 drops lattice points that have no surface close by, so the result
  // is shorter than the lattice. With steps of 13 by 11 it tries 23 x 26 = 598 points. The order
  // is fixed, which lets callers match paths to starts by index.
  std::vector<Vector3> starts;
  for (float x = -143; x < 145; x += dx)
    for (float z = -141; z < 145; z += dz)
      if (auto hit = nav.SamplePosition({x, 0, z}, 0.25f)) starts.push_back(hit->position);
  return starts;
}

// No stretch of the polyline passes through the building.
bool AvoidsBuilding(const std::vector<Vector3>& c) {
  // Each leg is tested at 21 points, both ends included. On a leg of 24 units they lie 1.2 apart,
  // against a building 10 wide.
  for (size_t i = 1; i < c.size(); ++i)
    for (int k = 0; k <= 20; ++k)
      if (InsideBuilding(Vector3::Lerp(c[i - 1], c[i], static_cast<float>(k) / 20))) return false;
  return true;
}

class NavigationTest : public ::testing::Test {
 protected:
  // The mesh is built once per test, before any agent exists. EXPECT is used because the ASSERT
  // macros return from the function, which a constructor does not allow.
  NavigationTest() {
    nav_scenes::Courtyard();
    EXPECT_TRUE(nav.Build());
  }

  // The object is put in its place before the component is added, so the agent is attached where
  // the test wants it to start.
  NavMeshAgent* MakeAgent(Vector3 at, const char* name = "Agent") {
    GameObject* g = GameObject::Create(name);
    g->transform().SetPosition(at);
    return g->AddComponent<NavMeshAgent>();
  }

  // A lone Detour search, the yardstick for the shared one.
  std::vector<Vector3> LoneCorners(Vector3 from, Vector3 to) {
    dtNavMeshQuery* q = nav.detour_query();
    // Half extents of the two search boxes: the start needs surface within 2 units, while the goal
    // may be snapped from up to 25 away in plan, though only 2 in height.
    const float ext[3] = {2, 2, 2}, dext[3] = {25, 2, 25};
    dtPolyRef s = 0, e = 0;
    float sp[3], ep[3];
    q->findNearestPoly(&from.x, ext, &nav.detour_filter(), &s, sp);
    q->findNearestPoly(&to.x, dext, &nav.detour_filter(), &e, ep);
    dtPolyRef polys[256];
    int n = 0;
    q->findPath(s, e, sp, ep, &nav.detour_filter(), polys, &n, 256);
    float pts[256 * 3];
    int m = 0;
    // Only the points are asked for; the two null arguments leave out the corner flags and polygon
    // references, which no test compares.
    q->findStraightPath(sp, ep, polys, n, pts, nullptr, nullptr, &m, 256);
    std::vector<Vector3> out;
    for (int i = 0; i < m; ++i) out.emplace_back(pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]);
    return out;
  }

  // Members are constructed in the order they are declared, so the engine is up before the
  // navigation system is fetched and the constructor body builds the scene.
  Engine engine;
  NavigationSystem& nav = NavigationSystem::Get();
};

TEST_F(NavigationTest, SamplesTheStreetButNotTheInsideOfTheBuilding) {
  EXPECT_GT(nav.polygon_count(), 0);
  auto street = nav.SamplePosition({12, 0.5f, 0}, 1);
  ASSERT_TRUE(street.has_value());
  EXPECT_NEAR(street->position.y, 0, 0.25f);
  EXPECT_NEAR(street->position.x, 12, 0.01f);
  // The nearest surface lies about 5.5 away from the building's middle, far beyond the radius of
  // 1, so the answer must be empty rather than a distant point.
  EXPECT_FALSE(nav.SamplePosition({0, 0, 0}, 1).has_value());
  EXPECT_FALSE(nav.SamplePosition({0, 6, 0}, 1).has_value()) << "the roof is not walkable";
  // Walls keep an agent's radius away: the surface stops about 0.5 short of the building.
  EXPECT_FALSE(nav.SamplePosition({5.2f, 0, 0}, 0.1f).has_value());
}

TEST_F(NavigationTest, PathAroundTheBuildingIsCompleteAndPathIntoItIsPartial) {
  NavMeshPath path;
  ASSERT_TRUE(nav.CalculatePath({-12, 0, 0}, {12, 0, 0}, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  ASSERT_GE(path.corners.size(), 3u) << "it has to turn around the building";
  EXPECT_TRUE(AvoidsBuilding(path.corners));
  // The ends are 24 apart in a straight line. The way by two corners at 5.5 is about 8.5 + 11 +
  // 8.5 = 28, so anything under 24.5 would have cut through.
  EXPECT_GT(PathLength(path.corners), 24.5f);
  EXPECT_LT(Vector3::Distance(path.corners.back(), {12, 0, 0}), 0.1f);

  // Nearest to the west wall: the path ends in front of it.
  ASSERT_TRUE(nav.CalculatePath({-12, 0, 1}, {-3, 0, 0}, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
  EXPECT_FALSE(InsideBuilding(path.corners.back()));
  EXPECT_LT(Vector3::Distance(path.corners.back(), {-5.5f, 0, 0}), 0.5f) << "ends at the wall";

  // `path` still holds the partial path from the call above, so the checks below also show that a
  // failed request clears the old corners and status.
  EXPECT_FALSE(nav.CalculatePath({100, 0, 100}, {12, 0, 0}, path)) << "start off the mesh";
  EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
  EXPECT_TRUE(path.corners.empty());
}

TEST_F(NavigationTest, MoveAlongSurfaceStopsAtTheWallAndSlidesAlongIt) {
  const Vector3 straight = nav.MoveAlongSurface({-12, 0, 0}, {0, 0, 0});
  EXPECT_NEAR(straight.x, -5.5f, 0.5f);
  // The straight line reaches x = -5.5 at z = 0.75. Stopping there would fail the check on z; only
  // a move that goes on along the wall gets to z = 2.
  const Vector3 slide = nav.MoveAlongSurface({-7, 0, 0}, {-3, 0, 2});
  EXPECT_NEAR(slide.x, -5.5f, 0.5f);
  EXPECT_NEAR(slide.z, 2, 0.05f) << "the part along the wall is kept";
  // A raycast gives a hit only when something stops it, so an empty result means the whole line is
  // clear.
  auto hit = nav.Raycast({-12, 0, 0}, {0, 0, 0});
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->position.x, -5.5f, 0.5f);
  EXPECT_FALSE(nav.Raycast({-12, 0, -8}, {12, 0, -8}).has_value()) << "clear street";
}

TEST_F(NavigationTest, SharedSearchGivesTheCornersOfALoneSearch) {
  const Vector3 dest{12, 0, 3};
  const Vector3 starts[] = {{-12, 0, 3},  {-12, 0, -10}, {0, 0, -12}, {0, 0, 12},
                            {-15, 0, 15}, {15, 0, -15},  {-8, 0, -1}, {11, 0, 3}};
  // Counting starts here, so the totals below cover these eight requests alone: one lone search,
  // then one tree that serves the other seven.
  nav.ResetStats();
  std::vector<NavMeshPath> paths(std::size(starts));
  for (size_t i = 0; i < std::size(starts); ++i)
    ASSERT_TRUE(nav.CalculatePath(starts[i], dest, paths[i]));
  EXPECT_EQ(nav.stats().lone_searches, 1) << "only the first request searches alone";
  EXPECT_EQ(nav.stats().shared_trees, 1);
  EXPECT_EQ(nav.stats().shared_corridors, static_cast<int64_t>(std::size(starts)) - 1);
  for (size_t i = 0; i < std::size(starts); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(paths[i].status, NavMeshPathStatus::PathComplete);
    const std::vector<Vector3> lone = LoneCorners(starts[i], dest);
    // The sizes are asserted first because the loop below indexes both lists with one counter.
    ASSERT_EQ(paths[i].corners.size(), lone.size());
    for (size_t k = 0; k < lone.size(); ++k)
      EXPECT_LT(Vector3::Distance(paths[i].corners[k], lone[k]), 1e-3f) << "corner " << k;
  }
}

TEST_F(NavigationTest, ATreeKeptFromAnEarlierStepReadsWhatAFreshTreeReads) {
  const Vector3 dest{12, 0, 3};
  // Two starts are needed: the first request for a goal searches alone, and only the second makes
  // a tree.
  const Vector3 near[] = {{11, 0, 3}, {10, 0, 5}};
  const Vector3 far[] = {{-12, 0, 3}, {-15, 0, 15}, {15, 0, -15}, {0, 0, -12}};
  // Two steps: the first grows the tree only around the goal, the second reads far from it.
  const auto farPaths = [&](bool keep) {
    NavMeshPath p;
    for (const Vector3& s : near) nav.CalculatePath(s, dest, p);
    // Ends the step in which the near starts were planned, so the far ones are asked for in a
    // later step.
    nav.Step(0.02f);
    // Dropping the trees here makes the far starts grow a new one, which gives the yardstick for
    // the kept tree.
    if (!keep) nav.ForgetSharedSearches();
    nav.ResetStats();
    std::vector<NavMeshPath> paths(std::size(far));
    for (size_t i = 0; i < std::size(far); ++i) nav.CalculatePath(far[i], dest, paths[i]);
    nav.Step(0.02f);
    return paths;
  };
  // Each call of the lambda resets the counters, so its counts have to be read before the next
  // call.
  const std::vector<NavMeshPath> fresh = farPaths(false);
  EXPECT_EQ(nav.stats().kept_trees, 0);
  const std::vector<NavMeshPath> kept = farPaths(true);
  EXPECT_EQ(nav.stats().kept_trees, 1);
  EXPECT_EQ(nav.stats().shared_trees, 0) << "the earlier step's tree goes on growing";
  for (size_t i = 1; i < std::size(far); ++i) {  // the first asks alone
    SCOPED_TRACE(i);
    ASSERT_EQ(kept[i].status, NavMeshPathStatus::PathComplete);
    ASSERT_EQ(kept[i].corners.size(), fresh[i].corners.size());
    for (size_t k = 0; k < fresh[i].corners.size(); ++k) {  // to the bit
      EXPECT_EQ(kept[i].corners[k].x, fresh[i].corners[k].x);
      EXPECT_EQ(kept[i].corners[k].z, fresh[i].corners[k].z);
    }
  }
}

TEST_F(NavigationTest, AgentsAskingForOneDestinationInAStepShareOneTree) {
  std::vector<NavMeshAgent*> agents;
  // Six starts along the west side, from z = -15 to z = 15 in steps of 6.
  for (int i = 0; i < 6; ++i)
    agents.push_back(MakeAgent({-15, 0, -15 + 6.0f * static_cast<float>(i)}));
  nav.ResetStats();
  for (NavMeshAgent* a : agents) {
    // The request is accepted at once but not yet planned. That delay lets all six be gathered
    // into one step and share a tree.
    ASSERT_TRUE(a->SetDestination({15, 0, 15}));
    EXPECT_TRUE(a->pathPending());
  }
  engine.RunFrames(2);  // at least one physics step
  EXPECT_EQ(nav.stats().shared_trees, 1);
  EXPECT_EQ(nav.stats().lone_searches, 1);
  for (NavMeshAgent* a : agents) {
    EXPECT_FALSE(a->pathPending());
    EXPECT_TRUE(a->hasPath());
    EXPECT_EQ(a->pathStatus(), NavMeshPathStatus::PathComplete);
  }
  // The leader moved a little: corridors follow it along the surface, nobody searches.
  nav.ResetStats();
  // The goal moves by 0.7 from the one already planned for, near enough for the existing corridors
  // to be adjusted.
  for (NavMeshAgent* a : agents) a->SetDestination({15, 0, 14.3f});
  engine.RunFrames(2);
  EXPECT_EQ(nav.stats().retargets, 6);
  // Neither counter goes below zero, so a sum of 0 means that both are 0.
  EXPECT_EQ(nav.stats().lone_searches + nav.stats().shared_corridors, 0);
  for (NavMeshAgent* a : agents)
    EXPECT_LT(Vector3::Distance(a->pathEndPosition(), {15, 0, 14.3f}), 0.01f);
}

struct ArrivalCase {
  float stoppingDistance;
  float baseOffset;
};

// WithParamInterface adds only the parameter. The test base comes through NavigationTest, so there
// is just one of it and the courtyard fixture is reused.
class AgentArrival : public NavigationTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(AgentArrival, WalksAroundTheBuildingAndStopsWithinItsStoppingDistance) {
  const ArrivalCase c = GetParam();
  NavMeshAgent* a = MakeAgent({-12, 0, 0});
  // Both settings are made before the destination is given, so they hold for the whole walk.
  a->stoppingDistance = c.stoppingDistance;
  a->baseOffset = c.baseOffset;
  const Vector3 dest{12, 0, 0};
  ASSERT_TRUE(a->SetDestination(dest));
  EXPECT_TRUE(a->pathPending());
  bool clear = true, level = true;
  // 1200 frames of 1/60 s make 20 seconds. The loop does not stop on arrival, so the checks after
  // it also show that the agent stays arrived.
  for (int f = 0; f < 60 * 20; ++f) {
    engine.Frame(1.0 / 60);
    const Vector3 p = a->transform().position();
    clear = clear && !InsideBuilding(p);
    if (f >= 2) level = level && std::fabs(p.y - c.baseOffset) < 0.05f;  // after the first step
  }
  EXPECT_TRUE(clear) << "walked through the building";
  EXPECT_TRUE(level) << "the transform stands baseOffset above the surface";
  EXPECT_TRUE(a->hasPath());
  EXPECT_LE(a->remainingDistance(), a->stoppingDistance);
  EXPECT_EQ(a->velocity(), Vector3::zero());
  // Measured from nextPosition, which stays on the surface; the transform would add baseOffset to
  // the distance. For a stopping distance of 2.5 the agent must end between 2.2 and 2.51 from the
  // goal.
  const float d = Vector3::Distance(a->nextPosition(), dest);
  EXPECT_LE(d, c.stoppingDistance + 0.01f);
  EXPECT_GE(d, c.stoppingDistance - 0.3f) << "stopped at, not past, its stopping distance";
}

INSTANTIATE_TEST_SUITE_P(StoppingDistances, AgentArrival,
                         ::testing::Values(ArrivalCase{0, 0}, ArrivalCase{1, 0},
                                           ArrivalCase{2.5f, 1}));

TEST_F(NavigationTest, FiftyAgentsSentToOnePointStandAroundItApart) {
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 50; ++i) {
    NavMeshAgent* a = MakeAgent({-15, 0, -15});  // all created on one spot, as crowds are
    a->stoppingDistance = 0.5f;
    agents.push_back(a);
  }
  const Vector3 goal{15, 0, 15};
  for (NavMeshAgent* a : agents) ASSERT_TRUE(a->SetDestination(goal));
  engine.RunFor(25);
  float minGap = 1e9f, farthest = 0;
  for (size_t i = 0; i < agents.size(); ++i) {
    const Vector3 pi = agents[i]->nextPosition();
    farthest = std::max(farthest, Vector3::Distance(pi, goal));
    EXPECT_FALSE(InsideBuilding(pi));
    // The inner loop starts at i + 1, so each pair is measured once and no agent against itself.
    for (size_t j = i + 1; j < agents.size(); ++j)
      minGap = std::min(minGap, Vector3::Distance(pi, agents[j]->nextPosition()));
  }
  // Two bodies of radius 0.5 touch at 1.0; the bound of 0.8 lets them overlap by at most 0.2.
  EXPECT_GE(minGap, 1.6f * 0.5f) << "no agent stands inside another";
  EXPECT_GT(farthest, 2.0f) << "not all on one point";
  EXPECT_LT(farthest, 7.0f) << "gathered around the goal";
  int standing = 0;
  // Fifty bodies cannot all fit within the stopping distance of 0.5, so this also covers agents
  // that have to come to rest outside it.
  for (NavMeshAgent* a : agents) standing += a->velocity().magnitude() < 0.05f;
  EXPECT_EQ(standing, 50) << "the crowd comes to rest";
}

// A computer leader whose crowd gathered at its move point first: it can never stand on the point
// itself, and must still read as arrived there, as game code tests it, or it would never move
// on. Whatever the crowd's size.
class HeldAtItsDestination : public NavigationTest, public ::testing::WithParamInterface<int> {};

TEST_P(HeldAtItsDestination, ReadsAsArrivedToGameCode) {
  const Vector3 goal{15, 0, 15};
  for (int i = 0; i < GetParam(); ++i) ASSERT_TRUE(MakeAgent({-15, 0, -15})->SetDestination(goal));
  // The crowd gets 20 seconds to gather before the leader is even created, so the goal is already
  // occupied when it sets out from another corner.
  engine.RunFor(20);
  NavMeshAgent* leader = MakeAgent({-15, 0, 15}, "Leader");
  ASSERT_TRUE(leader->SetDestination(goal));
  bool arrived = false;
  for (int frame = 0; frame < 60 * 30 && !arrived; ++frame) {
    // One frame at a time, because game code polls the same way: the first frame in which all
    // conditions hold counts as arrival.
    engine.RunFrames(1);
    arrived = !leader->pathPending() && leader->remainingDistance() <= leader->stoppingDistance &&
              (!leader->hasPath() || leader->velocity().sqrMagnitude() == 0);
  }
  EXPECT_TRUE(arrived) << "remaining " << leader->remainingDistance() << ", "
                       << Vector3::Distance(leader->nextPosition(), goal) << " from the point";
  // Held by its crowd, near it: not stopped somewhere on the way.
  EXPECT_LT(Vector3::Distance(leader->nextPosition(), goal), 2 + std::sqrt(GetParam() * 1.0f));
}

INSTANTIATE_TEST_SUITE_P(CrowdSizes, HeldAtItsDestination, ::testing::Values(1, 5, 20, 60));

TEST_F(NavigationTest, WarpMovesTheAgentAndPlansAgainToItsDestination) {
  NavMeshAgent* a = MakeAgent({-12, 0, 0});
  a->baseOffset = 0.5f;
  ASSERT_TRUE(a->SetDestination({12, 0, 0}));
  engine.RunFrames(30);
  // The warp takes effect at once, without a frame: the transform is already raised by baseOffset
  // to y = 0.5, and the old destination is pending again from the new place.
  ASSERT_TRUE(a->Warp({12, 0, -12}));
  EXPECT_LT(Vector3::Distance(a->transform().position(), {12, 0.5f, -12}), 1e-3f);
  EXPECT_TRUE(a->pathPending());
  engine.RunFrames(2);
  EXPECT_FALSE(a->pathPending());
  // From (12, -12) to (12, 0) is a straight 12 along the street, so a distance left over from the
  // old place would not pass.
  EXPECT_NEAR(a->remainingDistance(), 12, 0.5f);
  EXPECT_FALSE(a->Warp({0, 0, 0})) << "inside the building: nothing near";
  // After the refused warp the transform and the agent must still agree on where they are.
  EXPECT_EQ(a->transform().position().z, a->nextPosition().z);
}

TEST_F(NavigationTest, BaseOffsetRaisesTheTransformAndFollowsChanges) {
  // Created 3 above the ground on purpose: the first frames have to bring it down to the surface
  // plus baseOffset.
  NavMeshAgent* a = MakeAgent({-12, 3, 0});
  a->baseOffset = 1;
  engine.RunFrames(2);
  EXPECT_NEAR(a->transform().position().y, 1, 0.05f) << "placed on the surface, raised";
  a->baseOffset = 1.4f;  // a jump lifts the body
  engine.RunFrames(2);
  EXPECT_NEAR(a->transform().position().y, 1.4f, 0.05f);
  EXPECT_NEAR(a->nextPosition().y, 0, 0.05f) << "the agent itself stays on the surface";
  a->baseOffset = 1;
  engine.RunFrames(2);
  EXPECT_NEAR(a->transform().position().y, 1, 0.05f);
}

TEST_F(NavigationTest, TransformMovedIntoTheBuildingSlidesAlongItsWall) {
  NavMeshAgent* a = MakeAgent({-6.2f, 0, 0});
  // Lets the agent settle on the mesh first, so that the next change of the transform reads as a
  // move made from outside.
  engine.RunFrames(2);
  a->transform().SetPosition({-4.5f, 0, 0.3f});  // a joystick pushing into the wall
  engine.RunFrames(2);
  const Vector3 p = a->transform().position();
  EXPECT_NEAR(p.x, -5.5f, 0.5f);
  EXPECT_NEAR(p.z, 0.3f, 0.05f);
}

TEST_F(NavigationTest, AgentFollowsAPathHandedToIt) {
  NavMeshAgent* a = MakeAgent({-12, 0, 0});
  NavMeshPath path;
  ASSERT_TRUE(a->CalculatePath({0, 0, 12}, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  EXPECT_FALSE(a->hasPath()) << "computing a path does not hand it over";
  // The path is already computed, so handing it over needs no planning step: nothing is pending
  // and the remaining distance can be read before any frame runs.
  ASSERT_TRUE(a->SetPath(path));
  EXPECT_FALSE(a->pathPending());
  // The way to (0, 12) is about 17 long, so more than 12 must remain before the first step.
  EXPECT_GT(a->remainingDistance(), 12);
  engine.RunFor(10);
  EXPECT_LT(Vector3::Distance(a->nextPosition(), {0, 0, 12}), 0.01f);
  a->ResetPath();
  EXPECT_FALSE(a->hasPath());
  EXPECT_EQ(a->remainingDistance(), 0);
  EXPECT_FALSE(a->SetPath(NavMeshPath{})) << "an invalid path is refused";
}

TEST_F(NavigationTest, StoppedAgentHoldsItsPlaceAndKeepsItsPath) {
  NavMeshAgent* a = MakeAgent({-12, 0, -12});
  ASSERT_TRUE(a->SetDestination({12, 0, -12}));
  engine.RunFor(1);
  a->isStopped = true;
  // A second to come to rest before the position is noted; after that it must not change at all.
  engine.RunFor(1);
  const Vector3 held = a->nextPosition();
  engine.RunFor(1);
  EXPECT_EQ(a->nextPosition(), held);
  EXPECT_TRUE(a->hasPath());
  // No new destination is given, so reaching the goal shows that the path outlived the stop.
  a->isStopped = false;
  engine.RunFor(10);
  EXPECT_LT(Vector3::Distance(a->nextPosition(), {12, 0, -12}), 0.01f);
}

TEST_F(NavigationTest, SwitchedOffAgentStandsStillAndAgentMadeAfterARemovedOneStartsAfresh) {
  NavMeshAgent* gone = MakeAgent({-12, 0, -12});
  NavMeshAgent* off = MakeAgent({-12, 0, 12});
  ASSERT_TRUE(gone->SetDestination({12, 0, -12}));
  ASSERT_TRUE(off->SetDestination({12, 0, 12}));
  engine.RunFor(1);
  // Makes sure the agent to be removed really has a speed and a path that a successor could
  // inherit.
  ASSERT_GT(gone->velocity().magnitude(), 1);

  off->gameObject().SetActive(false);
  EXPECT_FALSE(off->hasPath());
  EXPECT_EQ(off->velocity(), Vector3::zero());
  EXPECT_EQ(off->destination(), Vector3(12, 0, 12)) << "still reports what it was asked";
  const Vector3 parked = off->transform().position();

  // The new agent takes the removed one's place in the crowd: none of its path may follow.
  Destroy(&gone->gameObject());
  // A frame passes between the removal and the next creation, so the new agent is made after the
  // old one has gone.
  engine.RunFrames(1);
  NavMeshAgent* fresh = MakeAgent({12, 0, 12});
  EXPECT_FALSE(fresh->hasPath());
  EXPECT_FALSE(fresh->pathPending());
  EXPECT_EQ(fresh->velocity(), Vector3::zero());
  EXPECT_EQ(fresh->remainingDistance(), 0);
  EXPECT_EQ(fresh->pathStatus(), NavMeshPathStatus::PathInvalid);
  ASSERT_TRUE(fresh->SetDestination({-12, 0, 12}));

  engine.RunFor(2);
  EXPECT_EQ(off->transform().position(), parked) << "a switched-off agent is not stepped";
  off->gameObject().SetActive(true);
  // Switching off dropped the path, so the agent needs a new order once it is active again.
  ASSERT_TRUE(off->SetDestination({12, 0, -12}));
  engine.RunFor(15);
  EXPECT_LT(Vector3::Distance(fresh->nextPosition(), {-12, 0, 12}), 0.01f);
  EXPECT_LT(Vector3::Distance(off->nextPosition(), {12, 0, -12}), 0.01f);
}

TEST(NavigationBuild, EmptySceneHasNoMeshAndAgentsCannotPlan) {
  Engine engine;
  // The capture has to exist before the build, or it would miss the warning.
  LogCapture log;
  NavigationSystem& nav = NavigationSystem::Get();
  EXPECT_FALSE(nav.Build());
  EXPECT_FALSE(nav.built());
  EXPECT_EQ(log.Count(LogLevel::Warning, "no walkable NavMeshSource"), 1);
  GameObject* g = GameObject::Create("Agent");
  auto* a = g->AddComponent<NavMeshAgent>();
  EXPECT_FALSE(a->SetDestination({1, 0, 1}));
  engine.RunFrames(3);
  EXPECT_FALSE(a->isOnNavMesh());
}

TEST(NavigationBuild, RebuildPutsAgentsOnTheNewMesh) {
  Engine engine;
  NavigationSystem& nav = NavigationSystem::Get();
  nav_scenes::Ground(0, 0, 40, 40);
  ASSERT_TRUE(nav.Build());
  GameObject* g = GameObject::Create("Agent");
  g->transform().SetPosition({-10, 0, 0});
  auto* a = g->AddComponent<NavMeshAgent>();
  ASSERT_TRUE(a->SetDestination({10, 0, 0}));
  // The agent is already on its way when the mesh is replaced, so it holds a corridor made of the
  // old mesh's polygons.
  engine.RunFor(1);
  nav_scenes::Building(5, 0, 4, 30);  // a wall goes up across the way
  const uint64_t before = nav.mesh_version();
  ASSERT_TRUE(nav.Build());
  EXPECT_NE(nav.mesh_version(), before);
  // The destination is not set again: the agent itself has to plan anew on the new mesh.
  engine.RunFor(20);
  EXPECT_LT(Vector3::Distance(a->nextPosition(), {10, 0, 0}), 0.01f) << "walked round the new wall";
}

TEST(NavigationBuild, TownBuildsAsOneMesh) {
  Engine engine;
  NavigationSystem& nav = NavigationSystem::Get();
  nav_scenes::Town();
  ASSERT_TRUE(nav.Build());
  NavMeshPath path;
  // A complete path between opposite corners shows that the streets join into one connected
  // surface.
  ASSERT_TRUE(nav.CalculatePath({-130, 0, -130}, {130, 0, 130}, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  // The build time is only logged; no limit is tested, since it depends on the machine.
  Log::Info(fmt::format("town navmesh: {} polygons in {:.3f} s", nav.polygon_count(),
                        nav.last_build_seconds()));
}

// The town's mesh and one goal in it, for paths from all over the town.
class TownPaths : public ::testing::Test {
 protected:
  // The build is done in SetUp rather than in a constructor so that ASSERT can be used: if it
  // fails, the test body does not run.
  void SetUp() override {
    nav_scenes::Town();
    ASSERT_TRUE(nav.Build());
  }
  Engine engine;
  NavigationSystem& nav = NavigationSystem::Get();
  const Vector3 goal{10, 0, 10};
};

// So many corridors through one tree in one step that its memo pools fill: the corridors read
// after that, without the memos, must be those read with them (the same starts the other way
// round, so the late ones come first), to the bit.
TEST_F(TownPaths, CorridorsPastAFullMemoReadAsThoseWithIt) {
  const std::vector<Vector3> starts = TownLattice(nav, 1.7f, 1.3f);
  const auto plan = [&](bool reversed) {
    std::vector<NavMeshPath> paths(starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
      // Results are stored under the start's own index whichever way the list is walked, so both
      // runs can be compared entry by entry.
      const size_t at = reversed ? starts.size() - 1 - i : i;
      nav.CalculatePath(starts[at], goal, paths[at]);
    }
    nav.Step(0.02f);
    // Throws the tree away together with its memos, so the second run cannot read what the first
    // one left.
    nav.ForgetSharedSearches();
    return paths;
  };
  nav.ResetStats();
  const std::vector<NavMeshPath> forward = plan(false);
  // Without a full pool both runs would have read everything with the memos, and comparing them
  // would prove nothing.
  ASSERT_GT(nav.stats().memo_full, 0) << "the pools never filled: more starts";
  const std::vector<NavMeshPath> backward = plan(true);
  // Index 0 is the lone search of the forward run and the last index that of the backward run, so
  // both ends are left out.
  for (size_t i = 1; i + 1 < starts.size(); ++i) {  // the first of each way asks alone
    SCOPED_TRACE(i);
    EXPECT_EQ(forward[i].corridor(), backward[i].corridor());
    ASSERT_EQ(forward[i].corners.size(), backward[i].corners.size());
    for (size_t k = 0; k < forward[i].corners.size(); ++k) {
      EXPECT_EQ(forward[i].corners[k].x, backward[i].corners[k].x);
      EXPECT_EQ(forward[i].corners[k].z, backward[i].corners[k].z);
    }
  }
}

// Shared-tree paths across a street grid, where many corridors are nearly as long as one
// another: none may be more than 1 % longer than the lone Detour path from the same start.
TEST_F(TownPaths, SharedTownPathsAreNeverMoreThanOnePercentLongerThanLoneOnes) {
  const std::vector<Vector3> starts = TownLattice(nav, 13, 11);
  // Guards against a lattice that misses the streets, which would let the comparison pass on too
  // few starts.
  ASSERT_GT(starts.size(), 150u);
  nav.ResetStats();
  std::vector<NavMeshPath> paths(starts.size());
  for (size_t i = 0; i < starts.size(); ++i)
    ASSERT_TRUE(nav.CalculatePath(starts[i], goal, paths[i]));
  EXPECT_EQ(nav.stats().shared_corridors, static_cast<int64_t>(starts.size()) - 1);
  dtNavMeshQuery* q = nav.detour_query();
  const dtQueryFilter& f = nav.detour_filter();
  const float ext[3] = {2, 2, 2}, dext[3] = {25, 2, 25};
  dtPolyRef e = 0;
  float ep[3];
  // The goal is snapped once, with the same wide box as in LoneCorners, since all the lone
  // searches share it.
  q->findNearestPoly(&goal.x, dext, &f, &e, ep);
  int longer = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    dtPolyRef s = 0;
    float sp[3];
    q->findNearestPoly(&starts[i].x, ext, &f, &s, sp);
    dtPolyRef polys[256];
    int n = 0;
    q->findPath(s, e, sp, ep, &f, polys, &n, 256);
    float pts[256 * 3];
    int m = 0;
    q->findStraightPath(sp, ep, polys, n, pts, nullptr, nullptr, &m, 256);
    std::vector<Vector3> lone;
    for (int k = 0; k < m; ++k) lone.emplace_back(pts[k * 3], pts[k * 3 + 1], pts[k * 3 + 2]);
    ASSERT_EQ(paths[i].status, NavMeshPathStatus::PathComplete);
    const float ours = PathLength(paths[i].corners), theirs = PathLength(lone);
    // Being shorter than Detour's path is no failure: Detour's search is itself not exact, so only
    // the upper side is bounded.
    if (ours > theirs * 1.01f) {
      ++longer;
      // A non-fatal failure, so the loop goes on and the log lists every start whose path is too
      // long.
      ADD_FAILURE() << fmt::format("from ({:.1f}, {:.1f}): {:.2f} against Detour's {:.2f}",
                                   starts[i].x, starts[i].z, ours, theirs);
    }
  }
  EXPECT_EQ(longer, 0) << "of " << starts.size() << " starts";

  // Corners reused from other corridors through the same turn are the corners Detour pulls
  // through each path's own corridor, to the bit. That holds only against a Detour built without
  // fused multiply-adds, as our code is: Debian's arm64 build fuses them, and its funnel then
  // keeps other corners where three points are nearly in line.
#if HORDETOWN_SYSTEM_DETOUR_UNFUSED
  for (size_t i = 0; i < starts.size(); ++i) {
    const NavMeshPath& p = paths[i];
    const std::vector<NavPolyRef>& polys = p.corridor();
    float pts[256 * 3];
    int m = 0;
    // The ends are the path's own first and last corners, already on the surface, and the polygons
    // are its own corridor, so only the corner pulling is compared.
    q->findStraightPath(&p.corners.front().x, &p.corners.back().x, polys.data(),
                        static_cast<int>(polys.size()), pts, nullptr, nullptr, &m, 256);
    // The counts must agree before the loop below uses Detour's count to index the path's corners.
    ASSERT_EQ(static_cast<size_t>(m), p.corners.size()) << "start " << i;
    for (int k = 0; k < m; ++k) {
      const Vector3 c = p.corners[static_cast<size_t>(k)];
      ASSERT_TRUE(c.x == pts[k * 3] && c.y == pts[k * 3 + 1] && c.z == pts[k * 3 + 2])
          << "start " << i << ", corner " << k;
    }
  }
#endif
}

}  // namespace
}  // namespace ht

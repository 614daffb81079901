/*
 * Checks that off-mesh links carry paths and agents over a fence that splits a field, and that
 * one-way, switched-off, stranded or dear links change the route. Each test lays out the fenced
 * field, adds its links and then calls Build, and builds again after a change to a link before it
 * asks for the next path. The path tests judge the returned corners with CrossesLink and use
 * nav.stats() to tell lone searches from shared ones. The agent tests step the engine and watch
 * position, velocity and link state between frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"

namespace ht {
namespace {

// The fence covers |x| < 0.5; the surface stops an agent's radius short of it.
const Vector3 kWest{-10, 0, 0};
const Vector3 kEast{10, 0, 0};
const Vector3 kLinkStart{-2, 0, 0};
const Vector3 kLinkEnd{2, 0, 0};

// Both bounds are strict, so a point at x = 0.5 is outside, and so is a point at z = 11 or beyond,
// where the fence has ended.
bool InFence(Vector3 p) { return std::fabs(p.x) < 0.5f && p.z < 11; }

// Index of the corner at `p` (within 0.1), or -1.
int CornerAt(const NavMeshPath& path, Vector3 p) {
  // The first corner within reach wins, so a corner that appears twice reports its earlier index.
  for (size_t i = 0; i < path.corners.size(); ++i)
    if (Vector3::Distance(path.corners[i], p) < 0.1f) return static_cast<int>(i);
  return -1;
}

// The path steps from the link's start straight to its end.
bool CrossesLink(const NavMeshPath& path, Vector3 from = kLinkStart, Vector3 to = kLinkEnd) {
  const int a = CornerAt(path, from), b = CornerAt(path, to);
  // A missing `from` gives a = -1. Without the a >= 0 test, -1 + 1 = 0 would match an end found at
  // index 0 and report a crossing that is not there.
  return a >= 0 && b == a + 1;
}

// Members are initialised in the order they are declared, so the engine is constructed before
// NavigationSystem::Get() is called. Keep that order.
class OffMeshLinkTest : public ::testing::Test {
 protected:
  // The object is placed before the agent component is added, so the component starts out at `at`
  // and not at the position a new object has.
  NavMeshAgent* MakeAgent(Vector3 at) {
    GameObject* g = GameObject::Create("Agent");
    g->transform().SetPosition(at);
    return g->AddComponent<NavMeshAgent>();
  }

  Engine engine;
  NavigationSystem& nav = NavigationSystem::Get();
};

TEST_F(OffMeshLinkTest, PathsCrossTheFenceOnlyOverTheLink) {
  nav_scenes::FencedField();
  ASSERT_TRUE(nav.Build());
  NavMeshPath path;
  // A path that stops short still makes CalculatePath return true. The status is what tells a
  // partial path from a complete one.
  ASSERT_TRUE(nav.CalculatePath(kWest, kEast, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial) << "no way over the fence without a link";

  OffMeshLink* link = nav_scenes::Link(kLinkStart, kLinkEnd);
  ASSERT_TRUE(nav.Build());
  EXPECT_EQ(nav.offmesh_link_count(), 1);
  // The first request searches alone, the others read the shared tree: both must use the link.
  const Vector3 starts[] = {kWest, {-15, 0, 6}, {-6, 0, -8}};
  nav.ResetStats();
  for (const Vector3 from : starts) {
    // The three starts have z = 0, 6 and -8, so z alone names the failing one.
    SCOPED_TRACE(from.z);
    ASSERT_TRUE(nav.CalculatePath(from, kEast, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    EXPECT_TRUE(CrossesLink(path));
    EXPECT_LT(Vector3::Distance(path.corners.back(), kEast), 0.1f);
  }
  // All three requests have the same goal. The first is searched alone, which leaves 3 - 1 = 2
  // corridors read from the tree.
  EXPECT_EQ(nav.stats().shared_corridors, 2);
  // Both ways by default.
  ASSERT_TRUE(nav.CalculatePath(kEast, kWest, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  // The ends are swapped because a path going west meets kLinkEnd first.
  EXPECT_TRUE(CrossesLink(path, kLinkEnd, kLinkStart));

  // Transforms, where set, place the ends.
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  a->transform().SetPosition({-2, 0, 5});
  b->transform().SetPosition({2, 0, 5});
  // The link still holds its points at z = 0. Corners at z = 5 after the next build therefore
  // prove that the transforms win over the points.
  link->startTransform = &a->transform();
  link->endTransform = &b->transform();
  ASSERT_TRUE(nav.Build());
  ASSERT_TRUE(nav.CalculatePath(kWest, kEast, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  EXPECT_TRUE(CrossesLink(path, {-2, 0, 5}, {2, 0, 5}));
}

TEST_F(OffMeshLinkTest, OneWayLinkGivesNoCompletePathBackward) {
  nav_scenes::FencedField();
  nav_scenes::Link(kLinkStart, kLinkEnd, /*biDirectional=*/false);
  ASSERT_TRUE(nav.Build());
  NavMeshPath path;
  ASSERT_TRUE(nav.CalculatePath(kWest, kEast, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  // Backward, alone and through the shared tree (which must not find the way either).
  nav.ResetStats();
  for (const Vector3 from : {kEast, Vector3{12, 0, 5}, Vector3{6, 0, -7}}) {
    SCOPED_TRACE(from.x);
    ASSERT_TRUE(nav.CalculatePath(from, kWest, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    // The last corner of a partial path is where the way ends. Beyond x = 0.5 it has not crossed
    // the fence.
    EXPECT_GT(path.corners.back().x, 0.5f) << "stays east of the fence";
  }
  // The three requests share the goal kWest, so one tree has to do for them.
  EXPECT_EQ(nav.stats().shared_trees, 1);
}

// Each turn adds a link that has one reason not to be built, then expects no link in the mesh and
// a path that ends at the fence.
TEST_F(OffMeshLinkTest, InactiveOrStrandedLinksAreNotBuilt) {
  nav_scenes::FencedField();
  enum class Off { NotActivated, ComponentDisabled, ObjectInactive, EndOffTheSurface };
  for (const Off off :
       {Off::NotActivated, Off::ComponentDisabled, Off::ObjectInactive, Off::EndOffTheSurface}) {
    SCOPED_TRACE(static_cast<int>(off));
    OffMeshLink* link = nav_scenes::Link(kLinkStart, kLinkEnd);
    switch (off) {
      case Off::NotActivated:
        link->activated = false;
        break;
      case Off::ComponentDisabled:
        link->set_enabled(false);
        break;
      case Off::ObjectInactive:
        link->gameObject().SetActive(false);
        break;
      case Off::EndOffTheSurface:
        link->endPoint = {0, 0, 0};
        break;  // inside the fence
    }
    // A new capture for each turn keeps the warning of one build out of the count of another.
    LogCapture log;
    ASSERT_TRUE(nav.Build());
    EXPECT_EQ(nav.offmesh_link_count(), 0);
    // A link that is switched off is left out silently. A link that is on but cannot be joined to
    // the surface is reported once.
    EXPECT_EQ(log.Count(LogLevel::Warning, "has an end off the surface"),
              off == Off::EndOffTheSurface ? 1 : 0);
    NavMeshPath path;
    ASSERT_TRUE(nav.CalculatePath(kWest, kEast, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    // The field and its earlier links stay in the scene for the whole loop, so this link is turned
    // off before the next turn counts links again.
    link->gameObject().SetActive(false);
  }
}

struct CostCase {
  // The walk to and from the link is 8 + 8 = 16 and the link is 4 long. At 1.5 the way over it
  // costs 16 + 6 = 22, just under the way round, and at 5 it costs 16 + 20 = 36, so the path goes
  // round.
  float costOverride;
  bool overTheLink;
};

class OffMeshLinkCost : public OffMeshLinkTest, public ::testing::WithParamInterface<CostCase> {};

TEST_P(OffMeshLinkCost, DearLinkIsWalkedRound) {
  // Without the gap the dear link would be the one way across, and its cost could not change the
  // route.
  nav_scenes::FencedField(/*gap=*/5.5f);  // a way round at the +z end
  nav_scenes::Link(kLinkStart, kLinkEnd)->costOverride = GetParam().costOverride;
  ASSERT_TRUE(nav.Build());
  NavMeshPath lone, shared;
  // The same request is made twice, because the lone search and the shared tree must weigh the
  // link's cost alike.
  ASSERT_TRUE(nav.CalculatePath(kWest, kEast, lone));
  ASSERT_TRUE(nav.CalculatePath(kWest, kEast, shared));  // the second one reads the tree
  for (const NavMeshPath* p : {&lone, &shared}) {
    EXPECT_EQ(p->status, NavMeshPathStatus::PathComplete);
    EXPECT_EQ(CrossesLink(*p), GetParam().overTheLink);
  }
}

// Over the link: 16 + 4 x cost; round the fence: about 23.
INSTANTIATE_TEST_SUITE_P(Costs, OffMeshLinkCost,
                         ::testing::Values(CostCase{-1, true}, CostCase{1.5f, true},
                                           CostCase{5, false}));

TEST_F(OffMeshLinkTest, AgentCrossesTheLinkByItselfAndArrives) {
  nav_scenes::FencedField();
  OffMeshLink* link = nav_scenes::Link(kLinkStart, kLinkEnd);
  ASSERT_TRUE(nav.Build());
  NavMeshAgent* a = MakeAgent(kWest);
  ASSERT_TRUE(a->SetDestination(kEast));
  int stepsOnLink = 0;
  // These flags are and-ed over the frames, so one bad frame is enough to clear a flag for good.
  bool linkDataRight = true, offLinkOutsideFence = true, straight = true;
  // This is 12 seconds of frames. The way is 20 units, under 6 seconds at 3.5 per second, so the
  // agent has time left to come to rest.
  for (int f = 0; f < 60 * 12; ++f) {
    engine.Frame(1.0 / 60);
    const Vector3 p = a->nextPosition();
    if (a->isOnOffMeshLink()) {
      ++stepsOnLink;
      const OffMeshLinkData d = a->currentOffMeshLinkData();
      linkDataRight = linkDataRight && d.valid && d.activated && d.offMeshLink == link &&
                      Vector3::Distance(d.startPos, kLinkStart) < 0.1f &&
                      Vector3::Distance(d.endPos, kLinkEnd) < 0.1f;
      straight = straight && std::fabs(p.z) < 0.1f;
    } else {
      // The fence is checked just for frames off the link, since on the link the agent has to pass
      // through x = 0.
      offLinkOutsideFence = offLinkOutsideFence && !InFence(p);
      EXPECT_FALSE(a->currentOffMeshLinkData().valid);
    }
  }
  // 4 world units at 3.5 per second: a bit over a second, about 20 frames at 60 Hz.
  EXPECT_GE(stepsOnLink, 15);
  EXPECT_TRUE(linkDataRight);
  EXPECT_TRUE(straight) << "crosses in a straight line";
  EXPECT_TRUE(offLinkOutsideFence) << "only the link goes through the fence";
  EXPECT_FALSE(a->isOnOffMeshLink());
  EXPECT_LT(Vector3::Distance(a->nextPosition(), kEast), 0.01f);
  EXPECT_EQ(a->velocity(), Vector3::zero());
}

TEST_F(OffMeshLinkTest, WithoutAutoTraverseTheAgentWaitsForGameCodeToCross) {
  nav_scenes::FencedField();
  nav_scenes::Link(kLinkStart, kLinkEnd);
  ASSERT_TRUE(nav.Build());
  NavMeshAgent* a = MakeAgent(kWest);
  a->autoTraverseOffMeshLink = false;
  // The offset separates the body from the agent's point on the surface: a body at y = 2 means
  // nextPosition at y = 1.5.
  a->baseOffset = 0.5f;
  ASSERT_TRUE(a->SetDestination(kEast));
  // The link starts 8 units away, a little over 2 seconds of walking, so the agent has been
  // waiting there for a while when it is checked.
  engine.RunFor(6);
  ASSERT_TRUE(a->isOnOffMeshLink());
  EXPECT_LT(Vector3::Distance(a->nextPosition(), kLinkStart), 0.1f) << "waits at the start";
  EXPECT_EQ(a->velocity(), Vector3::zero());
  // The rest of the way counts the link itself: 4 units over it and 8 from its end to kEast.
  EXPECT_NEAR(a->remainingDistance(), 12, 0.2f);
  // A jump routine lifts the body over the fence: the agent follows it off the surface.
  a->transform().SetPosition({0, 2, 0});
  engine.RunFrames(3);
  EXPECT_TRUE(a->isOnOffMeshLink());
  EXPECT_LT(Vector3::Distance(a->transform().position(), {0, 2, 0}), 1e-3f);
  EXPECT_LT(Vector3::Distance(a->nextPosition(), {0, 1.5f, 0}), 1e-3f);
  // Completing the link moves the agent to the link's end from wherever the body is, here from
  // mid-air over the fence.
  a->CompleteOffMeshLink();
  EXPECT_FALSE(a->isOnOffMeshLink());
  EXPECT_LT(Vector3::Distance(a->transform().position(), kLinkEnd + Vector3(0, 0.5f, 0)), 0.1f);
  // The destination outlives the crossing: the agent walks the last 8 units without a new
  // SetDestination.
  engine.RunFor(5);
  EXPECT_LT(Vector3::Distance(a->nextPosition(), kEast), 0.01f);
  a->CompleteOffMeshLink();  // not on a link: nothing to do
  EXPECT_LT(Vector3::Distance(a->nextPosition(), kEast), 0.01f);
}

TEST_F(OffMeshLinkTest, AgentsOnALinkAreLeftOutOfSeparation) {
  nav_scenes::FencedField();
  nav_scenes::Link(kLinkStart, kLinkEnd);
  ASSERT_TRUE(nav.Build());
  NavMeshAgent* waiting = MakeAgent({-6, 0, 0});
  // An agent that does not cross by itself stays on the link as long as the test needs it to.
  waiting->autoTraverseOffMeshLink = false;
  ASSERT_TRUE(waiting->SetDestination(kEast));
  engine.RunFor(3);
  ASSERT_TRUE(waiting->isOnOffMeshLink());
  const Vector3 held = waiting->nextPosition();
  // Another agent walks onto the very spot: nobody pushes, nobody stops short.
  NavMeshAgent* walker = MakeAgent({-8, 0, 3});
  ASSERT_TRUE(walker->SetDestination(held));
  engine.RunFor(5);
  EXPECT_LT(Vector3::Distance(walker->nextPosition(), held), 0.01f);
  // The comparison is exact on purpose, as even a slight push from the walker would change the
  // held position.
  EXPECT_EQ(waiting->nextPosition(), held);
  EXPECT_TRUE(waiting->isOnOffMeshLink());
}

}  // namespace
}  // namespace ht

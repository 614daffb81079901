// A crowd big enough to be shared out over the worker pool ends every step where it ends on
// one thread, to the bit.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"

namespace ht {
namespace {

// Every agent's position after `steps` physics steps of a crowd of `agents` walking to two
// goals across a small town, in creation order. One agent in 50 rides on a platform that drifts
// every step, so its pose comes through a parent whose kept values are out of date.
std::vector<Vector3> Walk(int threads, int agents, int steps) {
  EngineOptions options;
  options.threads = threads;
  Engine engine(options);
  nav_scenes::Town(120);
  NavigationSystem& nav = NavigationSystem::Get();
  EXPECT_TRUE(nav.Build());
  std::vector<NavMeshAgent*> crowd;
  Transform& platform = GameObject::Create("Platform")->transform();
  for (int i = 0; i < agents; ++i) {
    GameObject* g = GameObject::Create("Agent", i % 50 == 7 ? &platform : nullptr);
    // Four abreast along the town's streets (x or z = -40, -20, 0, 20, 40, 8 wide), packed.
    const int street = i / 760;
    const float along = -58 + 0.6f * static_cast<float>(i / 4 % 190);
    const float across =
        -40 + 20 * static_cast<float>(street % 5) + 0.9f * static_cast<float>(i % 4) - 1.35f;
    g->transform().SetPosition(street < 5 ? Vector3(along, 0, across) : Vector3(across, 0, along));
    crowd.push_back(g->AddComponent<NavMeshAgent>());
  }
  for (size_t i = 0; i < crowd.size(); ++i)
    crowd[i]->SetDestination(i % 3 ? Vector3(4, 0, 4) : Vector3(-36, 0, 24));
  for (int s = 0; s < steps; ++s) {
    platform.SetPosition(Vector3(0.002f * static_cast<float>(s), 0, 0));
    engine.Frame(Clock::kFixedStep);
  }
  int onMesh = 0;
  for (const NavMeshAgent* a : crowd) onMesh += a->isOnNavMesh();
  EXPECT_EQ(onMesh, agents) << "every agent stands on a street";
  std::vector<Vector3> at;
  for (const NavMeshAgent* a : crowd) at.push_back(a->nextPosition());
  return at;
}

TEST(NavCrowdThreadsTest, ACrowdSharedOutOverThreadsWalksAsOnOne) {
  constexpr int kAgents = 5000, kSteps = 40;  // more agents than one thread's share
  const std::vector<Vector3> one = Walk(1, kAgents, kSteps);
  for (const int threads : {2, 4}) {
    SCOPED_TRACE(threads);
    const std::vector<Vector3> many = Walk(threads, kAgents, kSteps);
    ASSERT_EQ(many.size(), one.size());
    size_t differ = 0;
    for (size_t i = 0; i < one.size(); ++i)
      differ += std::memcmp(&one[i], &many[i], sizeof(Vector3)) != 0;
    EXPECT_EQ(differ, 0u) << "agents that ended elsewhere";
  }
}

}  // namespace
}  // namespace ht

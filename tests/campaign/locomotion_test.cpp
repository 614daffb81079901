// The locomotion driver: destinations reach the agent, the agent's height is its resting offset
// plus a jump's, and a jump rises and falls back to exactly the resting offset. The link mover
// carries the agent over an off-mesh link by its method.

#include <gtest/gtest.h>

#include <algorithm>

#include "campaign/agent_link_mover.hpp"
#include "campaign/controller_ambulo.hpp"
#include "campaign_fixture.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/physics/physics_world.hpp"

namespace ht::campaign {
namespace {

constexpr double kFrame60 = 1.0 / 60;
constexpr float kRest = 0.5f;  ///< the agent's resting offset (world units)

class LocomotionTest : public test::CampaignTest {
 protected:
  ControllerAmbulo* Walker(Vector3 at, float speed = 0) {
    GameObject* g = GameObject::Create("walker");
    g->transform().SetPosition(at);
    auto* agent = g->AddComponent<NavMeshAgent>();
    agent->baseOffset = kRest;
    agent->speed = speed;
    auto* driver = g->AddComponent<ControllerAmbulo>();
    driver->agent = agent;
    return driver;
  }
};

TEST_F(LocomotionTest, WithoutAJumpTheOffsetStaysAtItsFirstFrameValue) {
  nav_scenes::Ground(0, 0, 40, 40);
  NavigationSystem::Get().Build();
  ControllerAmbulo* d = Walker({0, 0, 0}, 3);
  engine.Frame(kFrame60);
  EXPECT_FLOAT_EQ(d->base_offset, kRest);
  EXPECT_EQ(d->base_height, 0);
  EXPECT_EQ(d->GetCurrentState(), "");
  EXPECT_EQ(d->transform_cached.get(), &d->gameObject());
  d->SetDestination({10, 0, 0});
  for (int i = 0; i < 60; ++i) engine.Frame(kFrame60);
  EXPECT_EQ(d->agent->baseOffset, kRest);
  EXPECT_GT(d->transform().position().x, 1);  // the destination reached the agent
  EXPECT_EQ(d->speed.y, 0);
  EXPECT_GT(d->speed.x, 0);
  EXPECT_LT(d->jump_cooldown, -0.9f);  // lowered every frame, no floor
}

TEST_F(LocomotionTest, AJumpPeaksNearPointEightAndLandsExactlyOnTheRestingOffset) {
  PhysicsWorld::Get().set_gravity({0, -9.81f, 0});
  ControllerAmbulo* d = Walker({0, 0, 0});
  engine.Frame(kFrame60);
  d->StartCoroutine(d->JumpOverFence(d->jump_power));
  EXPECT_EQ(d->jump_cooldown, 1);
  float peak = 0;
  int peakFrame = 0, frames = 1;  // the routine's first pass ran as it started
  float highestOffset = 0, lowestOffset = kRest;
  while (d->base_height > 0 && frames < 200) {
    if (d->base_height > peak) {
      peak = d->base_height;
      peakFrame = frames;
    }
    engine.Frame(kFrame60);
    highestOffset = std::max(highestOffset, d->agent->baseOffset);
    lowestOffset = std::min(lowestOffset, d->agent->baseOffset);
    ++frames;
  }
  for (int i = 0; i < 3; ++i) {
    engine.Frame(kFrame60);
    lowestOffset = std::min(lowestOffset, d->agent->baseOffset);
  }
  EXPECT_EQ(lowestOffset, kRest);  // the body never sinks below its rest on landing
  EXPECT_NEAR(peak, 0.8f, 0.03f);
  EXPECT_GE(peakFrame, 10);
  EXPECT_LE(peakFrame, 12);
  EXPECT_GE(frames, 26);
  EXPECT_LE(frames, 30);
  EXPECT_NEAR(highestOffset, kRest + peak, 0.05f);  // the lift reached the agent
  EXPECT_EQ(d->base_height, 0);
  EXPECT_EQ(d->agent->baseOffset, kRest);
}

TEST_F(LocomotionTest, APausedJumpHangsInTheAir) {
  ControllerAmbulo* d = Walker({0, 0, 0});
  engine.Frame(kFrame60);
  d->StartCoroutine(d->JumpOverFence(20));
  for (int i = 0; i < 5; ++i) engine.Frame(kFrame60);
  const float h = d->base_height;
  Time::SetTimeScale(0);
  for (int i = 0; i < 100; ++i) engine.Frame(kFrame60);
  EXPECT_EQ(d->base_height, h);
  Time::SetTimeScale(1);
  for (int i = 0; i < 60; ++i) engine.Frame(kFrame60);
  EXPECT_EQ(d->base_height, 0);
}

struct LinkCase {
  const char* name;
  OffMeshLinkMoveMethod method;
  float minLift;  ///< the highest the body must rise above its resting height while crossing
  float maxLift;
};

class LinkMoverTest : public LocomotionTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkMoverTest, TheAgentCrossesTheFenceOverTheLinkByItsMethod) {
  nav_scenes::FencedField();
  nav_scenes::Link({-2, 0, 0}, {2, 0, 0});
  ASSERT_TRUE(NavigationSystem::Get().Build());
  ControllerAmbulo* d = Walker({-8, 0, 0}, 4);
  auto* mover = d->gameObject().AddComponent<AgentLinkMover>();
  mover->method = GetParam().method;
  engine.Frame(kFrame60);
  EXPECT_EQ(d->agent_link_mover.get(), mover);
  EXPECT_FALSE(d->agent->autoTraverseOffMeshLink);
  d->SetDestination({8, 0, 0});
  float lift = 0;
  for (int i = 0; i < 600 && d->transform().position().x < 7; ++i) {
    engine.Frame(kFrame60);
    lift = std::max(lift, d->transform().position().y - kRest);
  }
  EXPECT_GT(d->transform().position().x, 7);  // the fence leaves no way round
  EXPECT_FALSE(d->agent->isOnOffMeshLink());
  EXPECT_GE(lift, GetParam().minLift);
  EXPECT_LE(lift, GetParam().maxLift);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, LinkMoverTest,
    ::testing::Values(LinkCase{"teleport", OffMeshLinkMoveMethod::Teleport, 0, 0.1f},
                      LinkCase{"normal_speed", OffMeshLinkMoveMethod::NormalSpeed, 0, 0.1f},
                      LinkCase{"parabola", OffMeshLinkMoveMethod::Parabola, 1.8f, 2.05f}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ht::campaign

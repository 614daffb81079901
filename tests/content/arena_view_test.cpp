// What the arena's camera shows: the player's crowd in view at every size and screen shape,
// and the leaders' labels one size on the screen without covering one another.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "arena/meta_data_team.hpp"
#include "content/arena_creature.hpp"
#include "content/arena_scene.hpp"
#include "content/camera_follow.hpp"
#include "content/leader_labels.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/joystick.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

using arena_content::CameraFollow;
using arena_content::LeaderLabels;

struct ArenaView : ::testing::TestWithParam<Vector2> {
  Engine engine;
  GameManager* gm = nullptr;
  Camera* camera = nullptr;

  void SetUp() override {
    Screen::SetSize(static_cast<int>(GetParam().x), static_cast<int>(GetParam().y));
    RegisterArenaScene(engine);
    engine.LoadScene("arena");
    engine.RunFrames(5, 1.0f / 60);
    gm = GameManager::instance.get();
    ASSERT_TRUE(gm);
    ASSERT_TRUE(UISystem::Get().Click("ButtonPlay"));
    engine.RunFrames(3, 1.0f / 60);
    camera = Camera::main();
    ASSERT_TRUE(camera);
  }
  void TearDown() override { Screen::SetSize(Screen::kDefaultWidth, Screen::kDefaultHeight); }

  AgentController& Leader(size_t team) { return *gm->TeamSettings[team].TargetSpawn; }

  /// Grows the player's crowd to about `size` with new creatures at the leader's feet.
  void GrowCrowdTo(int size) {
    const Vector3 at = Leader(0).transform().position();
    while (gm->CrowdSize(0) < size) {
      AgentController* c = arena_content::BuildCreature({});
      c->agent->Warp(at);
      ASSERT_TRUE(c->CaptureUnit(0));
    }
  }

  /// Whether `world` projects inside the screen, `margin` pixels from its edges.
  bool OnScreen(Vector3 world, float margin) const {
    const Vector3 p = camera->WorldToScreenPoint(world);
    return p.z > 0 && p.x >= margin && p.x <= Screen::width() - margin && p.y >= margin &&
           p.y <= Screen::height() - margin;
  }
};

TEST_P(ArenaView, TheCameraLooksSteeplyDownAndPullsBackAsTheCrowdGrowsKeepingItInView) {
  auto* follow = camera->gameObject().GetComponent<CameraFollow>();
  ASSERT_TRUE(follow);
  float last = 0;
  for (int size : {2, 20, 60, 150}) {
    GrowCrowdTo(size);
    engine.RunFor(6, 1.0 / 60);  // the pull-back glides: let it settle
    const int crowd = gm->CrowdSize(0);
    const Vector3 leader = Leader(0).transform().position();
    const Vector3 eye = camera->transform().position();
    const float distance = Vector3::Distance(eye, leader);
    EXPECT_NEAR(distance, follow->ViewDistance(crowd, camera->aspect()), distance * 0.05f) << crowd;
    EXPECT_GT(distance, last + 1) << "pulled further back for " << crowd;
    last = distance;
    // Steep: at least 60° down, so buildings hide little of the streets.
    EXPECT_LT(camera->transform().forward().y, -std::sin(60 * Mathf::Deg2Rad)) << crowd;
    // The leader and the edge of a crowd of this size, all round it, are on the screen.
    EXPECT_TRUE(OnScreen(leader, 0.1f * Screen::height())) << crowd;
    const float r = CameraFollow::CrowdRadius(crowd);
    for (int k = 0; k < 8; ++k) {
      const float a = static_cast<float>(k) * Mathf::PI / 4;
      EXPECT_TRUE(OnScreen(leader + Vector3{std::cos(a) * r, 0, std::sin(a) * r}, 0)) << crowd;
    }
    // The stick still pushes up the screen, away from the camera.
    const Vector3 up = Joystick::WorldDirection({0, 1});
    const Vector3 f = camera->transform().forward();
    EXPECT_GT(Vector3::Dot(up, Vector3{f.x, 0, f.z}.normalized()), 0.98f) << crowd;
  }
}

TEST_P(ArenaView, LeadersLabelsKeepTheirSizeOnScreenAndDoNotCoverOneAnother) {
  auto* labels = camera->gameObject().GetComponent<LeaderLabels>();
  ASSERT_TRUE(labels);
  const float shortSide = static_cast<float>(std::min(Screen::width(), Screen::height()));
  // Three computer leaders stand on the player's spot: their labels would stack.
  const Vector3 at = Leader(0).transform().position();
  for (size_t team : {1, 2, 3}) Leader(team).agent->Warp(at + Vector3{0.3f, 0, 0.2f} * team);
  for (int size : {2, 120}) {
    GrowCrowdTo(size);
    engine.RunFor(5, 1.0 / 60);
    for (size_t team : {1, 2, 3}) Leader(team).agent->Warp(Leader(0).transform().position());
    engine.RunFrames(1, 1.0f / 60);
    const auto& placed = labels->placed();
    int near = 0;
    for (const auto& a : placed) {
      const float plate = (a.y1 - a.y0) * 1.25f / 1.475f;  // the pointer below the plate
      EXPECT_NEAR(plate, labels->plateShare * shortSide, 1.0f) << "one size on the screen";
      if (a.player) {
        EXPECT_EQ(&a, &placed.front()) << "the player's is placed first";
        EXPECT_NEAR(a.y0, a.head.y + labels->gap, 0.5f) << "it sits right over the head";
      }
      if (std::fabs(a.head.x - placed.front().head.x) < 20) ++near;
      for (const auto& b : placed) {
        if (&a == &b) continue;
        EXPECT_TRUE(a.x1 <= b.x0 || a.x0 >= b.x1 || a.y1 <= b.y0 + 0.01f || a.y0 >= b.y1 - 0.01f)
            << "two labels overlap";
      }
    }
    EXPECT_GE(near, 4) << "the leaders stand together";
    // The drawn board has the size the layout gave it.
    const auto& player = placed.front();
    EXPECT_FLOAT_EQ(player.board->transform().lossyScale().y, player.scale);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ArenaView,
                         ::testing::Values(Vector2{1280, 720}, Vector2{720, 1280},
                                           Vector2{1600, 600}),
                         [](const ::testing::TestParamInfo<Vector2>& screen) {
                           return std::to_string(static_cast<int>(screen.param.x)) + "x" +
                                  std::to_string(static_cast<int>(screen.param.y));
                         });

}  // namespace
}  // namespace ht

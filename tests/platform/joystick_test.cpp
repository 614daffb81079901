// The joystick: drags, keys, a pad stick or a bot's direction move the bound object over the
// walkable surface.

#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/joystick.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/ui_test_scene.hpp"

namespace ht {
namespace {

class JoystickTest : public ::testing::Test {
 protected:
  JoystickTest() {
    nav_scenes::Courtyard();  // 40 x 40 ground, a 10 x 10 building in the middle
    NavigationSystem::Get().Build();
    leader = GameObject::Create("leader");
    leader->transform().SetPosition({-15, 0, -15});
    stick = GameObject::Create("JoyStick")->AddComponent<Joystick>();
    stick->target = &leader->transform();
    stick->MoveSpeed = 5;
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>()->Stretch();
    // A control at the lower left: a drag that starts on it is a press, not a drag.
    ui_test::MakeButton("Play", &canvas->transform(), {0, 0}, {100, 100}, {120, 80});
  }

  ui_test::ScreenSizeGuard screen;
  Engine engine;
  GameObject* leader;
  Joystick* stick;
};

TEST_F(JoystickTest, BotDirectionMovesAtMoveSpeedAndFacesTheWay) {
  stick->SetDirection({0, 1});  // forward: +z with no camera
  engine.RunFor(1.0);
  const Vector3 p = leader->transform().position();
  EXPECT_NEAR(p.z, -10, 0.15f);
  EXPECT_NEAR(p.x, -15, 1e-3f);
  EXPECT_LT((leader->transform().forward() - Vector3::forward()).magnitude(), 1e-3f);
  stick->ClearDirection();
  engine.RunFor(0.5);
  EXPECT_NEAR(leader->transform().position().z, p.z, 1e-3f);
}

TEST_F(JoystickTest, KeysAndPadStickSteer) {
  engine.input().ReportKey(Key::D, true);
  engine.RunFor(1.0);
  EXPECT_NEAR(leader->transform().position().x, -10, 0.15f);
  engine.input().ReportKey(Key::D, false);
  engine.input().ReportStick({0, -0.5f});  // half back
  engine.RunFor(1.0);
  EXPECT_NEAR(leader->transform().position().z, -17.5f, 0.15f);
}

TEST_F(JoystickTest, DragMovesButADragStartedOnAControlDoesNot) {
  InputState& in = engine.input();
  // On the button (its centre is 100 px right of and 100 px above the lower-left corner).
  in.ReportPointer({100, 720 - 100}, true);
  engine.Frame(0.02);
  in.ReportPointer({100, 720 - 400}, true);
  engine.RunFor(0.5);
  EXPECT_FALSE(stick->dragging());
  EXPECT_EQ(leader->transform().position(), Vector3(-15, 0, -15));
  in.ReportPointer({100, 720 - 400}, false);
  engine.Frame(0.02);

  // In the open: a drag to the right, longer than the full-deflection radius. The resting ring
  // gives way to the one the drag draws.
  Image* ring = stick->gameObject().AddComponent<Image>();
  stick->restHint = ring;
  in.ReportPointer({640, 360}, true);
  engine.Frame(0.02);
  in.ReportPointer({940, 360}, true);
  engine.RunFor(1.0);
  EXPECT_TRUE(stick->dragging());
  EXPECT_FALSE(ring->enabled());
  EXPECT_NEAR(stick->direction().x, 1, 1e-4f);
  EXPECT_NEAR(leader->transform().position().x, -10, 0.2f);
  in.ReportPointer({940, 360}, false);
  engine.Frame(0.02);
  EXPECT_FALSE(stick->dragging());
  EXPECT_TRUE(ring->enabled());
}

TEST_F(JoystickTest, LeaderSlidesAlongABuildingInsteadOfEnteringIt) {
  leader->transform().SetPosition({-10, 0, -2});  // west of the building, heading east
  stick->SetDirection({1, 0.1f});
  engine.RunFor(1.5);
  const Vector3 p = leader->transform().position();
  EXPECT_LT(p.x, -5.0f);      // never inside the building's west wall (x = -5)
  EXPECT_GT(p.x, -6.0f);      // but pressed against it
  EXPECT_GT(p.z, -2 + 0.3f);  // sliding along it
}

}  // namespace
}  // namespace ht

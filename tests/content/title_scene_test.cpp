// The title screen shows the arena's town with a zombie in view beside its controls, in wide,
// landscape and portrait windows.

#include "content/title_scene.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/looks.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/rect_transform.hpp"

namespace ht {
namespace {

class TitleBackdropTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TitleBackdropTest, TheTownAndAZombieAreInViewAndTheZombieIsClearOfTheControls) {
  Engine engine;
  RegisterTitleScene(engine);
  engine.LoadScene("title");
  const auto [w, h] = GetParam();
  Screen::SetSize(w, h);
  const Camera* camera = Camera::main();
  ASSERT_NE(camera, nullptr);
  GameObject* zombie = GameObject::Find("TitleZombie");
  ASSERT_NE(zombie, nullptr);
  ASSERT_NE(zombie->GetComponent<Figure>(), nullptr);
  EXPECT_GT(engine.world().ComponentsOfType<BuildingLook>().size(), 50u);

  // Through a whole look left and right, the zombie stays on screen and off the buttons.
  for (int step = 0; step < 30; ++step) {
    engine.RunFor(1, 1.0 / 30);
    SCOPED_TRACE(step);
    for (const float up : {0.2f, 1.0f, 1.7f}) {  // feet, middle, head, world units
      const Vector3 p =
          camera->WorldToScreenPoint(zombie->transform().position() + Vector3{0, up, 0});
      ASSERT_GT(p.z, 0) << "in front of the camera";
      EXPECT_TRUE(p.x > 0 && p.x < static_cast<float>(w) && p.y > 0 && p.y < static_cast<float>(h))
          << "at " << p.x << ", " << p.y;
      const Vector2 onScreen{p.x, static_cast<float>(h) - p.y};  // rects are y-down
      for (const char* button : {"ButtonArena", "ButtonCampaign", "ButtonQuit"}) {
        const Rect r = GameObject::Find(button)->GetComponent<RectTransform>()->GetScreenRect();
        EXPECT_FALSE(r.Contains(onScreen)) << "behind " << button;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, TitleBackdropTest,
                         ::testing::Values(std::make_pair(1280, 720), std::make_pair(720, 1280),
                                           std::make_pair(1600, 600)),
                         [](const auto& size) {
                           return std::to_string(size.param.first) + "x" +
                                  std::to_string(size.param.second);
                         });

}  // namespace
}  // namespace ht

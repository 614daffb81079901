// The campaign's screens, menu and level, in landscape, wide and portrait windows: every live
// control lies on the screen and on no other live control.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "campaign/game_manage.hpp"
#include "campaign/progress.hpp"
#include "content/campaign_level.hpp"
#include "content/campaign_menu.hpp"
#include "content/scenes.hpp"
#include "menu/main_manage.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/selectable.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

// Plays the campaign through its own buttons at one window size per test instance and checks the
// layout on each screen it reaches. The fixture loads the menu and sizes the window; the test then
// clicks from menu to level, pause, win and lose, each step starting from the state the last one
// left. At each stop the live controls are gathered as name and screen rectangle, then tested
// against the window and against each other.
struct Control {
  std::string name;
  Rect rect;
};

class CampaignLayoutTest : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    Log::SetStderrEnabled(false);
    campaign_content::LevelSceneDef def;
    def.flatGround = 120;
    RegisterScenes(engine);
    // The scene is built when play is clicked, long after SetUp has returned, so def is captured
    // by copy.
    engine.RegisterScene(
        "game", [def] { campaign_content::BuildLevel(def); }, "campaign");
    engine.LoadScene(campaign_content::kMenuScene);
    // The size changes after the menu is loaded, so the frames that follow let the layout settle
    // before anything is measured.
    Screen::SetSize(GetParam().first, GetParam().second);
    Frames(3);
  }
  void TearDown() override { Log::SetStderrEnabled(true); }
  void Frames(int n) { engine.RunFrames(n, 1.0 / 60); }
  bool Click(const char* name) { return UISystem::Get().Click(name); }

  /// Every live control, with its rectangle on the screen.
  std::vector<Control> LiveControls() {
    std::vector<Control> out;
    for (GameObject* o : engine.world().objects()) {
      const Selectable* s = o->GetComponent<Selectable>();
      // Hidden or non-interactable controls may lie under others, so they are left out.
      if (!s || !s->isActiveAndEnabled() || !s->interactable) continue;
      if (const auto* rt = o->GetComponent<RectTransform>())
        out.push_back({o->name(), rt->GetScreenRect()});
    }
    return out;
  }

  // The minimum count keeps an empty or half-built screen from passing with nothing to compare.
  void ExpectApartAndOnScreen(const std::string& screen, size_t atLeast) {
    SCOPED_TRACE(screen);
    const float w = static_cast<float>(GetParam().first), h = static_cast<float>(GetParam().second);
    const std::vector<Control> controls = LiveControls();
    EXPECT_GE(controls.size(), atLeast);
    for (size_t i = 0; i < controls.size(); ++i) {
      const Rect& r = controls[i].rect;
      // Touching the window's edge is allowed: at 1280 wide, xMax may be exactly 1280.
      EXPECT_TRUE(r.xMin() >= 0 && r.yMin() >= 0 && r.xMax() <= w && r.yMax() <= h)
          << controls[i].name << " leaves the screen";
      // Starting at i + 1 tests each pair once, so 7 controls make 21 comparisons.
      for (size_t j = i + 1; j < controls.size(); ++j)
        EXPECT_FALSE(r.Overlaps(controls[j].rect))
            << controls[i].name << " lies over " << controls[j].name;
    }
  }

  Engine engine;
};

TEST_P(CampaignLayoutTest, NoLiveControlLiesOverAnotherOnAnyScreen) {
  // The menu: title, paging, three upgrades, play.
  ExpectApartAndOnScreen("menu", 7);
  {
    // The model on the stand in view, beside the upgrade panel rather than under it.
    const Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    const Vector3 stand = GameObject::Find("createPoint")->transform().position();
    const Vector3 p = cam->WorldToScreenPoint(stand + Vector3(0, 1.2f, 0));
    const float w = static_cast<float>(GetParam().first), h = static_cast<float>(GetParam().second);
    // A positive depth means the point is in front of the camera; without it the x and y checks
    // would prove little.
    EXPECT_GT(p.z, 0);
    EXPECT_TRUE(p.x > 0 && p.x < w && p.y > 0 && p.y < h) << p.x << "," << p.y;
    const Rect panel =
        GameObject::Find("propertyUI")->GetComponent<RectTransform>()->GetScreenRect();
    EXPECT_LT(p.x, panel.xMin());
  }
  ASSERT_TRUE(Click("ButtonUpgradeSpeed"));  // no coins on a fresh store
  ExpectApartAndOnScreen("menu, short of coins", 8);
  ASSERT_TRUE(Click("ButtonNoMoneyOk"));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Click("ButtonKindPrevious"));  // a locked kind
  auto* m = GameObject::Find("mainManage")->GetComponent<menu::mainManage>();
  // Confirms that the four steps back did end on a locked kind before its layout is judged.
  ASSERT_TRUE(m->Locked());
  ExpectApartAndOnScreen("menu, a locked kind", 4);

  ASSERT_TRUE(Click("ButtonMenuPlay"));
  Frames(3);
  ExpectApartAndOnScreen("level, selection", 4);
  ASSERT_TRUE(Click("ButtonPlay"));
  Frames(3);
  // Fetched only now, since the controller belongs to the level and not to the menu.
  campaign::gameManage* gm = campaign::gameManage::instance.get();
  ASSERT_TRUE(gm && gm->StartRound);
  ExpectApartAndOnScreen("level", 3);
  ASSERT_TRUE(Click("ButtonPause"));
  ExpectApartAndOnScreen("paused", 5);
  ASSERT_TRUE(Click("ButtonResume"));

  gm->CurrentTime = 1;
  // One second is left on the clock and the panel follows about 2 s after time runs out, so 3.5 s
  // leaves half a second to spare.
  engine.RunFor(3.5, 1.0 / 60);
  ASSERT_TRUE(gm->gameWinUI->activeSelf());
  ExpectApartAndOnScreen("win panel", 2);
  ASSERT_TRUE(Click("ButtonNext"));
  Frames(3);
  ASSERT_TRUE(Click("ButtonPlay"));
  Frames(3);
  // The controller outlives the step to the next level, so gm is still valid here.
  gm->gameLose();
  engine.RunFor(2.5, 1.0 / 60);
  ASSERT_TRUE(gm->gameLoseUI->activeSelf());
  ExpectApartAndOnScreen("lose panel", 2);
}

INSTANTIATE_TEST_SUITE_P(Windows, CampaignLayoutTest,
                         ::testing::Values(std::make_pair(1280, 720), std::make_pair(1920, 1080),
                                           std::make_pair(720, 1280)),
                         [](const auto& p) {
                           // Gives names such as 1280x720; the x keeps to the letters and digits
                           // that GoogleTest accepts in test names.
                           return std::to_string(p.param.first) + "x" +
                                  std::to_string(p.param.second);
                         });

}  // namespace
}  // namespace ht

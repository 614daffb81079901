// The arena's screens in landscape, wide and portrait windows: every live control lies on the
// screen and on no other live control, so a press always reaches the one the player sees.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arena/game_manager.hpp"
#include "content/scenes.hpp"
#include "platform/ad_clients.hpp"
#include "platform/ad_settings.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/selectable.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

struct Control {
  std::string name;
  Rect rect;
};

std::vector<Control> LiveControls(Engine& engine) {
  std::vector<Control> out;
  for (GameObject* o : engine.world().objects()) {
    const Selectable* s = o->GetComponent<Selectable>();
    if (!s || !s->isActiveAndEnabled() || !s->interactable) continue;
    const auto* rt = o->GetComponent<RectTransform>();
    if (rt) out.push_back({o->name(), rt->GetScreenRect()});
  }
  return out;
}

/// The notices laid over the screens: they take no press, but must not hide a control either.
std::vector<Control> ShownNotices() {
  std::vector<Control> out;
  for (const char* name : {"Countdown", "FirstRoundHint", "FirstPlace", "LoseTakenBy", "LosePlace",
                           "MoneyCoin", "PayoutCoin"})
    if (GameObject* o = GameObject::Find(name))
      out.push_back({name, o->GetComponent<RectTransform>()->GetScreenRect()});
  return out;
}

class ArenaLayoutTest : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    Log::SetStderrEnabled(false);
    AdSettingsService::Get().loadDelaySeconds = 0;  // the banner is up when each screen is checked
    RegisterScenes(engine);
    engine.LoadScene("arena");
    Screen::SetSize(GetParam().first, GetParam().second);
    engine.RunFrames(3, 1.0 / 60);
    gm = GameManager::instance.get();
    ASSERT_NE(gm, nullptr);
  }
  void TearDown() override { Log::SetStderrEnabled(true); }

  void ExpectApartAndOnScreen(const std::string& screen) {
    SCOPED_TRACE(screen);
    // The banner is on the screen with the controls, clickable, and lies over none of them.
    AdNetworkClient::Get().worker().Flush();
    engine.dispatch().Drain();
    GameObject* banner = GameObject::Find("AdBannerButton");
    ASSERT_NE(banner, nullptr);
    const Rect b = banner->GetComponent<RectTransform>()->GetScreenRect();
    const float w = static_cast<float>(GetParam().first), h = static_cast<float>(GetParam().second);
    EXPECT_FLOAT_EQ(b.width, w);
    EXPECT_FLOAT_EQ(b.height, SmartBannerHeight(h));
    EXPECT_FLOAT_EQ(b.yMax(), h);
    const std::vector<Control> controls = LiveControls(engine);
    EXPECT_FALSE(controls.empty());
    for (size_t i = 0; i < controls.size(); ++i) {
      const Rect& r = controls[i].rect;
      EXPECT_TRUE(r.xMin() >= 0 && r.yMin() >= 0 && r.xMax() <= w && r.yMax() <= h)
          << controls[i].name << " leaves the screen";
      for (size_t j = i + 1; j < controls.size(); ++j)
        EXPECT_FALSE(r.Overlaps(controls[j].rect))
            << controls[i].name << " lies over " << controls[j].name;
    }
    for (const Control& notice : ShownNotices()) {
      const Rect& r = notice.rect;
      EXPECT_TRUE(r.xMin() >= 0 && r.yMin() >= 0 && r.xMax() <= w && r.yMax() <= h)
          << notice.name << " leaves the screen";
      for (const Control& c : controls)
        EXPECT_FALSE(r.Overlaps(c.rect)) << notice.name << " lies over " << c.name;
    }
  }
  /// Fails unless `name` is shown now, so the walk above took it in.
  void ExpectShown(const char* name) {
    EXPECT_NE(GameObject::Find(name), nullptr) << name << " is not shown";
  }

  Engine engine;
  GameManager* gm = nullptr;
};

TEST_P(ArenaLayoutTest, NoLiveControlLiesOverAnotherOnAnyScreen) {
  UISystem& ui = UISystem::Get();
  ExpectShown("MoneyCoin");
  ExpectApartAndOnScreen("menu");

  // A locked skin in the selector, then unlocked by its video: the play control comes back
  // and the unlock control goes.
  for (int i = 0; i < 8 && !GameObject::Find("ButtonSkinAds"); ++i) ui.Click("ButtonSkinNext");
  ExpectApartAndOnScreen("menu, a locked skin");
  if (GameObject::Find("ButtonSkinAds")) {
    ASSERT_TRUE(ui.Click("ButtonSkinAds"));
    engine.RunFrames(3, 1.0 / 60);
    ExpectApartAndOnScreen("menu, after an unlock");
  }

  gm->AdditionalZome = 40;  // a crowd that finishes first, so the table shows its banner
  ASSERT_TRUE(ui.Click("ButtonPlay"));
  engine.RunFrames(3, 1.0 / 60);
  ASSERT_TRUE(gm->StartRound);
  ExpectShown("Countdown");
  ExpectShown("FirstRoundHint");
  ExpectApartAndOnScreen("round");
  ASSERT_TRUE(ui.Click("ButtonPause"));
  engine.RunFrames(1, 1.0 / 60);  // the screen as the next frame draws it
  ExpectApartAndOnScreen("paused");
  ASSERT_TRUE(ui.Click("ButtonResume"));

  gm->CurrentTimeRound = 2;
  engine.RunFor(3, 1.0 / 60);
  ASSERT_FALSE(gm->StartRound);
  ExpectShown("FirstPlace");
  ExpectShown("PayoutCoin");
  ExpectApartAndOnScreen("winner table");
  ASSERT_TRUE(ui.Click("ButtonCollect"));
  engine.RunFrames(3, 1.0 / 60);

  ASSERT_TRUE(ui.Click("ButtonPlay"));
  engine.RunFrames(3, 1.0 / 60);
  GameManager::FinishRoundEvent.Invoke(false);  // as when the player's team is wiped out
  engine.RunFrames(3, 1.0 / 60);
  ExpectShown("LosePlace");
  ExpectApartAndOnScreen("lose screen");
}

INSTANTIATE_TEST_SUITE_P(Windows, ArenaLayoutTest,
                         ::testing::Values(std::make_pair(1280, 720), std::make_pair(1920, 1080),
                                           std::make_pair(720, 1280), std::make_pair(1600, 600)),
                         [](const auto& size) {
                           return std::to_string(size.param.first) + "x" +
                                  std::to_string(size.param.second);
                         });

}  // namespace
}  // namespace ht

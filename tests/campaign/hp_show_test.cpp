// Health bars: drawn over the unit for 3 s after a hit or a heal, sized by the screen width and
// the unit's full health, the fill shrinking towards the left as health falls.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "campaign/hp_show.hpp"
#include "campaign_fixture.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht::campaign {
namespace {

class HPshowTest : public test::CampaignTest {
 protected:
  HPshowTest() {
    // 10 units in front of the camera, the bar's anchor (2 units up) at the screen's centre.
    camera->transform().SetPosition({0, 2, -10});
  }

  HPshow* Unit(float hp = 100, bool player = false) {
    HPshow* bar = GameObject::Create("zombie")->AddComponent<HPshow>();
    bar->HP = hp;
    bar->isPlayer = player;
    bar->blood_red = "blood_red";
    bar->blood_green = "blood_green";
    bar->blood_black = "blood_black";
    Run(0.2);  // full health is known 0.1 s after the first frame
    return bar;
  }

  /// This frame's bar: background then fill; empty when nothing was drawn.
  std::vector<GuiTextureDraw> Drawn() {
    Frame();
    return UISystem::Get().guiDraws();
  }
};

TEST_F(HPshowTest, IsHiddenUntilHitAndFullHealthIsHealthATenthOfASecondAfterTheFirstFrame) {
  HPshow* bar = Unit(130);
  EXPECT_FLOAT_EQ(bar->HPAll, 130);
  EXPECT_FALSE(bar->bloodPlayDO);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(HPshowTest, TheBarGrowsWithTheScreenWidthAndSitsCentredOnTheAnchor) {
  struct Case {
    int w, h;
    float hp;
    Rect back;
  };
  const Case cases[] = {
      {1280, 720, 100, {615, 355, 50, 5}},
      {1920, 1080, 100, {922.5f, 532.5f, 75, 7.5f}},
      {1280, 720, 200, {590, 350, 100, 10}},
  };
  for (const Case& c : cases) {
    Screen::SetSize(c.w, c.h);
    HPshow* bar = Unit(c.hp);
    bar->recover();
    const auto d = Drawn();
    ASSERT_EQ(d.size(), 2u) << c.w;
    EXPECT_EQ(d[0].texture, "blood_black");
    EXPECT_EQ(d[1].texture, "blood_green");
    for (const GuiTextureDraw& g : d) {
      EXPECT_NEAR(g.rect.x, c.back.x, 1e-3f) << c.w;
      EXPECT_NEAR(g.rect.y, c.back.y, 1e-3f) << c.w;
      EXPECT_NEAR(g.rect.width, c.back.width, 1e-4f) << c.w;
      EXPECT_NEAR(g.rect.height, c.back.height, 1e-4f) << c.w;
    }
    Destroy(&bar->gameObject());
    Run(4);
  }
}

TEST_F(HPshowTest, AtHalfHealthTheFillCoversTheLeftHalfInThePlayersColour) {
  HPshow* bar = Unit(100, true);
  bar->hit(50);
  EXPECT_FLOAT_EQ(bar->HP, 50);
  const auto d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[1].texture, "blood_red");
  EXPECT_FLOAT_EQ(d[1].rect.x, d[0].rect.x);
  EXPECT_FLOAT_EQ(d[1].rect.width, d[0].rect.width / 2);
}

TEST_F(HPshowTest, AFatalHitHidesTheBarAtOnceAndARecoverThenShowsItEmpty) {
  for (float damage : {100.0f, 140.0f}) {
    HPshow* bar = Unit();
    bar->hit(30);
    EXPECT_EQ(Drawn().size(), 2u);
    bar->hit(damage - 30);
    EXPECT_FLOAT_EQ(bar->HP, 0);
    EXPECT_FALSE(bar->bloodPlayDO);
    EXPECT_TRUE(Drawn().empty());
    bar->recover();
    EXPECT_FLOAT_EQ(bar->HP, 0);
    const auto d = Drawn();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_FLOAT_EQ(d[1].rect.width, 0);
    Destroy(&bar->gameObject());
    Run(4);
  }
}

TEST_F(HPshowTest, RecoverShowsTheBarWithoutChangingHealth) {
  HPshow* bar = Unit();
  bar->hit(25);
  Run(3.1);
  ASSERT_TRUE(Drawn().empty());
  bar->recover();
  EXPECT_FLOAT_EQ(bar->HP, 75);
  const auto d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_FLOAT_EQ(d[1].rect.width, d[0].rect.width * 0.75f);
}

TEST_F(HPshowTest, ASecondHitDoesNotExtendTheDisplay) {
  HPshow* bar = Unit();
  const float first = Now();
  bar->hit(10);
  Run(2);
  bar->hit(10);
  Run(0.9);
  EXPECT_FALSE(Drawn().empty());
  while (bar->bloodPlayDO) Frame();
  EXPECT_GE(Now() - first, 3 - 1e-4);
  EXPECT_LE(Now() - first, 3 + test::kStep + 1e-4);
}

TEST_F(HPshowTest, AHitBeforeFullHealthIsKnownDrawsNoBrokenBar) {
  HPshow* bar = GameObject::Create("zombie")->AddComponent<HPshow>();
  Frame();
  bar->hit(10);
  const auto d = Drawn();
  ASSERT_EQ(d.size(), 2u);
  for (const GuiTextureDraw& g : d) {
    EXPECT_TRUE(std::isfinite(g.rect.width));
    EXPECT_EQ(g.rect.width, 0);
  }
  Run(0.2);
  EXPECT_FLOAT_EQ(bar->HPAll, 90);  // full health as it was 0.1 s after the first frame
}

TEST_F(HPshowTest, AUnitBehindTheCameraOrWithoutACameraGetsNoBar) {
  HPshow* bar = Unit();
  bar->recover();
  camera->transform().SetPosition({0, 2, 10});  // the unit is now behind it
  EXPECT_TRUE(Drawn().empty());
  camera->transform().SetPosition({0, 2, -10});
  EXPECT_EQ(Drawn().size(), 2u);
  Destroy(&camera->gameObject());
  Frame();  // the camera goes at this frame's end
  EXPECT_TRUE(Drawn().empty());
}

}  // namespace
}  // namespace ht::campaign

// The skill overlays: full when a skill is used, empty and the skill free again after its
// cool-down of game time; a pause holds them.

#include <gtest/gtest.h>

#include <string>

#include "campaign/btn_lock.hpp"
#include "campaign_fixture.hpp"
#include "platform/ui/ui.hpp"

namespace ht::campaign {
namespace {

class BtnLockTest : public test::CampaignTest {
 protected:
  BtnLockTest() {
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    recover = SkillButton(canvas, "btnRecover", {-200, 0});
    addZombie = SkillButton(canvas, "btnAddZombie", {200, 0});
    Frame();
  }

  /// A skill button with its overlay as a child, over it. Its press does what the controller's
  /// skill operation does: nothing while the skill is locked, else lock it and start the overlay.
  btnLock* SkillButton(GameObject* canvas, const std::string& skill, Vector2 at) {
    GameObject* b = GameObject::Create(skill, &canvas->transform());
    auto* rect = b->AddComponent<RectTransform>();
    rect->sizeDelta = {120, 120};
    rect->anchoredPosition = at;
    b->AddComponent<Image>();
    GameObject* o = GameObject::Create(skill + "Lock", &b->transform());
    o->AddComponent<RectTransform>()->sizeDelta = {120, 120};
    auto* overlay = o->AddComponent<btnLock>();
    overlay->lockShow = o->AddComponent<Image>();
    b->AddComponent<Button>()->onClick.AddListener([this, overlay, skill] {
      bool& free = skill == "btnRecover" ? gm->btnRecoverDO : gm->btnAddZombieDO;
      if (!free) return;
      free = false;
      overlay->begin();
      overlay->btnName = skill;
      overlay->CD = cd;
    });
    return overlay;
  }

  float fill(const btnLock* b) const { return b->lockShow->fillAmount(); }

  /// Frames until the heal skill is free again (at most `limit` seconds); the time it was freed.
  float RunUntilRecoverFree(double limit) {
    const float end = Now() + static_cast<float>(limit);
    while (!gm->btnRecoverDO && Now() < end) Frame();
    return Now();
  }

  float cd = 10;
  btnLock* recover = nullptr;
  btnLock* addZombie = nullptr;
};

TEST_F(BtnLockTest, OnTheFirstFrameTheOverlaysAreHiddenAndBothSkillsReady) {
  EXPECT_EQ(recover->gm.get(), gm);
  EXPECT_EQ(fill(recover), 0);
  EXPECT_EQ(fill(addZombie), 0);
  EXPECT_FALSE(recover->coolingDown);
  EXPECT_TRUE(gm->btnRecoverDO);
  EXPECT_TRUE(gm->btnAddZombieDO);
}

TEST_F(BtnLockTest, ATenSecondCoolDownShrinksLinearlyAndFreesTheSkillAfterTenSecondsNotEarlier) {
  const float used = Now();
  ASSERT_TRUE(UISystem::Get().Click("btnRecover"));
  EXPECT_FALSE(gm->btnRecoverDO);
  EXPECT_EQ(fill(recover), 1);
  EXPECT_TRUE(recover->coolingDown);

  Run(2.5);
  EXPECT_NEAR(fill(recover), 0.75f, 1e-4f);
  Run(5);
  EXPECT_NEAR(fill(recover), 0.25f, 1e-4f);
  EXPECT_FALSE(gm->btnRecoverDO);

  const float freed = RunUntilRecoverFree(5);
  ASSERT_TRUE(gm->btnRecoverDO);
  // Freed at the step where the overlay empties: 10 s, or the next step when rounding leaves
  // a sliver of fill at 10 s.
  EXPECT_GE(freed - used, 10 - 1e-4f);
  EXPECT_LE(freed - used, 10 + test::kStep + 1e-4f);
  EXPECT_EQ(fill(recover), 0);
  EXPECT_FALSE(recover->coolingDown);
  EXPECT_TRUE(gm->btnAddZombieDO);  // the other skill was never touched
}

TEST_F(BtnLockTest, AZeroCoolDownEndsOnTheFirstPhysicsStep) {
  cd = 0;
  ASSERT_TRUE(UISystem::Get().Click("btnAddZombie"));
  EXPECT_FALSE(gm->btnAddZombieDO);
  Frame();
  EXPECT_TRUE(gm->btnAddZombieDO);
  EXPECT_EQ(fill(addZombie), 0);
  EXPECT_FALSE(addZombie->coolingDown);
  EXPECT_TRUE(gm->btnRecoverDO);
}

TEST_F(BtnLockTest, PressingDuringTheCoolDownChangesNeitherTheSkillNorTheOverlay) {
  ASSERT_TRUE(UISystem::Get().Click("btnRecover"));  // the overlay over the button lets it through
  Run(4);
  const float before = fill(recover);
  EXPECT_TRUE(UISystem::Get().Click("btnRecover"));
  EXPECT_EQ(fill(recover), before);
  EXPECT_FALSE(gm->btnRecoverDO);
}

TEST_F(BtnLockTest, APauseHoldsTheOverlayAndTheSkill) {
  ASSERT_TRUE(UISystem::Get().Click("btnRecover"));
  Run(3);
  const float before = fill(recover);
  Time::SetTimeScale(0);
  engine.RunFrames(1000, test::kStep);  // 20 s of wall time
  EXPECT_EQ(fill(recover), before);
  EXPECT_FALSE(gm->btnRecoverDO);
  Time::SetTimeScale(1);
  RunUntilRecoverFree(8);
  EXPECT_TRUE(gm->btnRecoverDO);
}

TEST_F(BtnLockTest, AnUnknownSkillNameEndsTheCoolDownWithoutFreeingASkill) {
  gm->btnRecoverDO = false;
  gm->btnAddZombieDO = false;
  recover->begin();
  recover->btnName = "btnHeal";
  recover->CD = 1;
  Run(1.1);
  EXPECT_FALSE(recover->coolingDown);
  EXPECT_EQ(fill(recover), 0);
  EXPECT_FALSE(gm->btnRecoverDO);
  EXPECT_FALSE(gm->btnAddZombieDO);
}

TEST_F(BtnLockTest, AnOverlayWithoutItsImageNeverLocksItsSkillForGood) {
  addZombie->lockShow.reset();
  gm->btnAddZombieDO = false;
  addZombie->begin();
  addZombie->btnName = "btnAddZombie";
  addZombie->CD = 10;
  Frame();
  EXPECT_TRUE(gm->btnAddZombieDO);
}

}  // namespace
}  // namespace ht::campaign

// The rival's floating name (follows its leader, backs off as the leader grows, goes with it)
// and objects that remove themselves after a while.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "campaign/exist_time.hpp"
#include "campaign/name.hpp"
#include "campaign_fixture.hpp"
#include "platform/log.hpp"
#include "platform/ui/world_text.hpp"

namespace ht::campaign {
namespace {

const std::vector<Color> kColors = {Color::red(), Color::green(), Color::blue()};
const char kName[] = "Linda<color=#81C194FF><size=10>'s Zombie</size></color>";

class NameLabelTest : public test::CampaignTest {
 protected:
  NameLabelTest() {
    // The label template as the level's content makes it.
    engine.resources().Register(
        "name", Template<GameObject>("name", [] {
          GameObject* root = GameObject::Create("name");
          root->AddComponent<name>()->colorList = kColors;
          GameObject::Create("nameText", &root->transform())->AddComponent<TextMesh>();
          return root;
        }));
    leader = GameObject::Create("enemyTarget");
    leader->transform().SetPosition({4, 1, 10});
  }

  /// Creates the label as a rival leader does.
  name* Label() {
    name* n = Instantiate(Resources::Load<name>("name"), leader->transform().position());
    n->nameText = kName;
    n->parentObj = leader;
    return n;
  }
  TextMesh* text(const name* n) const {
    return n->transform().Find("nameText")->gameObject().GetComponent<TextMesh>();
  }

  GameObject* leader = nullptr;
};

TEST_F(NameLabelTest, ShowsItsTextInOneOfItsColours) {
  std::vector<int> seen(kColors.size(), 0);
  for (int i = 0; i < 30; ++i) {
    name* n = Label();
    Frame();
    EXPECT_EQ(text(n)->text, kName);
    const auto it = std::find(kColors.begin(), kColors.end(), text(n)->color);
    ASSERT_NE(it, kColors.end());
    ++seen[static_cast<size_t>(it - kColors.begin())];
  }
  for (int s : seen) EXPECT_GT(s, 0);  // every colour can come out
}

TEST_F(NameLabelTest, SitsHalfTheLeadersDepthBehindItAndFollowsItAsItGrowsAndMoves) {
  name* n = Label();
  Frame();
  EXPECT_EQ(n->transform().position(), (Vector3{4, 1, 9.5f}));
  leader->transform().SetLocalScale({3, 3, 3});
  leader->transform().SetPosition({-2, 0.5f, 6});
  Frame();
  EXPECT_EQ(n->transform().position(), (Vector3{-2, 0.5f, 4.5f}));
}

TEST_F(NameLabelTest, VanishesOnThePhysicsStepAfterItsLeaderIsRemoved) {
  Ref<name> n = Label();
  Frame();
  Destroy(leader);
  Frame();  // the leader goes at this frame's end
  ASSERT_TRUE(n);
  Frame();  // the label sees it on this frame's step
  EXPECT_FALSE(n);
}

TEST_F(NameLabelTest, ALabelWithoutColoursSaysSoAndStillShowsItsText) {
  LogCapture log;
  name* n = Label();
  n->colorList.clear();
  const Color before = text(n)->color;
  Frame();
  EXPECT_EQ(text(n)->text, kName);
  EXPECT_EQ(text(n)->color, before);
  EXPECT_EQ(log.Count(LogLevel::Warning, "no colours"), 1);
}

class ExistTimeTest : public test::CampaignTest {};

TEST_F(ExistTimeTest, AnObjectGoesItsTimeAfterItsFirstFrameAndAPauseHoldsIt) {
  struct Case {
    float eTime;
    bool pause;
  };
  for (const Case c : {Case{2, false}, Case{0.5f, false}, Case{2, true}}) {
    GameObject* g = GameObject::Create("FX");
    Ref<GameObject> ref = g;
    existTime* e = g->AddComponent<existTime>();
    if (c.eTime != 2)
      e->eTime = c.eTime;
    else
      EXPECT_EQ(e->eTime, 2);  // the default
    Frame();                   // its first frame
    if (c.pause) {
      Time::SetTimeScale(0);
      engine.RunFrames(500, test::kStep);
      EXPECT_TRUE(ref);
      Time::SetTimeScale(1);
    }
    Run(c.eTime - 0.1);
    EXPECT_TRUE(ref) << c.eTime;
    Run(0.1);
    EXPECT_FALSE(ref) << c.eTime;
  }
}

}  // namespace
}  // namespace ht::campaign

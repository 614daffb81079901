// The campaign bot on open ground: it runs from a larger crowd, goes after a smaller one, and
// asks for the heal when its crowd is hurt, steering only through the joystick.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autoplay/campaign_bot.hpp"
#include "campaign/enemy.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/player.hpp"
#include "campaign/progress.hpp"
#include "campaign/zombie.hpp"
#include "content/campaign_level.hpp"
#include "platform/engine.hpp"
#include "platform/joystick.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

using campaign::gameManage;
constexpr double kStep = 0.02;

class CampaignBotTest : public ::testing::Test {
 protected:
  /// A flat level with one rival whose base crowd is `rivalBase`, played at `level`; the rival
  /// and its crowd are then put `offset` from the player's leader.
  void Start(int rivalBase, int level, Vector3 offset) {
    campaign_content::LevelSceneDef def;
    def.flatGround = 240;
    def.flatRing = 90;
    def.enemyCountLevel = {1};
    def.zombieCountLevel = {rivalBase};
    def.spawner = false;
    engine.RegisterScene(
        "game", [def] { BuildLevel(def); }, "campaign");
    engine.LoadScene("game");
    PlayerPrefs::SetInt(campaign::keys::level, level);
    bot = GameObject::Create("Bot")->AddComponent<CampaignBot>("greedy", 1);
    engine.Frame(kStep);
    ASSERT_TRUE(UISystem::Get().Click("ButtonPlay"));
    engine.RunFor(1.2, kStep);  // crowds made, rivals past their first second
    gm = gameManage::instance.get();
    me = gm->playerScript.get();
    const auto span = engine.world().ComponentsOfType<campaign::enemy>();
    for (size_t i = 0; i < span.size(); ++i)
      if (span[i]) rival = span[i];
    ASSERT_TRUE(me && rival);
    const Vector3 to = me->transform().position() + offset;
    for (const Ref<campaign::zombie>& z : gm->ListZombie)
      if (z && z->target.get() == &rival->gameObject())
        z->transform().SetPosition(to +
                                   (z->transform().position() - rival->transform().position()));
    rival->transform().SetPosition(to);
    rival->speed = 0;  // it stands where it was put
    start = me->transform().position();
  }
  float Along(Vector3 dir) { return Vector3::Dot(me->transform().position() - start, dir); }

  Engine engine;
  CampaignBot* bot = nullptr;
  gameManage* gm = nullptr;
  campaign::player* me = nullptr;
  campaign::enemy* rival = nullptr;
  Vector3 start;
};

TEST_F(CampaignBotTest, RunsFromALargerCrowd) {
  Start(24, 3, {12, 0, 0});
  ASSERT_GT(rival->zombieCountTemp, me->zombieCountTemp);
  engine.RunFor(1, kStep);
  EXPECT_EQ(bot->goal(), CampaignBot::Goal::Flee);
  EXPECT_LT(Along({1, 0, 0}), -3);  // away from the rival, to the west
}

TEST_F(CampaignBotTest, GoesAfterASmallerCrowd) {
  Start(3, 1, {30, 0, 0});  // level 1: the rival has two zombies
  ASSERT_LT(rival->zombieCountTemp, me->zombieCountTemp);
  engine.RunFor(1, kStep);
  EXPECT_EQ(bot->goal(), CampaignBot::Goal::Chase);
  EXPECT_GT(Along({1, 0, 0}), 3);
}

TEST_F(CampaignBotTest, AsksForTheHealOnlyWhenItsCrowdIsHurt) {
  Start(3, 1, {80, 0, 0});
  engine.RunFor(0.5, kStep);
  EXPECT_TRUE(bot->WantsAddZombie());
  EXPECT_FALSE(bot->WantsHeal());
  for (const Ref<campaign::zombie>& z : gm->ListZombie)
    if (z && z->isPlayer) z->zombieHit(z->hpTemp * 0.6f, &rival->gameObject());
  engine.RunFor(0.5, kStep);
  EXPECT_TRUE(bot->WantsHeal());
}

}  // namespace
}  // namespace ht

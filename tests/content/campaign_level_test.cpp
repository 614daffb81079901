// The campaign level scene: its tables, kinds and district, and the flow between levels and the
// title, driven through the screens' own controls.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "campaign/atk.hpp"
#include "campaign/bullet.hpp"
#include "campaign/enemy.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/player.hpp"
#include "campaign/progress.hpp"
#include "campaign/zombie.hpp"
#include "content/campaign_level.hpp"
#include "content/campaign_level_tables.hpp"
#include "content/campaign_level_town.hpp"
#include "content/campaign_menu.hpp"
#include "content/scenes.hpp"
#include "content/title_scene.hpp"
#include "platform/audio/audio.hpp"
#include "platform/engine.hpp"
#include "platform/joystick.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/render/looks.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

using campaign::gameManage;
using namespace campaign_content;

constexpr double kStep = 0.02;

// ---------------------------------------------------------------------------------------------
// Tables and kinds

TEST(CampaignTables, EarlyLevelsAreEasyAndEveryLaterLevelAsksAtLeastAsMuch) {
  const std::vector<int> rivals = EnemyCountLevel(), base = ZombieCountLevel();
  ASSERT_FALSE(rivals.empty());
  ASSERT_FALSE(base.empty());
  auto at = [](const std::vector<int>& v, size_t k) { return v[std::min(k, v.size() - 1)]; };
  // Level 1: one rival of two zombies (the level's rule), fewer than the player starts with.
  EXPECT_EQ(at(rivals, 1), 1);
  EXPECT_LT(at(rivals, 1) * 2, kPlayerStartCrowd);
  // The expected number of rival zombies (each crowd draws base - 2 .. base + 1) never falls.
  double last = 0;
  const size_t levels = std::max(rivals.size(), base.size()) + 3;
  for (size_t k = 2; k < levels; ++k) {
    const double total = at(rivals, k) * (at(base, k) - 0.5);
    EXPECT_GE(total, last) << "level " << k;
    EXPECT_GE(at(base, k) - 2, 1) << "level " << k << ": a crowd could start empty";
    last = total;
  }
  EXPECT_GT(last, 10 * kPlayerStartCrowd);  // the last levels need gathering and upgrades
  // Every rival of the busiest level starts at a walk point of its own.
  const int most = *std::max_element(rivals.begin(), rivals.end());
  EXPECT_GE(static_cast<int>(DistrictLayout().walk.size()), std::max(12, most));
}

class LevelScene : public ::testing::Test {
 protected:
  /// Registers the title and a level scene "game" built from `def`.
  void Open(LevelSceneDef def = {}) {
    RegisterScenes(engine);
    engine.RegisterScene(
        "game", [def] { BuildLevel(def); }, "campaign");
    engine.LoadScene("game");
    Frame();
  }
  void Frame() { engine.Frame(kStep); }
  void Run(double seconds) { engine.RunFor(seconds, kStep); }
  gameManage* gm() { return gameManage::instance.get(); }
  bool Click(const char* name) { return UISystem::Get().Click(name); }
  bool Shown(const Ref<GameObject>& o) { return o && o->activeInHierarchy(); }
  /// The selection's kind models in view.
  int ShownModels() {
    int n = 0;
    for (int k = 0; k < kZombieKinds; ++k)
      if (GameObject* o = GameObject::Find("KindModel" + std::to_string(k)))
        n += o->activeInHierarchy();
    return n;
  }

  LogCapture log;
  Engine engine;
};

TEST_F(LevelScene, FiveKindsEachWithItsOwnSkillLookAndStats) {
  LevelSceneDef def;
  def.flatGround = 80;
  Open(def);
  ASSERT_EQ(gm()->zombieObj.size(), static_cast<size_t>(kZombieKinds));
  ASSERT_EQ(gm()->ZombieSet.size(), gm()->zombieObj.size());
  std::set<const FigureWardrobe*> looks;
  for (int k = 0; k < kZombieKinds; ++k) {
    SCOPED_TRACE(k);
    GameObject* o = Instantiate(gm()->zombieObj[static_cast<size_t>(k)], {5, 0, 5});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->tag(), "zombie");
    auto* z = o->GetComponent<campaign::zombie>();
    auto* a = o->GetComponent<campaign::atk>();
    ASSERT_TRUE(z && a);
    EXPECT_EQ(z->zombieNum, k);
    EXPECT_EQ(z->indexZombie, k);
    EXPECT_EQ(z->HP, kKinds[static_cast<size_t>(k)].HP);
    EXPECT_GT(z->atkCount, 0);
    EXPECT_TRUE(z->cpz && z->ani);
    looks.insert(o->GetComponent<Figure>()->wardrobe.get());
    // Every kind but the plain one has a skill object; the ranged kind's is a flying shot.
    EXPECT_EQ(static_cast<bool>(a->atkObj), k != 0);
    if (k == 1) {
      GameObject* shot = Instantiate(a->atkObj, {});
      ASSERT_NE(shot, nullptr);
      EXPECT_NE(shot->GetComponent<campaign::bullet>(), nullptr);
      EXPECT_GT(shot->GetComponent<campaign::bullet>()->speed, 0);
    }
    Destroy(o);
  }
  EXPECT_EQ(looks.size(), static_cast<size_t>(kZombieKinds));
}

TEST_F(LevelScene, TheDistrictIsItsOwnAndEveryPointIsReachableFromTheSquare) {
  Open();
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
  NavigationSystem& nav = NavigationSystem::Get();
  ASSERT_TRUE(nav.built());
  ASSERT_TRUE(gm()->playerScript);
  const GameObject* leader = &gm()->playerScript->gameObject();
  EXPECT_EQ(leader->name(), "playerTarget");
  EXPECT_EQ(leader->tag(), "Player");
  EXPECT_FALSE(leader->activeSelf());  // the level's start switches it on
  const Vector3 start = leader->transform().position();
  size_t walk = 0, spawn = 0;
  for (const char* tag : {"enemyWalkPoint", "createPeoplePoint"})
    engine.world().ForEachWithTag(tag, [&](GameObject* p) {
      NavMeshPath path;
      ASSERT_TRUE(nav.CalculatePath(start, p->transform().position(), path)) << p->name();
      EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete) << p->name();
      ++(std::string(tag) == "enemyWalkPoint" ? walk : spawn);
    });
  EXPECT_GE(walk, 12u);
  EXPECT_GE(spawn, 12u);
  for (const char* path : kResourcePaths) EXPECT_TRUE(engine.resources().Has(path)) << path;
  for (const char* clip : {"sounds/hit", "sounds/pop"})
    EXPECT_TRUE(AudioSystem::Get().Has(clip)) << clip;
}

TEST_F(LevelScene, FirstLevelShowsItsTitleHintsAndOneRivalInTheList) {
  LevelSceneDef def;
  def.flatGround = 120;
  Open(def);
  ASSERT_TRUE(Click("ButtonPlay"));
  Frame();
  EXPECT_TRUE(gm()->StartRound);
  EXPECT_EQ(gm()->levelText->text, "Level  1 - Shanghai");
  EXPECT_TRUE(Shown(gm()->controlTis));
  EXPECT_TRUE(Shown(gm()->playTis));
  EXPECT_TRUE(Shown(gm()->GameUI));
  EXPECT_FALSE(Shown(gm()->MainUI));
  EXPECT_EQ(gm()->coinText->text, "0");
  // The list holds the template (hidden) and one copy per rival, stacked from the top.
  int rows = 0;
  for (Transform* row : gm()->nameInUI->transform().parent()->children())
    rows += row->gameObject().activeSelf();
  EXPECT_EQ(rows, gm()->enemyCountTemp);
  Run(7);
  EXPECT_FALSE(Shown(gm()->controlTis));  // the hints go by themselves
}

TEST_F(LevelScene, EachLevelGetsAFreshLeaderAndKeepsTheController) {
  LevelSceneDef def;
  def.flatGround = 120;
  def.levelSeconds = 3;
  Open(def);
  gameManage* first = gm();
  Ref<GameObject> lastLeader = &gm()->playerScript->gameObject();
  for (int level = 0; level < 3; ++level) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(Click("ButtonPlay"));
    const campaign::player* p = gm()->playerScript.get();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->zombieCountTemp, kPlayerStartCrowd);  // never the last level's count added
    // The add-zombie skill works on every level, though the last one ended inside its
    // cool-down (8 s) and took its overlay with it.
    Frame();
    EXPECT_EQ(ShownModels(), 0) << "no selection model stands over a level";
    ASSERT_TRUE(Click("ButtonAddZombie"));
    EXPECT_EQ(p->zombieCountTemp, kPlayerStartCrowd + 1);
    Run(6);  // the time runs out; the panel follows 2 s later
    EXPECT_FALSE(gm()->btnAddZombieDO);
    ASSERT_FALSE(gm()->StartRound);
    ASSERT_TRUE(Shown(gm()->gameWinUI));
    EXPECT_TRUE(Shown(GameObject::Find("TimeUp")));
    EXPECT_FALSE(Shown(GameObject::Find("Cleared")));
    // The selection shows behind the panel but cannot be reached through it.
    EXPECT_TRUE(Shown(gm()->MainUI));
    EXPECT_FALSE(Click("ButtonPlay"));
    ASSERT_TRUE(Click("ButtonNext"));
    EXPECT_EQ(gm(), first);
    Frame();
    EXPECT_EQ(ShownModels(), 1) << "the selected kind's model, and no other";
    ASSERT_TRUE(gm()->playerScript);
    GameObject* leader = &gm()->playerScript->gameObject();
    EXPECT_FALSE(lastLeader);  // the last level's leader went with its scene
    EXPECT_EQ(leader->name(), "playerTarget");
    EXPECT_EQ(gm()->playerScript->zombieCountTemp, 0);
    EXPECT_TRUE(Shown(gm()->MainUI));
    EXPECT_FALSE(Shown(gm()->gameWinUI));
    Frame();
    lastLeader = leader;
  }
  EXPECT_EQ(PlayerPrefs::GetInt(campaign::keys::level), 1);  // time-outs keep the level
}

TEST_F(LevelScene, FormationPointsHoldTillTheLeaderHasMovedOnAndNeverTurnWithIt) {
  LevelSceneDef def;
  def.flatGround = 120;
  def.spawner = false;
  Open(def);
  ASSERT_TRUE(Click("ButtonPlay"));
  Frame();
  Transform& leader = gm()->playerScript->transform();
  Transform& points = gm()->playerScript->targetPoints->transform();
  const Vector3 held = points.position();
  EXPECT_LT(Vector3::Distance(held, leader.position()), 1e-4f);
  // Walked and turned a little: the points stay where they were, unturned.
  leader.SetPosition(leader.position() + Vector3{1.2f, 0, 0});
  leader.SetRotation(Quaternion::Euler(0, 90, 0));
  Frame();
  EXPECT_LT(Vector3::Distance(points.position(), held), 1e-4f);
  EXPECT_LT(Quaternion::Angle(points.rotation(), Quaternion::identity()), 1e-3f);
  // Further on: they jump to the leader.
  leader.SetPosition(leader.position() + Vector3{0.6f, 0, 0});
  Frame();
  EXPECT_LT(Vector3::Distance(points.position(), leader.position()), 1e-4f);
}

TEST_F(LevelScene, TheWinPanelSaysClearedAndShowsTheReward) {
  LevelSceneDef def;
  def.flatGround = 120;
  Open(def);
  ASSERT_TRUE(Click("ButtonPlay"));
  Frame();
  // Every rival falls the way a beaten crowd reports it.
  std::vector<std::string> names;
  const auto span = engine.world().ComponentsOfType<campaign::enemy>();
  for (size_t i = 0; i < span.size(); ++i)
    if (span[i]) names.push_back(span[i]->nameText);
  ASSERT_EQ(static_cast<int>(names.size()), gm()->enemyCountTemp);
  for (const std::string& n : names) gm()->enemyDie(n);
  Run(2.5);
  ASSERT_TRUE(Shown(gm()->gameWinUI));
  EXPECT_TRUE(Shown(GameObject::Find("Cleared")));
  EXPECT_FALSE(Shown(GameObject::Find("TimeUp")));
  EXPECT_EQ(gm()->rewardText->text, "+50");
  EXPECT_EQ(PlayerPrefs::GetInt(campaign::keys::level), 2);
  ASSERT_TRUE(Click("ButtonNext"));
  ASSERT_TRUE(Click("ButtonPlay"));
  EXPECT_EQ(gm()->levelText->text, "Level  2 - bombay");
}

TEST_F(LevelScene, MenuAndLevelLoadEachOtherAgainAndAgainAndLeaveNothingBehind) {
  LevelSceneDef def;
  def.flatGround = 120;
  RegisterScenes(engine);
  engine.RegisterScene(
      "game", [def] { BuildLevel(def); }, "campaign");
  engine.LoadScene("title");
  Frame();
  ASSERT_TRUE(Click("ButtonCampaign"));
  ASSERT_EQ(engine.active_scene(), kMenuScene);
  Frame();
  const size_t menuObjects = engine.world().object_count();
  // Each way back to the menu: the pause panel, the selection, the lose panel.
  const char* const ways[] = {"ButtonPauseMenu", "ButtonMenu", "ButtonLoseMenu"};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const std::string way = ways[round % 3];
    ASSERT_TRUE(Click("ButtonMenuPlay"));
    ASSERT_EQ(engine.active_scene(), "game");
    Frame();
    if (way != "ButtonMenu") {
      ASSERT_TRUE(Click("ButtonPlay"));
      Run(1.5);  // rivals made, zombies walking, civilians coming
      EXPECT_GT(gm()->ListZombie.Count(), kPlayerStartCrowd);
    }
    if (way == "ButtonPauseMenu") {
      // Paused: the level's clock stands still; the panel's menu control ends the level.
      ASSERT_TRUE(Click("ButtonPause"));
      const float left = gm()->CurrentTime;
      Run(0.5);
      EXPECT_EQ(gm()->CurrentTime, left);
    } else if (way == "ButtonLoseMenu") {
      gm()->gameLose();
      Run(2.5);
      ASSERT_TRUE(Shown(gm()->gameLoseUI));
    }
    ASSERT_TRUE(Click(way.c_str()));
    EXPECT_EQ(engine.active_scene(), kMenuScene);
    EXPECT_FALSE(gameManage::instance);  // the menu sets every level up afresh
    EXPECT_EQ(Time::timeScale(), 1);
    Frame();
    EXPECT_EQ(engine.world().object_count(), menuObjects);
  }
  ASSERT_TRUE(Click("ButtonMenuTitle"));
  EXPECT_EQ(engine.active_scene(), "title");
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(LevelScene, ThePauseRestartStartsTheLevelOverWithAFreshController) {
  LevelSceneDef def;
  def.flatGround = 120;
  Open(def);
  ASSERT_TRUE(Click("ButtonPlay"));
  Run(3);
  ASSERT_TRUE(Click("ButtonPause"));
  const Ref<gameManage> before = gm();
  ASSERT_TRUE(Click("ButtonPauseRestart"));
  EXPECT_EQ(engine.active_scene(), "game");
  EXPECT_EQ(Time::timeScale(), 1);
  ASSERT_NE(gm(), nullptr);
  EXPECT_FALSE(before);  // ended with the level it ran
  EXPECT_FALSE(gm()->StartRound);
  Frame();
  ASSERT_TRUE(Click("ButtonPlay"));
  EXPECT_EQ(gm()->CurrentTime, gm()->TimeRound);
}

TEST_F(LevelScene, TheSpeedUpgradeMakesThePlayersLeaderAndCrowdFasterAndNoRival) {
  LevelSceneDef def;
  def.flatGround = 120;
  def.spawner = false;
  auto paces = [&](int speedLevel) {
    PlayerPrefs::SetInt(campaign::keys::speedLevel, speedLevel);
    engine.LoadScene("game");
    Frame();
    EXPECT_TRUE(Click("ButtonPlay"));
    Run(0.5);
    // Each zombie's speed over its kind's.
    struct Paces {
      float stick = 0, mine = 0, rival = 0;
    } out;
    out.stick = GameObject::Find("JoyStick")->GetComponent<Joystick>()->MoveSpeed;
    for (const Ref<campaign::zombie>& z : gm()->ListZombie) {
      if (!z) continue;
      const float v =
          z->GetComponent<NavMeshAgent>()->speed / kKinds[static_cast<size_t>(z->zombieNum)].speed;
      (z->isPlayer ? out.mine : out.rival) = v;
    }
    return out;
  };
  RegisterScenes(engine);
  engine.RegisterScene(
      "game", [def] { BuildLevel(def); }, "campaign");
  PlayerPrefs::SetInt(campaign::keys::SelectZombie, 0);
  const auto plain = paces(0);
  engine.EndMode();
  const auto fast = paces(10);
  EXPECT_FLOAT_EQ(plain.stick, kPlayerSpeed);
  EXPECT_FLOAT_EQ(plain.mine, 1);
  EXPECT_FLOAT_EQ(fast.stick, kPlayerSpeed * (1 + 10 * kSpeedPerLevel));
  EXPECT_FLOAT_EQ(fast.mine, 1 + 10 * kSpeedPerLevel);
  EXPECT_FLOAT_EQ(fast.rival, 1);
  EXPECT_GT(fast.stick, kKinds[0].speed);  // the upgraded leader outruns a plain crowd
}

}  // namespace
}  // namespace ht

// The arena bot: steers the player's leader through the joystick toward civilians and smaller
// crowds, away from larger ones, around buildings, and the same way every time for a seed.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "autoplay/arena_bot.hpp"
#include "content/arena_creature.hpp"
#include "platform/engine.hpp"
#include "platform/joystick.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/render/camera.hpp"

namespace ht {
namespace {

/// A small arena on flat ground: a GameManager, one leader per team (team 0 the player's, bound
/// to a joystick) and whatever civilians and crowds a test adds. Needs a live Engine.
struct BotArena {
  struct Options {
    std::vector<Vector3> leaders = {};      ///< one per team, team 0 first
    bool building = false;                  ///< a 10 x 10 building at the origin
    std::vector<Vector3> movePoints = {};   ///< civilians and computer leaders roam between these
    std::vector<Vector3> spawnPoints = {};  ///< where the game makes new civilians
  };

  explicit BotArena(const Options& o) {
    nav_scenes::Ground(0, 0, 120, 120);
    if (o.building) nav_scenes::Building(0, 0, 10, 10);
    NavigationSystem::Get().Build();

    // Looking along +x from above: "up" on the stick is world +x, so steering must map through
    // the camera.
    GameObject* cam = GameObject::Create("Main Camera");
    cam->set_tag("MainCamera");
    cam->AddComponent<Camera>();
    cam->transform().SetRotation(Quaternion::Euler(50, 90, 0));

    gm = GameObject::Create("GameManager")->AddComponent<GameManager>();
    gm->TeamCount = static_cast<int>(o.leaders.size());
    gm->TeamSettings.resize(o.leaders.size());
    for (const Vector3& p : o.movePoints)
      gm->PeopleSettings.PeopleMovePoint.push_back(Point("Move", p));
    for (const Vector3& p : o.spawnPoints)
      gm->PeopleSettings.PeopleSpawnPoint.push_back(Point("Spawn", p));
    if (!o.spawnPoints.empty()) {
      gm->PeopleSettings.PeopleList.push_back(
          arena_content::CreatureTemplate({.name = "Civilian"}));
      gm->PeopleSettings.MaxPeopleObject = 12;
    }

    for (size_t i = 0; i < o.leaders.size(); ++i) {
      AgentController* leader = arena_content::BuildCreature(
          {.name = "Leader" + std::to_string(i), .leader = true, .player = i == 0});
      leader->Team = static_cast<int>(i);
      leader->transform().SetPosition(o.leaders[i]);
      leader->CurrenttargetPos = o.leaders[i];  // stays put unless there are move points
      GameManager::TeamSetting& t = gm->TeamSettings[i];
      t.Name = "Team" + std::to_string(i);
      t.TargetSpawn = leader;
      leaders.push_back(leader);
    }
    player = leaders[0];
    gm->TeamSettings[0].WalkTargets.push_back(&player->gameObject());  // followers trail the leader

    stick = GameObject::Create("JoyStick")->AddComponent<Joystick>();
    stick->target = &player->transform();
    gm->joystick = stick;
  }

  GameObject* Point(const char* name, Vector3 at) {
    GameObject* o = GameObject::Create(name);
    o->transform().SetPosition(at);
    return o;
  }

  AgentController* AddCivilian(Vector3 at) {
    AgentController* c = arena_content::BuildCreature({.name = "Civilian"});
    c->Team = -1;
    c->transform().SetPosition(at);
    c->CurrenttargetPos = at;
    gm->PeopleSettings.PeopleListSum.push_back(c);
    return c;
  }

  /// `n` creatures beside team `team`'s leader, on its side away from the origin.
  void GiveCrowd(int team, int n) {
    const Vector3 at = leaders[static_cast<size_t>(team)]->transform().position();
    const float side = at.x < 0 || team == 0 ? -3.0f : 3.0f;
    for (int k = 0; k < n; ++k) {
      const Vector3 p =
          at + Vector3{side, 0, static_cast<float>(k) - 0.5f * static_cast<float>(n - 1)};
      AgentController* c = arena_content::BuildCreature({.name = "Zombie"});
      c->transform().SetPosition(p);
      c->CurrenttargetPos = p;
      c->CaptureUnit(team);
    }
  }

  ArenaBot* AddBot(const std::string& name, uint64_t seed = 7) {
    return GameObject::Create("Bot")->AddComponent<ArenaBot>(name, seed);
  }

  Vector3 PlayerAt() const { return player->transform().position(); }

  GameManager* gm = nullptr;
  Joystick* stick = nullptr;
  AgentController* player = nullptr;
  std::vector<AgentController*> leaders;
};

class ArenaBotTest : public ::testing::Test {
 protected:
  Engine engine;
};

// ---------------------------------------------------------------------------------------------

TEST_F(ArenaBotTest, HeadsForTheNearestCivilianAndCollectsIt) {
  BotArena arena({.leaders = {{0, 0, 0}, {-50, 0, 50}}});
  AgentController* near = arena.AddCivilian({16, 0, 12});
  AgentController* far = arena.AddCivilian({-20, 0, -25});
  ArenaBot* bot = arena.AddBot("greedy");
  arena.gm->StartRoundButton();

  engine.RunFor(0.5);
  EXPECT_EQ(bot->goal(), ArenaBot::Goal::Civilian);
  // Straight at it in the world, although the camera turns the stick's axes.
  const Vector3 moved = arena.PlayerAt();
  EXPECT_GT(moved.magnitude(), 2.0f);
  EXPECT_GT(Vector3::Dot(moved.normalized(), Vector3{16, 0, 12}.normalized()), 0.97f);

  engine.RunFor(2.0);
  EXPECT_EQ(near->Team, 0);
  EXPECT_EQ(arena.gm->CrowdSize(0), 1);
  EXPECT_EQ(far->Team, -1);
  // Then on to the other one.
  const float before = Vector3::Distance(arena.PlayerAt(), far->transform().position());
  engine.RunFor(1.0);
  EXPECT_EQ(bot->goal(), ArenaBot::Goal::Civilian);
  EXPECT_LT(Vector3::Distance(arena.PlayerAt(), far->transform().position()), before - 4);
}

TEST(ArenaBotDecisions, FleesLargerCrowdsHuntsSmallerOnesAndOtherwiseCollects) {
  struct Case {
    const char* what;
    int mine, theirs;
    float rivalX;  ///< the rival leader stands at (rivalX, 0, 0); the player at the origin
    ArenaBot::Goal goal;
    Vector3 way;  ///< where the leader should be heading
  };
  const Vector3 east{1, 0, 0}, west{-1, 0, 0}, south{0, 0, -1};
  const Case cases[] = {
      {"larger crowd near", 1, 3, 10, ArenaBot::Goal::Flee, west},
      {"smaller crowd near", 3, 1, 10, ArenaBot::Goal::Chase, east},
      {"crowd-less leader near", 2, 0, 10, ArenaBot::Goal::Chase, east},
      {"both crowd-less: any touch decides", 0, 0, 10, ArenaBot::Goal::Flee, west},
      {"equal crowds: nobody converts", 2, 2, 10, ArenaBot::Goal::Civilian, south},
      {"larger crowd out of reach", 1, 3, 40, ArenaBot::Goal::Civilian, south},
      {"smaller crowd out of reach", 3, 1, 40, ArenaBot::Goal::Civilian, south},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e;
    BotArena arena({.leaders = {{0, 0, 0}, {c.rivalX, 0, 0}}});
    arena.AddCivilian({0, 0, -12});
    ArenaBot* bot = arena.AddBot("greedy");
    arena.gm->StartRoundButton();
    arena.GiveCrowd(0, c.mine);
    arena.GiveCrowd(1, c.theirs);

    e.RunFor(0.6);
    EXPECT_EQ(bot->goal(), c.goal);
    EXPECT_GT(Vector3::Dot(arena.PlayerAt(), c.way), 2.5f);
  }
}

TEST_F(ArenaBotTest, RunsDownACrowdLessLeaderAndWipesItsTeamOut) {
  BotArena arena({.leaders = {{0, 0, 0}, {12, 0, 4}, {-40, 0, -40}}});
  arena.AddCivilian({-30, 0, 30});
  ArenaBot* bot = arena.AddBot("greedy");
  arena.gm->StartRoundButton();
  arena.GiveCrowd(0, 2);
  arena.GiveCrowd(2, 5);  // far off, out of reach

  engine.RunFor(0.3);
  EXPECT_EQ(bot->goal(), ArenaBot::Goal::Chase);
  engine.RunFor(2.5);
  const GameManager::TeamSetting& rival = arena.gm->TeamSettings[1];
  EXPECT_TRUE(rival.finishRound);
  EXPECT_FALSE(arena.leaders[1]->gameObject().activeSelf());
  EXPECT_EQ(arena.gm->TeamSettings[0].Kill, 1);
  engine.RunFor(0.5);
  EXPECT_EQ(bot->goal(), ArenaBot::Goal::Civilian);  // nothing left to hunt nearby
}

TEST_F(ArenaBotTest, GetsAroundABuildingThatBlocksTheWay) {
  BotArena arena({.leaders = {{-12, 0, 0}, {50, 0, 50}}, .building = true});
  AgentController* civilian = arena.AddCivilian({12, 0, 0});
  arena.AddBot("greedy");
  arena.gm->StartRoundButton();

  engine.RunFor(1.0);
  const Vector3 pressed = arena.PlayerAt();
  EXPECT_GT(pressed.x, -6.5f);  // at the west wall (x = -5), straight in its way
  EXPECT_LT(pressed.x, -5.0f);
  EXPECT_LT(std::abs(pressed.z), 1.0f);

  engine.RunFor(6.0);
  EXPECT_EQ(civilian->Team, 0);
}

TEST(ArenaBotDecisions, IdleAndUnknownBotsNeverTouchTheStick) {
  for (const char* name : {"idle", "no-such-bot"}) {
    SCOPED_TRACE(name);
    Engine e;
    LogCapture log;
    BotArena arena({.leaders = {{0, 0, 0}, {10, 0, 0}}});
    arena.AddCivilian({5, 0, 0});
    ArenaBot* bot = arena.AddBot(name);
    arena.gm->StartRoundButton();
    e.RunFor(1.0);
    EXPECT_EQ(bot->goal(), ArenaBot::Goal::None);
    EXPECT_EQ(arena.stick->direction(), Vector2());
    EXPECT_LT(Vector3::Distance(arena.PlayerAt(), {0, 0, 0}), 1e-3f);
    EXPECT_EQ(log.Count(LogLevel::Warning, "no bot named"), name == std::string("idle") ? 0 : 1);
  }
  EXPECT_TRUE(ArenaBot::IsKnown("greedy"));
  EXPECT_FALSE(ArenaBot::IsKnown("no-such-bot"));
}

// ---------------------------------------------------------------------------------------------
// Determinism

struct Trace {
  std::vector<Vector2> stick;  ///< the joystick's direction after every frame
  uint32_t gameDraw = 0;       ///< the game generator's next draw at the end
};

/// A busy round: roaming civilians that keep appearing, two rival crowds, a building.
Trace PlayRound(const std::string& bot, uint64_t botSeed, int frames, bool rivals = true) {
  Engine e;
  BotArena::Options o;
  o.leaders = {{-20, 0, -20}};
  if (rivals) {
    o.leaders.push_back({25, 0, 20});
    o.leaders.push_back({-30, 0, 30});
  }
  o.building = true;
  o.movePoints = {{-40, 0, -40}, {40, 0, -40}, {40, 0, 40}, {-40, 0, 40},
                  {0, 0, -30},   {30, 0, 0},   {0, 0, 30},  {-30, 0, 0}};
  if (rivals) o.spawnPoints = {{-45, 0, 0}, {45, 0, 0}, {0, 0, 45}, {0, 0, -45}};
  BotArena arena(o);
  arena.AddBot(bot, botSeed);
  arena.gm->StartRoundButton();
  if (rivals) {
    arena.GiveCrowd(0, 2);
    arena.GiveCrowd(1, 4);
    arena.GiveCrowd(2, 1);
  }
  Trace t;
  t.stick.reserve(static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    e.Frame(1.0 / 60.0);
    t.stick.push_back(arena.stick->direction());
  }
  t.gameDraw = Rng().NextU32();
  return t;
}

/// Frames whose stick directions differ (bit for bit).
int Differences(const Trace& a, const Trace& b) {
  int n = 0;
  for (size_t i = 0; i < a.stick.size(); ++i)
    n += a.stick[i].x != b.stick[i].x || a.stick[i].y != b.stick[i].y;
  return n;
}

TEST(ArenaBotDeterminism, TheSameSeedSteersTheSameFrameForFrame) {
  const int frames = 60 * 20;
  const Trace a = PlayRound("greedy", 42, frames);
  const Trace b = PlayRound("greedy", 42, frames);
  ASSERT_EQ(a.stick.size(), b.stick.size());
  EXPECT_EQ(Differences(a, b), 0);
  EXPECT_EQ(a.gameDraw, b.gameDraw);

  // The run really steered: the stick moved, and changed its mind many times.
  int changes = 0;
  for (size_t i = 1; i < a.stick.size(); ++i)
    changes += a.stick[i].x != a.stick[i - 1].x || a.stick[i].y != a.stick[i - 1].y;
  EXPECT_GT(changes, 10);
}

TEST(ArenaBotDeterminism, TheBotRollsItsOwnDiceNotTheGames) {
  // Alone in town the bot roams to move points it draws itself: the seed shows in the steering,
  // and the game's generator is where an idle player would leave it.
  const int frames = 60 * 12;
  const Trace one = PlayRound("greedy", 1, frames, false);
  const Trace two = PlayRound("greedy", 2, frames, false);
  const Trace idle = PlayRound("idle", 1, frames, false);
  EXPECT_GT(Differences(one, two), 0);
  EXPECT_EQ(one.gameDraw, idle.gameDraw);
  EXPECT_EQ(two.gameDraw, idle.gameDraw);
}

}  // namespace
}  // namespace ht

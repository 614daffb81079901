#pragma once
// A small arena for the arena tests: flat ground, the four singletons with the HUD widgets their
// operations touch, 2 to 6 teams whose leaders stand 60 units from the centre, move points and
// civilian spawn points. The play control is a real button on a canvas.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arena/agent_controller.hpp"
#include "arena/agent_manager.hpp"
#include "arena/disable_object_timer.hpp"
#include "arena/face_camera.hpp"
#include "arena/game_manager.hpp"
#include "arena/meta_data_team.hpp"
#include "arena_ui/player_score_cell.hpp"
#include "arena_ui/player_score_list.hpp"
#include "arena_ui/score_manager.hpp"
#include "arena_ui/ui_manager.hpp"
#include "content/arena_creature.hpp"
#include "platform/engine.hpp"
#include "platform/joystick.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/ui/ui.hpp"

namespace ht::arena_test {

/// Headless frame length in seconds: exact in binary, so one-second waits land on frames.
inline constexpr double kFrame = 1.0 / 16;
inline constexpr float kLeaderRing = 60;  ///< leaders stand this far from the centre (world units)
inline constexpr int kFirstTeamLayer = 8;

inline const char* const kTeamNames[] = {"Player", "Reds", "Blues", "Greens", "Yellows", "Purples"};

struct ArenaOptions {
  int teams = 2;                ///< TeamCount, 2 to 6
  std::vector<int> begin = {};  ///< followers per team at round start; missing entries: 1
  /// MaxPeopleObject; 0 keeps the spawner idle (tests place civilians with SpawnCivilian).
  int max_people = 0;
  /// Civilian spawn points; empty: the four far corners (over 60 units from every leader).
  std::vector<Vector3> spawn_points = {};
  /// SpeedMove of every team; 0 keeps every creature where a test puts it.
  float speed = 0;
  float time_round = 120;
  /// Lock, LockType and NeedRank of the four skins, in menu order.
  struct Skin {
    bool lock;
    int lock_type;
    int need_rank;
  };
  std::vector<Skin> skins = {{false, 0, 0}, {true, 2, 2}, {true, 0, 1}, {true, 2, 3}};
};

inline Vector3 LeaderPosition(int team, int teams) {
  const float a = 6.2831853f * static_cast<float>(team) / static_cast<float>(teams);
  return {kLeaderRing * std::cos(a), 0, kLeaderRing * std::sin(a)};
}

struct Arena {
  GameManager* gm = nullptr;
  AgentManager* registry = nullptr;
  ScoreManager* scores = nullptr;
  UIManager* ui = nullptr;
  PlayerScoreList* live = nullptr;    ///< the in-round scoreboard (active)
  PlayerScoreList* winner = nullptr;  ///< UIManager's winner table (shown at a round run to time)
  Joystick* joystick = nullptr;
  std::vector<AgentController*> leaders;
  GameObject* spawn = nullptr;  ///< the first spawn point

  GameManager::TeamSetting& team(int i) const { return gm->TeamSettings[static_cast<size_t>(i)]; }
  int crowd(int i) const { return gm->CrowdSize(i); }
  AgentController* follower(int t, int k) const {
    return team(t).ZombieList[static_cast<size_t>(k)].get();
  }
  int kills(int i) const { return scores->GetScore(team(i).Name, "kills"); }
  std::string billboard(int i) const { return team(i).MetaInfos->MetaInfos.TeamCounter->text; }
  /// Presses the menu's play control as a click would; false when it is not offered.
  bool Play() const { return UISystem::Get().Click("ButtonPlay"); }

  /// A civilian made by the spawner at `at` (at least 20 units from every leader).
  AgentController* SpawnCivilian(Vector3 at) const {
    spawn->transform().SetPosition(at);
    const size_t before = gm->PeopleSettings.PeopleListSum.size();
    gm->CratePeople();
    if (gm->PeopleSettings.PeopleListSum.size() != before + 1) return nullptr;
    return gm->PeopleSettings.CurrentCretePeople.get();
  }
};

/// Builds the arena in the current engine. Nothing runs until the first frame.
inline Arena BuildArena(const ArenaOptions& o) {
  Arena a;
  nav_scenes::Ground(0, 0, 240, 240);
  NavigationSystem::Get().Build();
  PhysicsWorld& physics = PhysicsWorld::Get();
  // A crowd does not touch itself: only contacts between teams and with civilians count.
  for (int i = 0; i < o.teams; ++i)
    physics.IgnoreLayerCollision(kFirstTeamLayer + i, kFirstTeamLayer + i);

  a.registry = GameObject::Create("AgentManager")->AddComponent<AgentManager>();
  a.scores = GameObject::Create("ScoreManager")->AddComponent<ScoreManager>();

  // --- HUD -------------------------------------------------------------------------------
  GameObject* hud = GameObject::Create("UIManager");
  a.ui = hud->AddComponent<UIManager>();
  UIManager& ui = *a.ui;
  auto object = [&](const char* name, bool on) {
    GameObject* g = GameObject::Create(name, &hud->transform());
    g->SetActive(on);
    return g;
  };
  auto text = [&](const char* name) { return object(name, true)->AddComponent<Text>(); };
  auto popup = [&](const char* name) {
    GameObject* g = object(name, false);
    auto* t = g->AddComponent<DisableObjectTimer>();
    t->TimerDisable = 2;
    return t;
  };
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* menu = GameObject::Create("MainMenuUI", &canvas->transform());
  menu->AddComponent<RectTransform>()->sizeDelta = {1280, 720};
  GameObject* play = GameObject::Create("ButtonPlay", &menu->transform());
  play->AddComponent<RectTransform>()->sizeDelta = {200, 80};
  play->AddComponent<Image>();
  play->SetActive(false);  // offered by the skin selector

  ui.JoyStick = object("JoyStick", false);
  ui.GameUI = object("GameUI", false);
  ui.MainMenuUI = menu;
  ui.Timer = text("Timer");
  ui.Kills = text("Kills");
  ui.Zombie = text("Zombie");
  ui.LoseScene = object("LoseScene", false);
  ui.WinScene = object("WinScene", false);
  ui.BestScore = text("BestScore");
  ui.RankScore = text("RankScore");
  ui.RankPlayer = text("RankPlayer");
  ui.ProgresBarScore = object("ProgresBarScore", true)->AddComponent<Image>();
  ui.KilledObj = popup("KilledObj");
  ui.KilledText = text("KilledText");
  ui.ZombieList = object("ZombieList", true);
  ui.ButtonAdd10 = object("ButtonAdd10", true);
  ui.ButtonSpeed = object("ButtonSpeed", true);
  ui.ButtonSkinAds = object("ButtonSkinAds", false);
  ui.ButtonPlay = play;
  ui.ButtonRank = object("ButtonRank", false);
  ui.TextButtonRank = text("TextButtonRank");
  ui.NewSkinVFX = object("NewSkinVFX", false);
  ui.NameTeam = text("NameTeam");
  ui.TimerReaction.Second60 = popup("Second60");
  ui.TimerReaction.Second10 = popup("Second10");
  ui.TimerReaction.Second5 = popup("Second5");
  ui.TimerReaction.TSecond5 = text("TSecond5");

  auto scoreboard = [&](const char* name, bool on) {
    GameObject* g = object(name, true);
    auto* list = g->AddComponent<PlayerScoreList>();
    list->scoreManager = a.scores;
    list->PlayerWinScore = text("PlayerWinScore");
    for (int r = 0; r < 6; ++r) {
      GameObject* row = GameObject::Create("Row" + std::to_string(r), &g->transform());
      auto* cell = row->AddComponent<PlayerScoreCell>();
      auto field = [&](const char* n) {
        return GameObject::Create(n, &row->transform())->AddComponent<Text>();
      };
      cell->Place = field("Place");
      cell->Username = field("Username");
      cell->Kills = field("Kills");
      cell->Deaths = field("Deaths");
      cell->Assists = field("Assists");
      cell->Awards = field("Awards");
      cell->Back = GameObject::Create("Back", &row->transform())->AddComponent<Image>();
      cell->Icon = GameObject::Create("Icon", &row->transform())->AddComponent<Image>();
      cell->BackDefault = Color(0.9f, 0.9f, 0.9f, 1);
      cell->TextDefault = Color(0.1f, 0.1f, 0.1f, 1);
      list->playerScoreEntry.push_back(cell);
    }
    g->SetActive(on);
    return list;
  };
  a.live = scoreboard("LiveScores", true);
  a.winner = scoreboard("Winnertable", false);
  ui.Winnertable = a.winner;

  // --- Controller ------------------------------------------------------------------------
  GameObject* root = GameObject::Create("GameManager");
  a.gm = root->AddComponent<GameManager>();
  GameManager& gm = *a.gm;
  play->AddComponent<Button>()->onClick.AddListener(a.gm, &GameManager::StartRoundButton);
  gm.TimeRound = o.time_round;
  gm.TeamCount = o.teams;
  gm.TopPlacecScore = {100, 50, 12.5f, 5, 2, 1};

  const float need[] = {0, 120, 150, 0};  // rank 3 is the top
  for (int r = 0; r < 4; ++r) {
    GameManager::RankSetting rank;
    rank.NeedMoney = need[r];
    rank.RankVFXSmall = Template<GameObject>("RankVFX" + std::to_string(r), [r] {
      return GameObject::Create("RankVFX" + std::to_string(r));
    });
    rank.RankVFXBig = object(("RankVFXBig" + std::to_string(r)).c_str(), false);
    gm.RankSettings.push_back(rank);
    ui.RankIcon.push_back(object(("RankIcon" + std::to_string(r)).c_str(), false));
  }
  for (int m = 0; m < 2; ++m)
    gm.MilitaryObject.push_back(object(("Military" + std::to_string(m)).c_str(), false));

  GameObject* models = GameObject::Create("SkinModels");
  for (size_t k = 0; k < o.skins.size(); ++k) {
    GameManager::ZombieSetting z;
    z.Zombie = GameObject::Create("SkinModel" + std::to_string(k), &models->transform());
    z.Zombie->SetActive(false);
    z.Lock = o.skins[k].lock;
    z.LockType = o.skins[k].lock_type;
    z.NeedRank = o.skins[k].need_rank;
    gm.ZombieSettings.push_back(z);
  }

  // --- Civilians -------------------------------------------------------------------------
  GameManager::PeopleSetting& people = gm.PeopleSettings;
  people.ParentPeople = GameObject::Create("People");
  people.PeopleList.push_back(arena_content::CreatureTemplate({.name = "Civilian"}));
  people.MaxPeopleObject = o.max_people;
  const std::vector<Vector3> corners = {
      {100, 0, 100}, {-100, 0, 100}, {100, 0, -100}, {-100, 0, -100}};
  for (const Vector3& p : o.spawn_points.empty() ? corners : o.spawn_points) {
    GameObject* s = GameObject::Create("SpawnPoint");
    s->transform().SetPosition(p);
    people.PeopleSpawnPoint.push_back(s);
  }
  a.spawn = people.PeopleSpawnPoint[0].get();
  for (Vector3 p :
       {Vector3{30, 0, 30}, Vector3{-30, 0, 30}, Vector3{30, 0, -30}, Vector3{-30, 0, -30}}) {
    GameObject* m = GameObject::Create("MovePoint");
    m->transform().SetPosition(p);
    people.PeopleMovePoint.push_back(m);
  }

  // --- Teams -----------------------------------------------------------------------------
  const Color colors[] = {Color(0.2f, 0.8f, 0.3f, 1), Color(0.9f, 0.2f, 0.2f, 1),
                          Color(0.2f, 0.3f, 0.9f, 1), Color(0.1f, 0.6f, 0.1f, 1),
                          Color(0.9f, 0.9f, 0.1f, 1), Color(0.6f, 0.2f, 0.7f, 1)};
  for (int i = 0; i < o.teams; ++i) {
    AgentController* leader = arena_content::BuildCreature(
        {.name = std::string("Leader") + kTeamNames[i], .leader = true, .player = i == 0});
    leader->transform().SetPosition(LeaderPosition(i, o.teams));
    leader->agent->speed = o.speed;
    leader->Team = i;
    a.leaders.push_back(leader);

    GameManager::TeamSetting t;
    t.Name = kTeamNames[i];
    t.layer = kFirstTeamLayer + i;
    t.ZombieIndex = i + 1;
    t.ColorTeam = colors[i];
    t.TargetSpawn = leader;
    t.MetaInfos = leader->gameObject().GetComponentInChildren<MetaDataTeam>();
    t.WalkTargets = people.PeopleMovePoint;
    t.BeginCreaturesCount =
        static_cast<size_t>(i) < o.begin.size() ? o.begin[static_cast<size_t>(i)] : 1;
    t.SpeedMove = o.speed;
    gm.TeamSettings.push_back(t);
  }
  GameObject* stick = GameObject::Create("Joystick");
  a.joystick = stick->AddComponent<Joystick>();
  a.joystick->target = &a.leaders[0]->transform();
  gm.joystick = a.joystick;
  return a;
}

/// Names parameterised cases by their `name` field.
struct CaseName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& param) const {
    return param.param.name;
  }
};

/// Records every round end while it lives.
class FinishRecorder {
 public:
  FinishRecorder() {
    sub_ = GameManager::FinishRoundEvent.Subscribe([this](bool fin) {
      fins.push_back(fin);
      times.push_back(Time::time());
    });
  }
  ~FinishRecorder() { GameManager::FinishRoundEvent.Unsubscribe(sub_); }
  FinishRecorder(const FinishRecorder&) = delete;
  FinishRecorder& operator=(const FinishRecorder&) = delete;

  std::vector<bool> fins;
  std::vector<float> times;

 private:
  Subscription sub_;
};

/// One engine with a built arena; the first frames have run (profile loaded, contact pause of
/// the first second over).
class ArenaTest : public ::testing::Test {
 protected:
  Engine engine;
  Arena arena;

  void Build(const ArenaOptions& o = {}) {
    arena = BuildArena(o);
    Run(1.25);
  }
  void Run(double seconds) { engine.RunFor(seconds, kFrame); }
  void Frame() { engine.Frame(kFrame); }
  float Now() { return static_cast<float>(engine.clock().now()); }

  /// Puts `a` at `spot` and `b` one unit beside it, then lets one frame's physics steps find
  /// the contact.
  void Meet(AgentController* a, AgentController* b, Vector3 spot) {
    a->transform().SetPosition(spot);
    b->transform().SetPosition(spot + Vector3{1, 0, 0});
    Frame();
  }
  /// Takes `c` out of everyone's reach.
  void Away(AgentController* c, Vector3 spot) {
    c->transform().SetPosition(spot);
    Frame();
  }
};

}  // namespace ht::arena_test

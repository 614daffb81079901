#pragma once
// A small arena for the arena tests, made by the game's own arena builder: its singletons, HUD,
// templates and creatures, on a flat ground with 2 to 6 teams whose leaders stand 60 units from
// the centre, four move points and civilian spawn points. The play control is the game's.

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
#include "content/arena_scene.hpp"
#include "platform/engine.hpp"
#include "platform/joystick.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/ui.hpp"

namespace ht::arena_test {

/// Headless frame length in seconds: exact in binary, so one-second waits land on frames.
inline constexpr double kFrame = 1.0 / 16;
inline constexpr float kLeaderRing = 60;  ///< leaders stand this far from the centre (world units)

inline const char* const kTeamNames[] = {"Player", "Reds", "Blues", "Greens", "Yellows", "Purples"};
inline const Color kTeamColors[] = {Color(0.2f, 0.8f, 0.3f, 1), Color(0.9f, 0.2f, 0.2f, 1),
                                    Color(0.2f, 0.3f, 0.9f, 1), Color(0.1f, 0.6f, 0.1f, 1),
                                    Color(0.9f, 0.9f, 0.1f, 1), Color(0.6f, 0.2f, 0.7f, 1)};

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

/// Warnings in `log` other than the ad network's "RequestBanner" lines, which every arena start
/// writes.
inline int ProfileWarnings(const LogCapture& log) {
  return log.Count(LogLevel::Warning) - log.Count(LogLevel::Warning, "RequestBanner");
}

inline Vector3 LeaderPosition(int team, int teams) {
  return arena_content::RingPosition(team, teams, kLeaderRing);
}

struct Arena : arena_content::ArenaScene {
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
  /// Where the play control is on the screen (window pixels, y from the top).
  Vector2 PlaySpot() const {
    Vector2 scale;
    return LayoutRectOf(*ui->ButtonPlay, scale).ToScreen(UISystem::Get().screenSize().y).center();
  }

  /// A civilian made by the spawner at `at` (at least 20 units from every leader).
  AgentController* SpawnCivilian(Vector3 at) const {
    spawn->transform().SetPosition(at);
    const size_t before = gm->PeopleSettings.PeopleListSum.size();
    gm->CratePeople();
    if (gm->PeopleSettings.PeopleListSum.size() != before + 1) return nullptr;
    return gm->PeopleSettings.CurrentCretePeople.get();
  }
};

/// The game's arena builder on a flat ground: `teams` teams in play and in the table, leaders
/// on the ring, four move points round the centre.
inline arena_content::ArenaSceneDef ArenaDef(const ArenaOptions& o) {
  arena_content::ArenaSceneDef d;
  d.flatGround = 240;
  d.teams = o.teams;
  d.teamRows = o.teams;
  for (int i = 0; i < o.teams; ++i) d.teamLooks.push_back({kTeamNames[i], kTeamColors[i]});
  d.leaderRing = kLeaderRing;
  d.leadersWaitForRound = false;
  d.startCrowd = 1;
  d.startCrowds = o.begin;
  d.speed = o.speed;
  d.maxPeople = o.max_people;
  // The spawner's own delays, not the shipped town's faster ones.
  const GameManager::PeopleSetting spawner;
  d.peopleDelayMin = spawner.TimeCreatePeopleMin;
  d.peopleDelayMax = spawner.TimeCreatePeopleMax;
  d.spawnPoints = o.spawn_points;
  if (d.spawnPoints.empty())
    d.spawnPoints = {{100, 0, 100}, {-100, 0, 100}, {100, 0, -100}, {-100, 0, -100}};
  d.movePoints = {{30, 0, 30}, {-30, 0, 30}, {30, 0, -30}, {-30, 0, -30}};
  for (const ArenaOptions::Skin& s : o.skins) d.skins.push_back({s.lock, s.lock_type, s.need_rank});
  d.rankNeedMoney = {0, 120, 150, 0};  // rank 3 is the top
  d.placeMoney = {100, 50, 12.5f, 5, 2, 1};
  d.roundSeconds = o.time_round;
  return d;
}

/// Builds the arena in the current engine. Nothing runs until the first frame.
inline Arena BuildArena(const ArenaOptions& o) {
  Arena a;
  static_cast<arena_content::ArenaScene&>(a) = arena_content::BuildArena(ArenaDef(o));
  a.spawn = a.gm->PeopleSettings.PeopleSpawnPoint[0].get();
  // The game's rows show no deaths or assists; the tests read the values the list fills in.
  for (PlayerScoreList* list : {a.live, a.winner})
    for (auto& cell : list->playerScoreEntry) {
      auto field = [&](const char* n) {
        return GameObject::Create(n, &cell->transform())->AddComponent<Text>();
      };
      if (!cell->Deaths) cell->Deaths = field("Deaths");
      if (!cell->Assists) cell->Assists = field("Assists");
    }
  // The game writes the last seconds' count only from the fifth second on; the tests see the
  // label empty before then, never the layout's sample text.
  a.ui->TimerReaction.TSecond5->text.clear();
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

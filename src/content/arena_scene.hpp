#pragma once
// The arena scene: a 300 x 300 town of streets, blocks and parks (588 x 588 for the large city,
// the layout twice along each side), the teams and their leaders, civilians, ranks, skins,
// military posts, the singletons, the camera and the HUD canvas. One builder makes it; its
// options turn the same scene into a small flat arena for tests.

#include <string>
#include <vector>

#include "content/scenes.hpp"
#include "platform/math.hpp"

namespace ht {

class AgentController;
class AgentManager;
class Engine;
class GameManager;
class GameObject;
class Joystick;
class PlayerScoreList;
class ScoreManager;
class UIManager;

/// Registers the scene "arena" with `engine`.
/// `s` overrides the scene's values each time the arena is built.
void RegisterArenaScene(Engine& engine, const SceneSettings& s = {});

namespace arena_content {

/// Physics layers of the arena.
inline constexpr int kCivilianLayer = 7;
inline constexpr int kFirstTeamLayer = 8;  ///< team i is on kFirstTeamLayer + i
inline constexpr int kArenaTeams = 8;
inline constexpr int kMilitaryLayer = kFirstTeamLayer + kArenaTeams;  ///< detection volumes

struct ArenaTeamLook {
  std::string name;
  Color color;
};

struct ArenaSkin {
  bool lock = false;
  int lockType = 2;  ///< 0: the "SkinVideo" reward, 2: reaching needRank
  int needRank = 0;
};

/// What the arena builder makes. The defaults are the shipped scene; an empty table means the
/// game's own.
struct ArenaSceneDef {
  /// 0: the town (streets, blocks, parks, military posts at its crossings). Above 0: a flat
  /// ground this many world units square with nothing on it, and no military posts.
  float flatGround = 0;
  /// Copies of the town's layout along each side (sharing their edge streets): 2 is the large
  /// city, about four times the area with as many more spawn and move points.
  int townTiles = 1;
  int teams = 6;  ///< teams in play (TeamCount)
  /// Rows of the team table and of both scoreboards: teams to kArenaTeams.
  int teamRows = kArenaTeams;
  std::vector<ArenaTeamLook> teamLooks;  ///< names and colours, one per row
  /// 0: leaders on the town's crossings. Above 0: on a ring of this radius round the centre,
  /// team 0 on +x, the others evenly spaced counter-clockwise (RingPosition).
  float leaderRing = 0;
  bool leadersWaitForRound = true;  ///< leaders are switched on by the round, not the build
  /// BeginCreaturesCount of every team (rank 1 + 1, the rule the saved profile applies later)...
  int startCrowd = 2;
  std::vector<int> startCrowds;      ///< ...unless given here, per team
  float speed = 10;                  ///< SpeedMove of every team, world units per second
  int maxPeople = 250;               ///< MaxPeopleObject; 0 keeps the civilian spawner idle
  float peopleDelayMin = 0.1f;       ///< TimeCreatePeopleMin, seconds between two civilians...
  float peopleDelayMax = 0.2f;       ///< ...and TimeCreatePeopleMax
  std::vector<Vector3> spawnPoints;  ///< civilian spawn points; empty: the town's
  std::vector<Vector3> movePoints;   ///< civilian move points; empty: the town's
  std::vector<ArenaSkin> skins;      ///< in menu order
  std::vector<float> rankNeedMoney;  ///< money to leave each rank; the last is the top
  std::vector<float> placeMoney;     ///< TopPlacecScore
  float roundSeconds = 120;
};

/// What a build made, for callers that reach into the scene (tests, benchmarks).
struct ArenaScene {
  GameManager* gm = nullptr;
  AgentManager* registry = nullptr;
  ScoreManager* scores = nullptr;
  UIManager* ui = nullptr;
  PlayerScoreList* live = nullptr;    ///< the in-round scoreboard
  PlayerScoreList* winner = nullptr;  ///< the winner table (the win screen)
  Joystick* joystick = nullptr;
  std::vector<AgentController*> leaders;  ///< one per team row
};

/// Where team `team` of `teams` stands on a ring of `radius` round the centre.
Vector3 RingPosition(int team, int teams, float radius);

/// Builds an arena into the current engine. Its components wake (and the controller takes its
/// class-wide place) when the build ends; the navigation mesh is baked then.
ArenaScene BuildArena(const ArenaSceneDef& def = {});

/// The shipped scene's builder; returns its controller.
GameManager* BuildArenaScene();

/// The arena's town as scenery alone: ground, buildings, parks and squares, with no people,
/// points or navigation mesh (the title screen's backdrop). Returns its root.
GameObject* BuildTownScenery();

/// Which arena layers touch which; see the definition for why.
void ApplyArenaLayerMatrix();

}  // namespace arena_content
}  // namespace ht

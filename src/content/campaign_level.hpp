#pragma once
// The campaign level, scene "game": the harbour district with its walk and spawn points, the
// level controller (kept from the previous level when there is one), the player's leader, the
// civilian spawner, the templates of every zombie kind, rival leader, label, marker and effect,
// the level's screens (selection, in-level, win and lose panels, pause) and the flow between
// levels and back to the title. One builder makes it; its options give tests a small flat level.

#include <memory>
#include <string>
#include <vector>

#include "content/scenes.hpp"
#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"
#include "platform/template.hpp"

namespace ht {

class Engine;
class Figure;
struct FigureWardrobe;
class Joystick;
class NavMeshAgent;

namespace campaign {
class gameManage;
class player;
class create;
class zombie;
}  // namespace campaign

/// Registers the scene "game" (mode "campaign") with `engine`; `s.level_seconds` sets the
/// controller's TimeRound each time the scene is built.
void RegisterCampaignLevelScene(Engine& engine, const SceneSettings& s = {});

namespace campaign_content {

/// Physics layers of the level: zombies touch zombies and civilians; civilians touch nothing of
/// their own; spits touch zombies only.
inline constexpr int kZombieLayer = 9;
inline constexpr int kCivilianLayer = 10;
inline constexpr int kSpitLayer = 11;
void ApplyLevelLayerMatrix();

/// Resource paths the level registers (templates), besides the zombie kinds' own.
inline constexpr const char* kResourcePaths[] = {"enemyTarget",   "name",          "zhishi",
                                                 "FX/FX_getCoin", "FX/Corpse_hit", "FX/Birth_fx"};

/// What the builder makes. The defaults are the shipped scene.
struct LevelSceneDef {
  /// 0: the harbour district. Above 0: a flat ground this many world units square, with
  /// `flatWalkPoints` walk points on a ring of `flatRing` round the middle.
  float flatGround = 0;
  int flatWalkPoints = 12;
  float flatRing = 30;
  /// Empty: the game's tables (campaign_level_tables.hpp).
  std::vector<int> enemyCountLevel;
  std::vector<int> zombieCountLevel;
  int playerStartCrowd = -1;  ///< -1: kPlayerStartCrowd
  float levelSeconds = 0;     ///< 0: kLevelSeconds
  bool spawner = true;        ///< false: no civilians at all
};

/// What a build made, for tests and benchmarks.
struct LevelScene {
  campaign::gameManage* gm = nullptr;
  campaign::player* leader = nullptr;
  campaign::create* spawner = nullptr;
  Joystick* joystick = nullptr;
  std::vector<Vector3> walkPoints;
  bool reusedController = false;  ///< the controller came over from the previous level
};

/// Builds a level into the current engine. A controller kept from an earlier level is bound
/// to this scene's screens, leader and tables instead of a new one being made.
LevelScene BuildLevel(const LevelSceneDef& def = {});

/// The template of a zombie of `kind` (0 to kZombieKinds - 1), as the level makes them.
Template<GameObject> KindTemplate(int kind);
/// Registers the level's resource templates (kResourcePaths) with the current engine; the menu
/// needs the birth effect.
void RegisterLevelTemplates();

/// How zombies of `kind` (0 to kZombieKinds - 1) dress; shared by all of them.
std::shared_ptr<const FigureWardrobe> KindWardrobe(int kind);

/// The colour a crowd shows on its zombies' rings (the leader carries it).
class CrowdColor : public Component {
 public:
  Color color = Color::white();
  /// Speed of the crowd's zombies over their kind's (the player's speed upgrade).
  float pace = 1;
  /// Rival leaders take the next colour of the level's palette when they are made.
  bool fromPalette = false;
  void Awake() override;
};

/// Keeps a zombie's ring in its crowd's colour (none while it lies downed) and its health bar
/// told of every hit and heal, so the bar shows for a while whenever its life changes.
class CrowdTint : public Component {
 public:
  Ref<Figure> figure;
  void Start() override;
  void LateUpdate() override;

 private:
  void FeedBar();
  Ref<campaign::zombie> unit_;
  Ref<NavMeshAgent> agent_;
  float base_speed_ = 0;               // the kind's own, world units per second
  const GameObject* shown_ = nullptr;  // the leader whose colour is on, compared only
  bool tinted_ = false;
  float last_life_ = -1;  // the unit's life when last seen; -1 before its first frame
};

/// Holds a crowd's formation points (its object and everything under it, a child of the leader)
/// in place while the leader moves less than `reanchor` from where they were set, and unturned.
/// Zombies send their point as their destination every step; points that move with every step
/// of the leader would have each of them plan a new path every step. Held, the crowd plans
/// anew only when its points jump after the leader, a few times a second.
class FormationAnchor : public Component {
 public:
  float reanchor = 1.5f;  ///< world units
  void FixedUpdate() override;

 private:
  Vector3 anchor_;
  bool placed_ = false;
};

/// The level's flow: to the next level (a fresh scene with a fresh leader, the controller kept)
/// and back to the campaign's menu, which starts the campaign over from the store. Bound to the
/// panels' and pause controls.
class LevelFlow : public Component {
 public:
  /// The pause panel; shown by Pause, hidden by Resume.
  Ref<GameObject> PausePanel;
  /// The pause control, offered while a level runs.
  Ref<GameObject> PauseButton;
  /// The win panel's heading: says whether the level was cleared or the time ran out.
  Ref<GameObject> WinHeading, TimeUpHeading;

  void NextLevel();
  void Restart();
  void ToMenu();
  /// The pause panel's restart: the level from its start, with a fresh controller.
  void RestartFromPause();
  void Pause();
  void Resume();

  void Update() override;

 private:
  bool paused_ = false;
};

}  // namespace campaign_content
}  // namespace ht

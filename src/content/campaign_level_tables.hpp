#pragma once
// The campaign level's values: how many rival crowds and how large they are at each level, the
// zombie kinds with their looks, stats and skill texts, and the tuning of every part of the
// level. Each table lives here once; the level's builder and the reports read them from here.

#include <array>
#include <vector>

#include "platform/math.hpp"

namespace ht::campaign_content {

/// Zombie kinds, in the order of the level controller's template and selection lists. The kind
/// number is the attack skill: 0 plain blow, 1 ranged, 2 berserk, 3 healing, 4 area blow.
inline constexpr int kZombieKinds = 5;

struct ZombieKind {
  const char* title;  ///< shown on the selection screen
  const char* skill;  ///< the skill text under it
  Color skin, shirt, pants, hair;
  float scale;  ///< of the figure: a heavier kind stands taller
  float HP;
  float atkCount;
  float speed;  ///< navigation speed, world units per second
};

/// One row per kind. Stronger blows come with less life or a slower walk, so no kind simply
/// beats the others; the area kind (last, never given to rivals) trades life for its reach.
inline constexpr std::array<ZombieKind, kZombieKinds> kKinds = {{
    {"WALKER",
     "Plain blow: a steady hit on every zombie it touches.",
     {0.56f, 0.74f, 0.44f, 1},
     {0.42f, 0.46f, 0.36f, 1},
     {0.30f, 0.26f, 0.22f, 1},
     {0.20f, 0.24f, 0.14f, 1},
     1.0f,
     100,
     20,
     7.5f},
    {"SPITTER",
     "Ranged: spits at the nearest foe within 9 m every second; no blow on contact.",
     {0.62f, 0.78f, 0.30f, 1},
     {0.30f, 0.50f, 0.25f, 1},
     {0.22f, 0.26f, 0.20f, 1},
     {0.10f, 0.12f, 0.08f, 1},
     0.95f,
     80,
     14,
     7.0f},
    {"BRUTE",
     "Berserk: a blow may send it into a 5 s rage, growing big and hitting half again.",
     {0.50f, 0.62f, 0.46f, 1},
     {0.55f, 0.25f, 0.20f, 1},
     {0.25f, 0.22f, 0.30f, 1},
     {0.16f, 0.10f, 0.08f, 1},
     1.12f,
     130,
     18,
     6.5f},
    {"LEECH",
     "Healing: a blow may heal it by half of its life.",
     {0.46f, 0.64f, 0.58f, 1},
     {0.35f, 0.30f, 0.55f, 1},
     {0.20f, 0.20f, 0.26f, 1},
     {0.60f, 0.60f, 0.58f, 1},
     1.0f,
     110,
     16,
     7.5f},
    {"BLOATER",
     "Area blow: every contact strikes all foes within 3.5 m.",
     {0.70f, 0.72f, 0.40f, 1},
     {0.60f, 0.52f, 0.30f, 1},
     {0.36f, 0.30f, 0.20f, 1},
     {0.30f, 0.26f, 0.12f, 1},
     1.18f,
     90,
     15,
     6.0f},
}};

/// Skill values on the templates (world units and seconds).
inline constexpr float kSpitRange = 9;          // atkDistLong: a little beyond a crowd's width
inline constexpr float kSpitInterval = 1.0f;    // atkCdlong
inline constexpr float kSpitSpeed = 22;         // bullet speed: across its range in 0.4 s
inline constexpr float kSpitLifetime = 1.2f;    // a spit that hits nothing is gone by then
inline constexpr float kRageSeconds = 5;        // kuangbaoCD
inline constexpr float kBlastRadius = 3.5f;     // atkDistCircle
inline constexpr float kZombieReach = 0.75f;    // trigger volume radius of a zombie
inline constexpr float kCivilianRadius = 0.4f;  // a civilian's collider

/// Rival crowds by level (enemyCountLevel; entry k serves level k, later levels the last).
/// One rival on the first two levels, a new one every two or three levels after, up to eight:
/// with the player's five and the civilians gathered on the way, early levels are won without
/// upgrades, later ones need them.
std::vector<int> EnemyCountLevel();
/// Base zombies per rival crowd by level (zombieCountLevel; each rival gets this −2 to +1, and
/// two on level 1). It dips where a new rival joins, so the total the player faces rises
/// steadily rather than in jumps: about 2 on level 1, 13 on level 5, 42 on level 12, 84 on
/// level 16 and 156 from level 21 on.
std::vector<int> ZombieCountLevel();

/// The player's crowd at the start of a level (player.zombieCount).
inline constexpr int kPlayerStartCrowd = 5;
/// Leader speed (joystick), world units per second: a little slower than the zombies, so the
/// crowd keeps up.
inline constexpr float kPlayerSpeed = 7;

/// The camera over the player's leader with no crowd, world units above and behind it; it pulls
/// back with the crowd's size (about 27 up with the starting five, 34 with twenty-five).
inline constexpr float kCameraHeight = 22;
inline constexpr float kCameraDistance = 8;

/// Level controller values.
inline constexpr float kLevelSeconds = 120;  // TimeRound
inline constexpr float kRecoverCD = 20;      // btnRecoverCD
inline constexpr float kAddZombieCD = 8;     // btnAddZombieCD

/// Rival leaders (the "enemyTarget" template).
inline constexpr float kRivalSpeed = 5.5f;          // slower than the player: escape is possible
inline constexpr float kRivalTurnCD = 8;            // seconds between wander targets (±50 %)
inline constexpr float kRivalCheckCD = 4;           // seconds between prey checks (±50 %)
inline constexpr float kRivalCheckDist = 40 * 40;   // squared: prey within 40 m
inline constexpr float kRivalCheckPlayerDist = 18;  // the player's leader is chased within 18 m

/// Civilians and their spawner.
inline constexpr float kCivilianSpeed = 2.5f;
inline constexpr float kCivilianTurnCD = 10;
inline constexpr float kSpawnCD = 1.5f;  // createCD: about 80 civilians over a level

/// Seconds the downed marker, the hit and coin effects and the blast stay.
inline constexpr float kHitEffectSeconds = 0.4f;
inline constexpr float kCoinEffectSeconds = 0.8f;
inline constexpr float kBirthEffectSeconds = 0.8f;
inline constexpr float kBlastSeconds = 0.5f;
inline constexpr float kHealSeconds = 0.8f;

}  // namespace ht::campaign_content

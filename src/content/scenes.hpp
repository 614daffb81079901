#pragma once
// The scene registry: every scene the game has, registered with an engine under its name and
// mode, and the few settings a player may set from the command line. The front end knows the
// game only through this header.

#include <optional>
#include <string>
#include <string_view>

namespace ht {

class Engine;

/// Command-line overrides of scene content; unset values keep the scene's own.
struct SceneSettings {
  std::optional<int> teams;          ///< arena: teams in play (TeamCount)
  std::optional<int> max_civilians;  ///< arena: most civilians alive at once (MaxPeopleObject)
  std::optional<int> round_seconds;  ///< arena: length of a round (TimeRound), whole seconds
  std::optional<int> level_seconds;  ///< campaign: length of a level (TimeRound), whole seconds
  /// arena: creatures the player's crowd starts each round with (BeginCreaturesCount), for
  /// trying how big crowds look and play
  std::optional<int> start_crowd;
  bool large_city = false;  ///< arena: the town laid out twice along each side
  bool prefill = false;     ///< arena: the town holds its most civilians before the first round
};

/// The most teams the arena's team table holds.
int MaxArenaTeams();

/// Empty when the scenes can take `s`; otherwise one line naming the flag and its range.
std::string CheckSceneSettings(const SceneSettings& s);

/// Registers "title", "arena" (mode "arena"), the campaign menu "menu" and level "game" (both
/// mode "campaign");
/// each applies `s` each time it is built.
/// Every scene gets the game's sound director, playing through the engine's AudioSystem (set
/// its back end first; without one the game is silent).
void RegisterScenes(Engine& engine, const SceneSettings& s = {});

/// The names a reward control of the arena's menu grants ("AdditionalZombie", "Speed", ...).
bool IsRewardZone(std::string_view name);
/// The same names, comma-separated, for messages.
std::string RewardZoneList();

}  // namespace ht

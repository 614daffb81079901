/*
 * Registers the game's scenes with an engine and checks the command-line settings that shape them.
 * The check stops at the first value out of range and returns its message. Registration does no
 * checking of its own, so a caller runs CheckSceneSettings first. One table of reward zone names
 * serves both the name test and the printed list, so the two agree.
 */
#include "content/scenes.hpp"

#include <array>

#include <fmt/format.h>

#include "content/arena_scene.hpp"
#include "content/campaign_level.hpp"
#include "content/campaign_menu.hpp"
#include "content/game_sounds.hpp"
#include "content/title_scene.hpp"
#include "platform/engine.hpp"

namespace ht {

namespace {

// The zones the arena's menu controls grant before a round (the doubled payout belongs to the
// winner table, not to the menu).
constexpr std::array<std::string_view, 3> kMenuRewardZones = {"AdditionalZombie", "Speed",
                                                              "SkinVideo"};

}  // namespace

int MaxArenaTeams() { return arena_content::kArenaTeams; }

std::string CheckSceneSettings(const SceneSettings& s) {
  using arena_content::kArenaTeams;
  // An unset value skips its test: 0 teams is refused, while leaving the setting out passes.
  if (s.teams && (*s.teams < 1 || *s.teams > kArenaTeams))
    return fmt::format("--teams: {} is not between 1 and {}", *s.teams, kArenaTeams);
  if (s.max_civilians && (*s.max_civilians < 0 || *s.max_civilians > 100000))
    return fmt::format("--max-civilians: {} is not between 0 and 100000", *s.max_civilians);
  if (s.round_seconds && (*s.round_seconds < 1 || *s.round_seconds > 86400))
    return fmt::format("--round-seconds: {} is not between 1 and 86400", *s.round_seconds);
  if (s.level_seconds && (*s.level_seconds < 1 || *s.level_seconds > 86400))
    return fmt::format("--level-seconds: {} is not between 1 and 86400", *s.level_seconds);
  if (s.start_crowd && (*s.start_crowd < 0 || *s.start_crowd > 1000))
    return fmt::format("--start-crowd: {} is not between 0 and 1000", *s.start_crowd);
  return {};
}

void RegisterScenes(Engine& engine, const SceneSettings& s) {
  // In place before the scenes are registered, since it only reaches scenes built after it.
  InstallGameSounds(engine);
  RegisterTitleScene(engine);
  RegisterArenaScene(engine, s);
  RegisterCampaignLevelScene(engine, s);
  RegisterCampaignMenuScene(engine);
}

// The match is exact and case-sensitive: "Speed" is a zone, "speed" is not.
bool IsRewardZone(std::string_view name) {
  for (std::string_view z : kMenuRewardZones)
    if (z == name) return true;
  return false;
}

std::string RewardZoneList() {
  std::string out;
  for (std::string_view z : kMenuRewardZones) {
    // `out` is empty only before the first name, so no separator leads or trails.
    if (!out.empty()) out += ", ";
    out += z;
  }
  return out;
}

}  // namespace ht

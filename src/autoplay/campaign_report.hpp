#pragma once
// What a headless campaign run tells: the level controller's tables once (`config`), then per
// level how it ended and what the store holds afterwards (`level_end`), then a `summary`. As
// lines for people, or as one JSON object per line for scripts.

#include <cstdint>
#include <string>
#include <vector>

namespace ht {

class Engine;

namespace campaign {
class gameManage;
}

class CampaignReport {
 public:
  enum class Outcome { None, Won, Lost, Timeout };

  CampaignReport(bool json, uint64_t seed) : json_(json), seed_(seed) {}

  /// The tables the controller fills when a level starts (it fills them here already), the
  /// rival table and what the store holds before the first level.
  void Config(campaign::gameManage& gm, const std::string& bot, int levels);
  /// Play was pressed: the level as it was set up.
  void LevelStarted(const campaign::gameManage& gm, int coinEffectsSoFar);
  /// After every frame of a level: the first outcome decided, and when.
  void Sample(const campaign::gameManage& gm);
  Outcome outcome() const { return outcome_; }
  /// The level's panel is up and the level no longer runs.
  static bool LevelOver(const campaign::gameManage& gm);
  /// Once the panel shows: the `level_end` line. `kills` counts the coin effects of the level.
  void LevelEnd(const campaign::gameManage& gm, int coinEffectsNow);
  void Summary(Engine& engine, double wall_seconds);
  /// A purchase in the menu: the `upgrade` line. `what` is "life", "atk" or "speed"; `level` the
  /// upgrade's level after it.
  void Upgrade(int kind, const char* what, int level, int price, int coinsAfter);

  static const char* Name(Outcome o);
  /// "Malcolm" from "Malcolm<color=...>'s Zombie</color>": the text before the first tag.
  static std::string PlainName(const std::string& rich);

 private:
  bool json_;
  uint64_t seed_;
  // The level under way.
  int level_ = 0;
  std::string title_;
  int rivals_ = 0;
  std::vector<std::string> rival_names_;
  int coins_start_ = 0;
  int coin_effects_start_ = 0;
  double started_at_ = 0;
  Outcome outcome_ = Outcome::None;
  double decided_at_ = 0;
  // All levels.
  int levels_ = 0, won_ = 0, lost_ = 0, timeouts_ = 0, kills_ = 0;
  double level_seconds_ = 0;
};

}  // namespace ht

#pragma once
// The bot's hands on the campaign's screens: Campaign on the title, play between levels, and
// after each level the panel's own control (next after the win panel, retry after the lose
// panel), each level in a fresh scene. CampaignBot steers the level and asks for the skills;
// the pilot presses them, between frames, where a player's touch lands too.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "autoplay/campaign_report.hpp"
#include "autoplay/pilot.hpp"
#include "platform/ref.hpp"

namespace ht {

class CampaignBot;
class GameObject;

namespace campaign {
class gameManage;
}
namespace menu {
class mainManage;
}

/// Tag of the effect a kill by the player's crowd leaves (the coin), by which kills are counted.
inline constexpr char kCoinEffectTag[] = "coinEffect";

struct CampaignPilotOptions {
  std::string bot = "greedy";  ///< CampaignBot::Names
  uint64_t seed = 1;
  int levels = 1;         ///< levels to play; 0: no end (attract mode)
  int menu_frames = 2;    ///< frames between levels before play is pressed
  int result_frames = 1;  ///< frames a panel shows before it is left
  bool report = false;
  bool json = false;
  /// Between levels the bot goes to the menu and spends its coins there, the cheapest useful
  /// upgrade of the kind it leads first; without, it takes the panel's next or retry.
  bool upgrades = false;
};

class CampaignPilot : public Pilot {
 public:
  explicit CampaignPilot(CampaignPilotOptions o);

  void Install(Engine& engine) override;
  void AfterFrame(Engine& engine) override;
  bool done() const override { return done_; }
  int exit_code() const override { return exit_code_; }
  int levels_played() const { return levels_played_; }
  /// Kills by the player's crowd seen so far, all levels.
  int coin_effects() const { return coin_effects_; }
  const CampaignReport& report() const { return report_; }

 private:
  enum class State { Title, Menu, Fresh, Select, Level, Result };
  void Fail(const std::string& line);
  /// In the menu: pages to the kind the bot leads and buys what it can, one press a frame.
  /// True once there is nothing more to buy.
  bool Shop();
  void CountCoinEffects(Engine& engine);
  void UseSkills(campaign::gameManage& gm);

  CampaignPilotOptions o_;
  CampaignReport report_;
  State state_ = State::Title;
  Ref<CampaignBot> bot_;
  int wait_ = 0;
  int levels_played_ = 0;
  bool config_shown_ = false;
  double level_started_at_ = 0;
  int coin_effects_ = 0;
  std::vector<Ref<GameObject>> seen_effects_;  // coin effects still alive, counted once each
  std::optional<std::chrono::steady_clock::time_point> wall_start_;
  bool done_ = false;
  int exit_code_ = 0;
};

}  // namespace ht

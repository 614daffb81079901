#pragma once
// The bot's hands on the menus: it picks the arena on the title screen, grants the chosen
// rewards, presses play, lets ArenaBot steer the round, and leaves each result screen through
// its own control. The window's attract mode and the headless simulator both use it, so a bot
// in the window plays exactly as `hordetown simulate` does.
//
// It acts between frames, where a player's click lands in effect too: a control it presses
// runs before the next frame starts.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "autoplay/arena_report.hpp"
#include "autoplay/pilot.hpp"
#include "platform/ref.hpp"

namespace ht {

class ArenaBot;
class Engine;
class GameManager;

struct AutopilotOptions {
  std::string bot = "greedy";  ///< the steering bot (ArenaBot::Names)
  uint64_t seed = 1;
  int rounds = 0;       ///< rounds to play before it is done; 0: no end (attract mode)
  bool reload = false;  ///< back to the title after every round, and the arena loaded anew
  bool x2 = false;      ///< leave the winner table through the doubled payout
  std::vector<std::string> rewards;  ///< reward zones granted before every round
  int menu_frames = 2;               ///< frames on the menu before play is pressed
  int result_frames = 1;             ///< frames a result screen shows before it is left
  /// Print what happens (config, rounds, payouts, summary); as JSON lines with `json`.
  bool report = false;
  bool json = false;
};

class Autopilot : public Pilot {
 public:
  explicit Autopilot(AutopilotOptions o);

  /// Registers with the engine: a bot and a round watcher join every arena as it is built.
  void Install(Engine& engine) override;
  /// After every frame.
  void AfterFrame(Engine& engine) override;

  /// All rounds played, or something went wrong.
  bool done() const override { return done_; }
  /// 0, or 1 after one line on stderr.
  int exit_code() const override { return exit_code_; }
  int rounds_played() const { return rounds_played_; }

 private:
  enum class State { Title, Fresh, Menu, Round, Result, Leaving };
  void Fail(const std::string& line);
  void OnArenaBuilt();
  void AtMenu(GameManager& gm);
  void AfterRound(Engine& engine, GameManager& gm);

  AutopilotOptions o_;
  ArenaReport report_;
  State state_ = State::Title;
  int wait_ = 0;
  int rounds_played_ = 0;
  bool config_shown_ = false;
  double round_started_at_ = 0;
  std::optional<std::chrono::steady_clock::time_point> wall_start_;
  bool done_ = false;
  int exit_code_ = 0;
};

}  // namespace ht

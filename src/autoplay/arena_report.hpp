#pragma once
// What a headless run tells about the arena: the scene's tables once, then per round the teams
// as the round ended and after the payout, then a summary. As a table for people, or as one JSON
// object per line (`config`, `round_end`, `payout`, `summary`) for scripts.

#include <cstdint>
#include <vector>

#include "platform/event.hpp"
#include "platform/math.hpp"

namespace ht {

class Engine;
class GameManager;

class ArenaReport {
 public:
  ArenaReport(bool json, uint64_t seed) : json_(json), seed_(seed) {}

  /// Each time an arena is built: takes the round end as it happens, before the teams reset.
  void Attach();
  void Config(const GameManager& gm);
  /// The play control was pressed: the crowds each team starts with.
  void RoundStarted(const GameManager& gm);
  /// Once per frame of a round: the most creatures seen at once, how far each leader walked and
  /// how long each team was in play (until the round ended or the team was wiped out).
  void Sample(const GameManager& gm);
  bool round_ended() const { return ended_; }
  /// How the last round ended: true when the time ran out, false when team 0 was wiped out.
  bool fin() const { return fin_; }
  /// Game time at which the last round ended.
  double ended_at() const { return ended_at_; }
  void RoundEnd(const GameManager& gm, int round, double seconds);
  void Payout(const GameManager& gm, int round);
  void Summary(Engine& engine, int rounds, double wall_seconds);

 private:
  struct TeamAtEnd {
    int crowd = 0;
    int kill = 0;
    bool wiped_out = false;
  };
  void OnRoundEnd(bool fin);

  bool json_;
  uint64_t seed_;
  std::vector<int> start_crowd_;
  std::vector<float> walked_;     // per team this round, world units on the ground
  std::vector<Vector3> last_at_;  // each leader where it was last sampled
  std::vector<int> captured_;     // per team this round: creatures taken from other teams
  std::vector<double> in_play_;   // per team: game seconds from the round's start it took part
  double round_start_ = 0;        // game time of the play control's press
  std::vector<TeamAtEnd> at_end_;
  bool ended_ = false;
  bool fin_ = false;
  double ended_at_ = 0;
  int peak_creatures_ = 0;
};

}  // namespace ht

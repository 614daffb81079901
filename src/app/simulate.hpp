#pragma once
// The headless runner: plays arena rounds with a bot through the game's own controls and
// reports what happened, as a table or as one JSON object per line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ht {

struct SimulateOptions {
  std::string mode = "arena";
  int rounds = 1;
  uint64_t seed = 1;
  std::string bot = "greedy";
  std::optional<int> teams;          ///< TeamCount, up to the scene's team table
  std::optional<int> max_civilians;  ///< MaxPeopleObject
  std::optional<int> round_seconds;  ///< TimeRound (whole seconds)
  std::string data_dir;              ///< empty: the stores stay in memory
  std::vector<std::string> rewards;  ///< reward zones granted before each round
  bool x2 = false;                   ///< leave the winner table through the doubled payout
  bool json = false;
  bool echo_log = false;
};

/// Returns the process exit code (2 for a value the scene cannot take).
int RunSimulation(const SimulateOptions& options);

}  // namespace ht

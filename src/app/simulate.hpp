#pragma once
// The headless runner: plays the game with fixed frames and reports what happened.

#include <cstdint>
#include <string>

namespace ht {

struct SimulateOptions {
  double seconds = 10;
  uint64_t seed = 1;
  std::string data_dir;
  bool json = false;
  bool echo_log = false;
};

/// Returns the process exit code.
int RunSimulation(const SimulateOptions& options);

}  // namespace ht

#pragma once
// The headless runner: the game runner with no window. The bot plays through the game's own
// controls and the run reports what happened, as a table or as one JSON object per line.

#include "app/game_options.hpp"

namespace ht {

/// Returns the process exit code.
int RunSimulation(GameOptions options);

}  // namespace ht

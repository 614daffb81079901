#pragma once
// The command line: every flag declared once, for the window and the simulator alike.

#include "app/game_options.hpp"

namespace ht {

struct CommandLine {
  enum class Run { Window, Simulate, Exit };
  Run run = Run::Window;
  int exit_code = 0;  ///< for Run::Exit: 0 after --help or --version, 2 after a bad flag
  GameOptions options;
};

/// A wrong flag or value prints one line naming it (exit code 2).
CommandLine ParseCommandLine(int argc, char** argv, const char* version);

}  // namespace ht

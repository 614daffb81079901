#pragma once
// The command line: every flag declared once, for the window and the simulator alike.

#include <string>
#include <string_view>
#include <vector>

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

/// The page's query string as the program's arguments, after argv[0]:
/// "?mode=arena&autoplay=1&seed=3" gives {"arena", "--autoplay", "--seed", "3"}. Only options
/// that change how a game is played come through; those that name files or folders, turn on
/// the developer keys (which erase progress) or stop the game after a number of frames are
/// dropped with one warning each, so a shared link can do no more than a menu can.
std::vector<std::string> ArgumentsFromQuery(std::string_view query);

}  // namespace ht

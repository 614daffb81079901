#pragma once
// Everything the command line can set, for the window and the headless simulator alike: a flag
// means the same in both, and is declared once (command_line.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "content/scenes.hpp"

namespace ht {

struct GameOptions {
  /// The first scene: "title" or "arena".
  std::string scene = "title";
  /// The mode the bot plays: "arena" or "campaign".
  std::string mode = "arena";
  uint64_t seed = 1;
  /// The data folder. Empty: the window uses the default folder, the simulator keeps both
  /// stores in memory so a bot never touches a player's profile.
  std::string data_dir;
  bool dev = false;           ///< Delete and Insert reach the game
  bool no_nav_cache = false;  ///< build every navigation mesh, keep none in the data folder
  /// Threads that share a step's heavy phases, the main one included; 1 runs everything on the
  /// main thread. 0: HORDETOWN_THREADS, else what pays on this machine.
  int threads = 0;
  SceneSettings scenes;

  // The bot. The simulator always plays with it; the window with --autoplay (attract mode).
  bool autoplay = false;
  std::string bot = "greedy";
  int rounds = 0;         ///< rounds to play, then stop; 0: the window plays on until closed
  int levels = 0;         ///< campaign: levels to play, then stop
  bool upgrades = false;  ///< campaign: the bot spends its coins in the menu between levels
  bool reload = false;    ///< back to the title after every round; each round in a fresh scene
  bool x2 = false;        ///< leave the winner table through the doubled payout
  std::vector<std::string> rewards;  ///< reward zones granted before every round
  int result_frames = 1;             ///< frames a result screen shows before the bot leaves it

  // Output of the simulator.
  bool report = false;  ///< print config, rounds, payouts and a summary
  bool json = false;    ///< ... as one JSON object per line
  bool echo_log = false;

  // The window.
  int width = 1280;  ///< screen coordinates
  int height = 720;
  /// Fixed-step run: this many frames of 1/60 s each, then exit. 0: play until closed.
  int frames = 0;
  std::string screenshot;  ///< with frames: PNG of the last frame
  std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
};

}  // namespace ht

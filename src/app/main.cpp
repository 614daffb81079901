// hordetown: the command line. No subcommand opens the window on the title screen; `arena` opens
// it straight on the arena; `simulate` plays headless.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "app/play.hpp"
#include "app/simulate.hpp"
#include "app/window.hpp"

#ifndef HORDETOWN_VERSION
#define HORDETOWN_VERSION "dev"
#endif

int main(int argc, char** argv) {
  CLI::App app{"Horde Town: lead a crowd of zombies through a town."};
  app.set_version_flag("--version", std::string("hordetown ") + HORDETOWN_VERSION);

  ht::SimulateOptions sim;
  bool dev = false;
  app.add_option("--data-dir", sim.data_dir, "Folder for the profile, the store and the log");
  app.add_option("--seed", sim.seed, "Seed of the game's random generator");
  app.add_flag("--dev", dev, "Developer keys (erase progress, add coins)");
  std::string size;
  ht::PlayOptions play;
  app.add_option("--size", size, "Window size in pixels, e.g. 1600x900 (default 1280x720)");
  CLI::Option* frames = app.add_option("--frames", play.frames,
                                       "Render this many frames of 1/60 s, then exit")
                            ->check(CLI::Range(1, 10000000));
  app.add_option("--screenshot", play.screenshot, "Write the last frame to this PNG file")
      ->needs(frames);
  app.add_flag("--autoplay", play.autoplay, "A bot plays in the window (attract mode)");

  CLI::App* arena = app.add_subcommand("arena", "Open the window straight on the arena");
  arena->fallthrough();
  CLI::App* campaign = app.add_subcommand("campaign", "Open the window straight on the campaign");
  campaign->fallthrough();

  CLI::App* simulate =
      app.add_subcommand("simulate", "Play headless with a bot and print what happened");
  simulate->add_option("--mode", sim.mode, "Game mode")->check(CLI::IsMember({"arena", "campaign"}));
  simulate->add_option("--rounds", sim.rounds, "Rounds to play")->check(CLI::Range(1, 100000));
  simulate->add_option("--seed", sim.seed, "Seed of the game's random generator");
  simulate->add_option("--bot", sim.bot, "Bot that plays: greedy or idle")
      ->check(CLI::IsMember({"greedy", "idle"}));
  // The upper bound is the scene's team table; the runner checks it once the scene is built.
  simulate->add_option("--teams", sim.teams, "Teams in play (TeamCount)")->check(CLI::Range(1, 1000000));
  simulate->add_option("--max-civilians", sim.max_civilians, "Most civilians alive at once")
      ->check(CLI::Range(0, 100000));
  simulate->add_option("--round-seconds", sim.round_seconds, "Length of a round, whole seconds")
      ->check(CLI::Range(1, 86400));
  simulate->add_option("--data-dir", sim.data_dir,
                       "Folder for the profile and the store (default: kept in memory)");
  simulate->add_option("--rewards", sim.rewards, "Reward zones granted before each round")
      ->delimiter(',');
  simulate->add_flag("--x2", sim.x2, "Leave the winner table through the doubled payout");
  simulate->add_flag("--json", sim.json, "One JSON object per line");
  simulate->add_flag("--log", sim.echo_log, "Echo the game's log lines");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // One line that names the flag or value; no usage dump.
    std::fprintf(stderr, "hordetown: %s\n", e.what());
    return 2;
  }
  if (!*simulate) {
    if (*campaign) {
      std::fprintf(stderr, "hordetown: campaign: coming soon (play `hordetown arena`)\n");
      return 2;
    }
    if (!size.empty() && !ht::ParseWindowSize(size, play.width, play.height)) {
      std::fprintf(stderr, "hordetown: --size: '%s' is not WIDTHxHEIGHT, each 320 to 16384 (e.g. 1600x900)\n",
                   size.c_str());
      return 2;
    }
    play.scene = *arena ? "arena" : "title";
    play.dev = dev;
    play.seed = sim.seed;
    play.data_dir = sim.data_dir;
    return ht::RunPlay(play);
  }
  if (!size.empty() || play.frames > 0 || play.autoplay) {
    std::fprintf(stderr, "hordetown: --size, --frames, --screenshot and --autoplay are for the window, not simulate\n");
    return 2;
  }
  if (sim.mode == "campaign") {
    std::fprintf(stderr, "hordetown: --mode: campaign is not part of this build yet\n");
    return 2;
  }
  return ht::RunSimulation(sim);
}

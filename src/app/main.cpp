// hordetown: the command line. Until the window front end lands, every mode runs headless.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "app/simulate.hpp"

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
  (void)dev;
  if (!*simulate)
    std::fprintf(stderr, "hordetown: the window is not part of this build yet; playing headless\n");
  if (sim.mode == "campaign") {
    std::fprintf(stderr, "hordetown: --mode: campaign is not part of this build yet\n");
    return 2;
  }
  return ht::RunSimulation(sim);
}

// hordetown: the command line. Until the window front end lands, every mode runs headless.

#include <CLI/CLI.hpp>
#include <fmt/format.h>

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

  // CLI11's own range message prints the limits of double; say it plainly instead.
  const CLI::Validator positive(
      [](std::string& v) -> std::string {
        try {
          size_t used = 0;
          const double d = std::stod(v, &used);
          if (used == v.size() && d > 0 && d < 1e9) return {};
        } catch (const std::exception&) {
        }
        return "\"" + v + "\" is not a positive number";
      },
      "POSITIVE");

  CLI::App* simulate = app.add_subcommand("simulate", "Play headless and print what happened");
  simulate->add_option("--seconds", sim.seconds, "Seconds of game time to play")->check(positive);
  simulate->add_option("--seed", sim.seed, "Seed of the game's random generator");
  simulate->add_option("--data-dir", sim.data_dir, "Folder for the profile, the store and the log");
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
  return ht::RunSimulation(sim);
}

// hordetown: no subcommand opens the window on the title screen; `arena` opens it straight on
// the arena; `simulate` plays headless.

#include "app/command_line.hpp"
#include "app/play.hpp"
#include "app/simulate.hpp"

#ifndef HORDETOWN_VERSION
#define HORDETOWN_VERSION "dev"
#endif

int main(int argc, char** argv) {
  ht::CommandLine cl = ht::ParseCommandLine(argc, argv, HORDETOWN_VERSION);
  switch (cl.run) {
    case ht::CommandLine::Run::Exit:
      return cl.exit_code;
    case ht::CommandLine::Run::Simulate:
      return ht::RunSimulation(std::move(cl.options));
    case ht::CommandLine::Run::Window:
      break;
  }
  return ht::RunPlay(cl.options);
}

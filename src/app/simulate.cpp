#include "app/simulate.hpp"

#include <utility>

#include "app/game_runner.hpp"
#include "platform/clock.hpp"
#include "platform/log.hpp"
#include "platform/open_url.hpp"

namespace ht {

namespace {

/// No window: frames are one physics step long, the fastest way through a round that still
/// runs every frame phase.
class HeadlessFrontEnd : public FrontEnd {
 public:
  int Open(Engine&) override { return 0; }
  double FrameSeconds() override { return Clock::kFixedStep; }
  bool UsesDefaultDataFolder() const override { return false; }
};

}  // namespace

int RunSimulation(GameOptions options) {
  if (options.echo_log)
    Log::SetStderrLevel(LogLevel::Info);
  else if (options.mode == "campaign")
    // Campaign zombies write a warning each time one is made or picked up (the log file keeps
    // them); on the terminal they would bury the report.
    Log::SetStderrLevel(LogLevel::Error);
  options.autoplay = true;
  options.report = true;
  options.result_frames = 1;
  SetLogInsteadOfOpening(true);  // no browser to open an address in
  if (options.rounds <= 0) options.rounds = 1;
  if (options.levels <= 0) options.levels = 1;
  HeadlessFrontEnd front;
  GameRunner runner(std::move(options), front);
  if (const int code = runner.Open(); code != 0) return code;
  return runner.Run();
}

}  // namespace ht

#include "app/simulate.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>

#include "arena_ui/score_manager.hpp"
#include "platform/data_folder.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace ht {

int RunSimulation(const SimulateOptions& options) {
  if (options.echo_log) Log::SetStderrLevel(LogLevel::Info);
  EngineOptions eo;
  eo.seed = options.seed;
  eo.data_folder = ResolveDataFolder(options.data_dir);
  const auto wall_start = std::chrono::steady_clock::now();
  Engine engine(eo);
  // The scene's long-lived services; the game modes add their scenes on top.
  GameObject::Create("ScoreManager")->AddComponent<ScoreManager>();
  Log::Info("Simulation started, seed {}, data folder {}", options.seed,
            eo.data_folder.empty() ? "(memory)" : eo.data_folder.string());
  engine.RunFor(options.seconds);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();

  if (options.json) {
    nlohmann::json summary = {{"event", "summary"},
                              {"seed", options.seed},
                              {"game_seconds", engine.clock().now()},
                              {"frames", engine.clock().frame_count()},
                              {"physics_steps", engine.clock().step_count()},
                              {"wall_seconds", wall},
                              {"objects", engine.world().object_count()}};
    std::printf("%s\n", summary.dump().c_str());
  } else {
    fmt::print("Played {:.1f} s of game time in {} frames and {} physics steps ({:.3f} s of wall "
               "time), seed {}.\n",
               engine.clock().now(), engine.clock().frame_count(), engine.clock().step_count(),
               wall, options.seed);
    fmt::print("Data folder: {}\n",
               eo.data_folder.empty() ? std::string("(memory)") : eo.data_folder.string());
  }
  return 0;
}

}  // namespace ht

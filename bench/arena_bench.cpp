// A whole arena round in the town, headless: game seconds per wall second and the cost of one
// creature for one physics step. The crowd of civilians is filled before the round starts (one
// per frame), so the round runs at the size asked for. Also one frame of the edge markers.

#include <benchmark/benchmark.h>

#include <chrono>

#include "arena/agent_manager.hpp"
#include "arena/game_manager.hpp"
#include "content/arena_scene.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/screen_edge_indicator.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

void BM_ArenaRound(benchmark::State& state) {
  const int civilians = static_cast<int>(state.range(0));
  Log::SetStderrEnabled(false);
  double game_seconds = 0, wall_seconds = 0, creature_steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Engine engine;
      RegisterArenaScene(engine);
      engine.LoadScene("arena");
      GameManager* gm = GameManager::instance.get();
      gm->PeopleSettings.MaxPeopleObject = civilians;
      if (civilians > 100) {
        gm->PeopleSettings.TimeCreatePeopleMin = 0;
        gm->PeopleSettings.TimeCreatePeopleMax = 0;
      }
      for (int i = 0; i < civilians + 60 &&
                      static_cast<int>(gm->PeopleSettings.PeopleListSum.size()) < civilians;
           ++i)
        engine.Frame(Clock::kFixedStep);
      UISystem::Get().Click("ButtonPlay");
      bool ended = false;
      const Subscription s = GameManager::FinishRoundEvent.Subscribe([&](bool) { ended = true; });
      const double start = engine.clock().now();
      double creatures = 0;
      state.ResumeTiming();
      const auto t0 = std::chrono::steady_clock::now();
      while (!ended && engine.clock().now() - start < gm->TimeRound + 5) {
        engine.Frame(Clock::kFixedStep);
        creatures += static_cast<double>(AgentManager::instance->agents.size()) + gm->TeamCount;
      }
      const double wall =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      state.PauseTiming();
      GameManager::FinishRoundEvent.Unsubscribe(s);
      game_seconds += engine.clock().now() - start;
      wall_seconds += wall;
      creature_steps += creatures;  // every frame here is one physics step
    }
    state.ResumeTiming();
  }
  state.counters["game_s_per_wall_s"] = game_seconds / wall_seconds;
  state.counters["ns_per_creature_step"] = wall_seconds * 1e9 / creature_steps;
  Log::SetStderrEnabled(true);
}
BENCHMARK(BM_ArenaRound)->Arg(100)->Arg(2000)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);

// One frame's edge markers in the shipped town: projection, line of sight against every
// building, then keeping clear of the HUD and of each other.
void BM_EdgeMarkers(benchmark::State& state) {
  Log::SetStderrEnabled(false);
  Engine engine;
  RegisterArenaScene(engine);
  engine.LoadScene("arena");
  Screen::SetSize(1280, 720);
  engine.RunFrames(3, Clock::kFixedStep);
  UISystem::Get().Click("ButtonPlay");
  engine.RunFrames(300, Clock::kFixedStep);
  int shown = 0;
  for (auto _ : state) {
    UISystem::Get().UpdateIndicators();
    shown = 0;
    UISystem::Get().ForEachIndicator([&](const ScreenEdgeIndicator& i) { shown += i.visible(); });
    benchmark::DoNotOptimize(shown);
  }
  state.counters["markers_shown"] = shown;
  Log::SetStderrEnabled(true);
}
BENCHMARK(BM_EdgeMarkers)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ht

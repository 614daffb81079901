// A whole campaign level in the harbour district, headless, next to the arena round
// (BM_ArenaRound): game seconds per wall second and the cost of one zombie for one physics
// step. The player's leader stands still with no crowd; the rivals hunt civilians and each
// other until the level ends or its time runs out. Arguments: rival crowds and base
// zombies per crowd; 0, 0 is the table's hardest level (the most rivals, the largest crowds).
// The cost per zombie-step should stay flat as the level grows: nothing grows with its square.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "campaign/game_manage.hpp"
#include "campaign/progress.hpp"
#include "content/campaign_level.hpp"
#include "content/campaign_level_tables.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

void BM_CampaignLevel(benchmark::State& state) {
  using namespace campaign_content;
  const int rivals = static_cast<int>(state.range(0));
  const int zombies = static_cast<int>(state.range(1));
  LevelSceneDef def;
  // No crowd of its own: the player's side can never lose, so every level runs its full time
  // (or until the rivals have finished each other).
  def.playerStartCrowd = 0;
  int level = 1;
  if (rivals > 0) {
    def.enemyCountLevel = {rivals};
    def.zombieCountLevel = {zombies + 1};  // each crowd gets -2..+1 of it: about `zombies`
    level = kZombieKinds;                  // rival strength stops growing here anyway
  } else {
    // The first level with the table's last entries: the most rivals and the largest crowds.
    level = static_cast<int>(std::max(EnemyCountLevel().size(), ZombieCountLevel().size())) - 1;
  }
  Log::SetStderrEnabled(false);
  double game_seconds = 0, wall_seconds = 0, zombie_steps = 0;
  int peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Engine engine;
      engine.RegisterScene(
          "bench", [def] { BuildLevel(def); }, "campaign");
      engine.LoadScene("bench");
      PlayerPrefs::SetInt(campaign::keys::level, level);
      engine.Frame(Clock::kFixedStep);
      campaign::gameManage* gm = campaign::gameManage::instance.get();
      UISystem::Get().Click("ButtonPlay");
      const double start = engine.clock().now();
      double steps = 0;
      state.ResumeTiming();
      const auto t0 = std::chrono::steady_clock::now();
      while (gm->StartRound && engine.clock().now() - start < gm->TimeRound + 5) {
        engine.Frame(Clock::kFixedStep);
        const int n = gm->ListZombie.Count();
        steps += n;  // every frame here is one physics step
        peak = std::max(peak, n);
      }
      const double wall =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      state.PauseTiming();
      game_seconds += engine.clock().now() - start;
      wall_seconds += wall;
      zombie_steps += steps;
    }
    state.ResumeTiming();
  }
  state.counters["game_s_per_wall_s"] = game_seconds / wall_seconds;
  state.counters["ns_per_zombie_step"] = wall_seconds * 1e9 / std::max(1.0, zombie_steps);
  state.counters["peak_zombies"] = peak;
  Log::SetStderrEnabled(true);
}
BENCHMARK(BM_CampaignLevel)
    ->Args({0, 0})
    ->Args({10, 20})
    ->Args({20, 20})
    ->Args({20, 40})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace ht

// The arena's feedback under a mass capture: N civilians join the player's crowd in one frame,
// then the bounces and pops play out. Measured with the feedback in the scene and without it,
// so the difference is what it costs.

#include <benchmark/benchmark.h>

#include <vector>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "content/arena_feedback.hpp"
#include "content/arena_scene.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

void BM_MassCapture(benchmark::State& state) {
  const int civilians = static_cast<int>(state.range(0));
  const bool feedback = state.range(1) != 0;
  Log::SetStderrEnabled(false);
  for (auto _ : state) {
    state.PauseTiming();
    {
      Engine engine;
      arena_content::ArenaSceneDef def;
      def.flatGround = 400;
      def.teams = 2;
      def.teamRows = 2;
      def.leaderRing = 150;
      def.maxPeople = 0;
      def.speed = 0;  // everyone stays where it is put: the frames measure the capture alone
      def.spawnPoints = {{0, 0, 0}};
      def.movePoints = {{10, 0, 10}};
      arena_content::ArenaScene arena = arena_content::BuildArena(def);
      if (!feedback)
        if (GameObject* canvas = GameObject::Find("Canvas"))
          Destroy(canvas->GetComponent<arena_content::ArenaFeedback>());
      engine.RunFor(1.25, 1.0 / 60);
      UISystem::Get().Click("ButtonPlay");
      engine.Frame(1.0 / 60);
      GameManager* gm = arena.gm;
      std::vector<AgentController*> civs;
      for (int i = 0; i < civilians; ++i) {
        gm->CratePeople();
        AgentController* c = gm->PeopleSettings.CurrentCretePeople.get();
        // A grid two units apart: a crowd, not a pile on one point.
        const Vector3 at{-100 + 2.0f * static_cast<float>(i % 100), 0,
                         -100 + 2.0f * static_cast<float>(i / 100)};
        c->transform().SetPosition(at);
        if (c->agent) c->agent->Warp(at);
        civs.push_back(c);
      }
      engine.Frame(1.0 / 60);
      state.ResumeTiming();
      for (AgentController* c : civs) c->CaptureUnit(0);
      for (int f = 0; f < 30; ++f) engine.Frame(1.0 / 60);  // half a second: every bounce ends
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * civilians);
  Log::SetStderrEnabled(true);
}
BENCHMARK(BM_MassCapture)
    ->ArgsProduct({{100, 1000, 3000}, {0, 1}})
    ->Iterations(3)
    ->ArgNames({"captured", "feedback"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ht

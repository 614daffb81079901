// CPU time the scene renderer spends preparing one frame's draws (gathering every instance from
// the scene), without OpenGL: the arena town with N creatures of eight teams, all in front of
// the camera (nothing culled: the worst case). Goal: under 1 ms for 10,000 creatures.
// BM_SceneGatherChurn does the same while one creature goes and another comes every frame, as
// in a round (captures, shots, civilians replaced).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "app/render/scene_renderer.hpp"
#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "content/arena_creature.hpp"
#include "content/arena_scene.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/render/camera.hpp"

namespace ht {
namespace {

/// Creature `i` of `count` on a square grid in front of the camera, in one of eight teams.
AgentController* AddCreature(int i, int count) {
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
  arena_content::CreatureOptions o;
  AgentController* c = arena_content::BuildCreature(o);
  c->Team = i % 8;
  c->IndexCreature = 1 + i % 8;
  c->SetSkinAnimator(c->IndexCreature);
  c->transform().SetPosition({(static_cast<float>(i % side) - side * 0.5f) * 0.5f, 0,
                              10 + (static_cast<float>(i / side) - side * 0.5f) * 0.5f});
  return c;
}

/// The arena town with `creatures` team creatures in a square crowd in the middle of the view.
std::vector<Ref<AgentController>> BuildCrowd(Engine& engine, int creatures) {
  std::vector<Ref<AgentController>> crowd;
  RegisterArenaScene(engine);
  engine.LoadScene("arena");
  GameManager::instance->PeopleSettings.MaxPeopleObject = 0;
  for (int i = 0; i < creatures; ++i) crowd.emplace_back(AddCreature(i, creatures));
  engine.RunFrames(2);  // creatures start; animators advance
  // A dense square crowd in the middle of the view, as a big round looks from above (set after
  // the frames: the arena camera follows the player's leader).
  Camera* cam = Camera::main();
  cam->transform().SetPosition({0, 60, -50});
  cam->transform().SetRotation(Quaternion::LookRotation(Vector3{0, 0, 10} - Vector3{0, 60, -50}));
  return crowd;
}

void BM_SceneGather(benchmark::State& state) {
  const int creatures = static_cast<int>(state.range(0));
  Log::SetStderrEnabled(false);
  Engine engine;
  BuildCrowd(engine, creatures);
  SceneRenderer renderer;
  renderer.Gather(1280, 720);  // the first frame finds every object once
  double prepare_ms = 0;
  for (auto _ : state) {
    renderer.Gather(1280, 720);
    prepare_ms += renderer.stats().prepare_ms;
    benchmark::DoNotOptimize(renderer.gathered().figures().data());
  }
  state.counters["figures"] = static_cast<double>(renderer.gathered().figure_count());
  state.counters["instances"] = renderer.stats().instances;
  state.counters["prepare_ms"] = prepare_ms / static_cast<double>(state.iterations());
}

void BM_SceneGatherChurn(benchmark::State& state) {
  const int creatures = static_cast<int>(state.range(0));
  Log::SetStderrEnabled(false);
  Engine engine;
  std::vector<Ref<AgentController>> crowd = BuildCrowd(engine, creatures);
  SceneRenderer renderer;
  renderer.Gather(1280, 720);
  double prepare_ms = 0;
  size_t next = 0;
  for (auto _ : state) {
    // Outside the figure: one creature goes, a new one takes its place.
    if (AgentController* gone = crowd[next].get())
      engine.world().DestroyImmediate(&gone->gameObject());
    crowd[next] = AddCreature(static_cast<int>(next), creatures);
    next = (next + 1) % crowd.size();
    renderer.Gather(1280, 720);
    prepare_ms += renderer.stats().prepare_ms;
    benchmark::DoNotOptimize(renderer.gathered().figures().data());
  }
  state.counters["figures"] = static_cast<double>(renderer.gathered().figure_count());
  state.counters["prepare_ms"] = prepare_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SceneGatherChurn)->Arg(10000)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_SceneGather)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ht

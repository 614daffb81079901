// Wall time of whole windowed frames in a running arena round: engine frame, scene draw, UI draw
// and glFinish + swap, in a real 1280x720 window (under Xvfb, Mesa's llvmpipe). The town is filled
// with civilians to the asked size first. Goal: 95th percentile under 33 ms with 2,000 creatures.
// Without a display the benchmark is skipped with a reason.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include <epoxy/gl.h>

#include "app/render/scene_renderer.hpp"
#include "app/render/ui_renderer.hpp"
#include "app/window.hpp"
#include "arena/game_manager.hpp"
#include "content/arena_scene.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

constexpr double kStep = 1.0 / 60.0;  // game seconds per frame: equal work on every run
constexpr int kTimedFrames = 600;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int CountCreatures(const GameManager& gm) {
  size_t n = gm.PeopleSettings.PeopleListSum.size();
  for (const GameManager::TeamSetting& t : gm.TeamSettings) {
    if (t.finishRound) continue;
    n += t.ZombieList.size() + (t.TargetSpawn ? 1 : 0);
  }
  return static_cast<int>(n);
}

double Percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  return v[i];
}

void BM_Frame(benchmark::State& state) {
  const int civilians = static_cast<int>(state.range(0));
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  Log::SetStderrEnabled(false);
  // The window before the engine, and gone after it, as in the game.
  Window window;
  Engine engine;
  WindowOptions wo;
  wo.vsync = false;  // measure the work, not the pacing
  if (window.Open(wo, engine.input()) != WindowError::None) {
    state.SkipWithError(window.error_text().c_str());
    return;
  }
  auto scene = std::make_unique<SceneRenderer>();
  auto ui = std::make_unique<UiRenderer>();
  if (!scene->Init() || !ui->Init(kFont)) {
    state.SkipWithError("renderers could not start on this OpenGL");
    return;
  }
  RegisterArenaScene(engine);
  engine.LoadScene("arena");
  GameManager* gm = GameManager::instance.get();
  if (!gm) {
    state.SkipWithError("the arena has no match controller");
    return;
  }
  GameManager::PeopleSetting& people = gm->PeopleSettings;
  people.MaxPeopleObject = civilians;
  const float default_min = people.TimeCreatePeopleMin, default_max = people.TimeCreatePeopleMax;
  people.TimeCreatePeopleMin = people.TimeCreatePeopleMax = 0;
  // The game spawns one civilian a frame; many a frame here, so the fill takes seconds, not
  // minutes.
  for (int guard = 0; static_cast<int>(people.PeopleListSum.size()) < civilians && guard < 10000;
       ++guard) {
    for (int k = 0; k < 100 && static_cast<int>(people.PeopleListSum.size()) < civilians; ++k)
      gm->CratePeople();
    engine.Frame(kStep);
  }
  engine.Frame(kStep);
  const double filled = static_cast<double>(people.PeopleListSum.size());
  // The round runs at the game's own pace of replacing caught civilians.
  people.TimeCreatePeopleMin = default_min;
  people.TimeCreatePeopleMax = default_max;
  if (!UISystem::Get().Click("ButtonPlay")) {
    state.SkipWithError("no play button on the arena's menu");
    return;
  }
  engine.RunFrames(2, kStep);  // the round starts; the HUD shows

  // Of the timed frames: the simulation's, the scene's and the UI's share (CPU side; the GPU
  // work ends in glFinish, counted with the swap).
  double engine_ms = 0, scene_ms = 0, ui_ms = 0, finish_ms = 0;
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  };
  auto draw = [&] {
    window.PollEvents();
    auto t = Clock::now();
    engine.Frame(kStep);
    engine_ms += since(t);
    const int w = window.framebufferWidth(), h = window.framebufferHeight();
    glViewport(0, 0, w, h);
    t = Clock::now();
    scene->Draw(w, h);
    scene_ms += since(t);
    t = Clock::now();
    ui->Draw(w, h);
    ui_ms += since(t);
    t = Clock::now();
    glFinish();
    window.SwapBuffers();
    finish_ms += since(t);
  };
  for (int i = 0; i < 10; ++i) draw();  // warm-up: buffers reach their size
  engine_ms = scene_ms = ui_ms = finish_ms = 0;

  std::vector<double> frame_ms;
  frame_ms.reserve(kTimedFrames);
  double prepare_ms = 0, draw_calls = 0, creatures = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTimedFrames; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      draw();
      frame_ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      prepare_ms += scene->stats().prepare_ms;
      draw_calls += scene->stats().draw_calls;
      creatures += CountCreatures(*gm);
    }
  }
  const double n = static_cast<double>(frame_ms.size());
  state.counters["median_ms"] = Percentile(frame_ms, 0.5);
  state.counters["p95_ms"] = Percentile(frame_ms, 0.95);
  state.counters["engine_ms"] = engine_ms / n;
  state.counters["scene_ms"] = scene_ms / n;
  state.counters["ui_ms"] = ui_ms / n;
  state.counters["finish_ms"] = finish_ms / n;
  state.counters["prepare_ms"] = prepare_ms / n;
  state.counters["draw_calls"] = draw_calls / n;
  state.counters["creatures"] = creatures / n;
  state.counters["civilians_filled"] = filled;
  state.counters["instances"] = scene->stats().instances;
  ui->Shutdown();
  scene->Shutdown();
}
BENCHMARK(BM_Frame)->Arg(100)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ht

// Wall time of whole windowed frames in a running campaign level: engine frame, scene draw, UI
// draw and glFinish + swap, in a real 1280x720 window (under Xvfb, Mesa's llvmpipe). The level is
// the one with the most rivals (level 21: eight crowds of about 20). Compare with BM_Frame, the
// arena's figures. Without a display the benchmark is skipped with a reason.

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
#include "bench_support.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/progress.hpp"
#include "content/scenes.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

constexpr double kStep = 1.0 / 60.0;  // game seconds per frame: equal work on every run
constexpr int kTimedFrames = 600;
constexpr int kBusiestLevel = 21;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void BM_CampaignFrame(benchmark::State& state) {
  if (!bench::HasDisplay(state)) return;
  Log::SetStderrEnabled(false);
  Window window;
  Engine engine;
  WindowOptions wo;
  wo.vsync = false;            // measure the work, not the pacing
  wo.reportFocusLoss = false;  // a focus change under Xvfb must not pause the level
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
  RegisterScenes(engine);
  PlayerPrefs::SetInt(campaign::keys::level, kBusiestLevel);
  engine.LoadScene("game");
  engine.Frame(kStep);
  if (!UISystem::Get().Click("ButtonPlay")) {
    state.SkipWithError("no play button on the level's selection");
    return;
  }
  campaign::gameManage* gm = campaign::gameManage::instance.get();
  if (!gm || !gm->StartRound) {
    state.SkipWithError("the level did not start");
    return;
  }
  gm->TimeRound = gm->CurrentTime = 100000;  // no end inside the timed frames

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
  for (int i = 0; i < 120; ++i) draw();  // the rivals' crowds are made and on their way
  engine_ms = scene_ms = ui_ms = finish_ms = 0;

  std::vector<double> frame_ms;
  frame_ms.reserve(kTimedFrames);
  double draw_calls = 0, zombies = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTimedFrames; ++i) {
      const auto t0 = Clock::now();
      draw();
      frame_ms.push_back(since(t0));
      draw_calls += scene->stats().draw_calls;
      zombies += gm->ListZombie.Count();
    }
  }
  const double n = static_cast<double>(frame_ms.size());
  state.counters["median_ms"] = bench::Percentile(frame_ms, 0.5);
  state.counters["p95_ms"] = bench::Percentile(frame_ms, 0.95);
  state.counters["engine_ms"] = engine_ms / n;
  state.counters["scene_ms"] = scene_ms / n;
  state.counters["ui_ms"] = ui_ms / n;
  state.counters["finish_ms"] = finish_ms / n;
  state.counters["draw_calls"] = draw_calls / n;
  state.counters["zombies"] = zombies / n;
  state.counters["rivals"] = gm->enemyCountTemp;
  state.counters["paused"] = engine.clock().time_scale() == 0;
  ui->Shutdown();
  scene->Shutdown();
}
BENCHMARK(BM_CampaignFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ht

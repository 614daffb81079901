// Wall time of whole windowed frames in a running arena round, in a real 1280x720 window (under
// Xvfb, Mesa's llvmpipe). Without a display the benchmarks are skipped with a reason.
//
// BM_Frame: engine frame, scene draw, UI draw and glFinish + swap, the default town filled with
// civilians to the asked size first. Goal: 95th percentile under 33 ms with 2,000 creatures.
//
// BM_RoundInWindow: the game as `hordetown arena --city large --prefill --max-civilians N
// --autoplay --frames F` plays it (the same runner, window front end and bot), timed frame by
// frame once the bot's round has begun: events, simulation, bot, both renderers and the swap.
// Arguments: civilians, and the crowd the player starts with (a big crowd pulls the camera back,
// so many more figures are in view). Goal: 95th percentile under 33 ms with 10,000 civilians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include <epoxy/gl.h>

#include "app/game_options.hpp"
#include "app/game_runner.hpp"
#include "app/play.hpp"
#include "app/render/scene_renderer.hpp"
#include "app/render/ui_renderer.hpp"
#include "app/window.hpp"
#include "arena/game_manager.hpp"
#include "bench_support.hpp"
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

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void BM_Frame(benchmark::State& state) {
  const int civilians = static_cast<int>(state.range(0));
  if (!bench::HasDisplay(state)) return;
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
  state.counters["median_ms"] = bench::Percentile(frame_ms, 0.5);
  state.counters["p95_ms"] = bench::Percentile(frame_ms, 0.95);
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

/// The window front end with each frame's draw and hand-over timed; it keeps the bot's games in
/// memory, never in a player's data folder.
class TimedWindow : public WindowFrontEnd {
 public:
  using Clock = std::chrono::steady_clock;
  explicit TimedWindow(const GameOptions& o) : WindowFrontEnd(o) {}
  bool UsesDefaultDataFolder() const override { return false; }
  void Draw() override {
    const auto t = Clock::now();
    WindowFrontEnd::Draw();
    draw_ms = Ms(t);
  }
  void Present() override {
    const auto t = Clock::now();
    WindowFrontEnd::Present();
    swap_ms = Ms(t);
  }
  static double Ms(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  }
  double draw_ms = 0, swap_ms = 0;
};

/// The options `hordetown arena --city large --prefill --max-civilians N --autoplay --frames F`
/// plays with (seed 11, the crowd the player starts with when `crowd` > 0).
GameOptions RoundOptions(int civilians, int crowd) {
  GameOptions o;
  o.result_frames = PlaySession::kResultFrames;
  o.scene = "arena";
  o.autoplay = true;
  o.seed = 11;
  o.scenes.large_city = true;
  o.scenes.prefill = true;
  o.scenes.max_civilians = civilians;
  if (crowd > 0) o.scenes.start_crowd = crowd;
  // Fixed steps of 1/60 s, no vsync and no pacing: every run does the same work per frame.
  o.frames = 1000000;
  return o;
}

/// The windowed game with the bot, played into its first round.
struct GameInRound {
  explicit GameInRound(int civilians, int crowd)
      : options(RoundOptions(civilians, crowd)), front(options), runner(options, front) {}

  static bool InRound() {
    const GameManager* gm = GameManager::instance.get();
    return gm && gm->StartRound;
  }
  /// Empty, or why the round could not be reached.
  const char* Start(int frames_into_round) {
    if (runner.Open() != 0) return "no window or renderers on this display";
    for (int guard = 0; !InRound() && guard < 2000; ++guard) runner.Step();
    for (int i = 0; i < frames_into_round; ++i) runner.Step();
    return InRound() ? nullptr : "the bot's round did not begin";
  }

  GameOptions options;
  TimedWindow front;
  GameRunner runner;
};

void BM_RoundInWindow(benchmark::State& state) {
  if (!bench::HasDisplay(state)) return;
  Log::SetStderrEnabled(false);
  GameInRound game(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (const char* why = game.Start(30)) {  // 30 frames in: buffers reach their size
    state.SkipWithError(why);
    return;
  }
  std::vector<double> frame_ms;
  frame_ms.reserve(kTimedFrames);
  double draw_ms = 0, swap_ms = 0, creatures = 0, in_round = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTimedFrames; ++i) {
      const auto t = TimedWindow::Clock::now();
      if (!game.runner.Step()) break;
      frame_ms.push_back(TimedWindow::Ms(t));
      draw_ms += game.front.draw_ms;
      swap_ms += game.front.swap_ms;
      if (const GameManager* gm = GameManager::instance.get()) creatures += CountCreatures(*gm);
      in_round += GameInRound::InRound() ? 1 : 0;
    }
  }
  if (frame_ms.empty()) {
    state.SkipWithError("the game ended before the timed frames");
    return;
  }
  // What the last frame drew, gathered again on the side.
  SceneRenderer side;
  side.Gather(game.front.window().framebufferWidth(), game.front.window().framebufferHeight());
  const double n = static_cast<double>(frame_ms.size());
  state.counters["p50_ms"] = bench::Percentile(frame_ms, 0.5);
  state.counters["p95_ms"] = bench::Percentile(frame_ms, 0.95);
  state.counters["p99_ms"] = bench::Percentile(frame_ms, 0.99);
  // Both renderers' CPU side, and the wait for the last frame's picture before it is shown.
  state.counters["draw_ms"] = draw_ms / n;
  state.counters["present_ms"] = swap_ms / n;
  state.counters["figures_drawn"] = static_cast<double>(side.gathered().figure_count());
  state.counters["instances"] = side.stats().instances;
  state.counters["creatures"] = creatures / n;
  state.counters["round_share"] = in_round / n;
}
BENCHMARK(BM_RoundInWindow)
    ->Args({1000, 0})
    ->Args({5000, 0})
    ->Args({10000, 0})
    ->Args({10000, 600})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The drawing alone: one frame of a round (two seconds in) drawn again and again, scene, UI and
// swap, with the game stopped; the time until the picture is shown.
void BM_RedrawRound(benchmark::State& state) {
  if (!bench::HasDisplay(state)) return;
  Log::SetStderrEnabled(false);
  GameInRound game(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (const char* why = game.Start(120)) {
    state.SkipWithError(why);
    return;
  }
  for (int i = 0; i < 10; ++i) {
    game.front.Draw();
    game.front.Present();
  }
  std::vector<double> ms;
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    const auto t = TimedWindow::Clock::now();
    game.front.Draw();
    game.front.Present();
    ms.push_back(TimedWindow::Ms(t));
  }
  state.counters["min_ms"] = bench::Percentile(ms, 0);
  state.counters["p50_ms"] = bench::Percentile(ms, 0.5);
  state.counters["p95_ms"] = bench::Percentile(ms, 0.95);
  // Every thread's CPU time, the rasteriser's included: steadier than wall time on a busy
  // machine.
  state.counters["cpu_ms"] = (ProcessCpuMs() - cpu0) / static_cast<double>(ms.size());
  state.counters["draw_ms"] = game.front.draw_ms;
}
BENCHMARK(BM_RedrawRound)
    ->Args({1000, 0})
    ->Args({1000, 600})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ht

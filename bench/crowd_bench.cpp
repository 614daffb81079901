// A big town full at once (--city large --prefill): wall time of a physics step, heap
// allocations made inside steps once the round runs (spawns and captures included), and the
// heap a creature holds with its child objects. The counters come from this program's own
// operator new, which counts only while a step runs (allocations) or always (live bytes).
//
// Counters: step_ms_median, step_ms_p99, ns_per_creature_step, allocs_per_step,
// alloc_bytes_per_step, bytes_per_creature (the live heap the scene grows by per creature, from
// half the civilians to all of them: what the scene keeps whatever its crowd cancels out),
// scene_mb (the whole scene's live heap).

#include <benchmark/benchmark.h>

#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "arena/agent_manager.hpp"
#include "arena/game_manager.hpp"
#include "content/scenes.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/ui/ui_system.hpp"

namespace {

std::atomic<int64_t> g_live_bytes{0};
std::atomic<int64_t> g_step_allocs{0};
std::atomic<int64_t> g_step_alloc_bytes{0};
std::atomic<bool> g_in_step{false};
// HT_STEP_ALLOC_TRACE=N: the first N allocations made inside timed steps print a backtrace.
int g_traces_left = -1;
bool g_tracing = false;

void Trace() {
  if (g_traces_left < 0) {
    const char* env = std::getenv("HT_STEP_ALLOC_TRACE");
    g_traces_left = env ? std::atoi(env) : 0;
  }
  if (g_traces_left == 0 || g_tracing) return;
  --g_traces_left;
  g_tracing = true;  // backtrace may allocate
  void* frames[24];
  const int n = backtrace(frames, 24);
  static const char kRule[] = "---- allocation in a step\n";
  (void)!write(2, kRule, sizeof kRule - 1);
  backtrace_symbols_fd(frames, n, 2);
  g_tracing = false;
}

void* Allocate(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  const auto usable = static_cast<int64_t>(malloc_usable_size(p));
  g_live_bytes.fetch_add(usable, std::memory_order_relaxed);
  if (g_in_step.load(std::memory_order_relaxed)) {
    g_step_allocs.fetch_add(1, std::memory_order_relaxed);
    g_step_alloc_bytes.fetch_add(usable, std::memory_order_relaxed);
    Trace();
  }
  return p;
}

void Release(void* p) {
  if (!p) return;
  g_live_bytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

// Replaced for the whole benchmark program; aligned forms stay the library's (nothing on the
// game's paths asks for them).
void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace ht {
namespace {

class StepCounter : public StepObserver {
 public:
  void StepBegan() override {
    g_in_step.store(true, std::memory_order_relaxed);
    began_ = std::chrono::steady_clock::now();
  }
  void StepEnded() override {
    const auto now = std::chrono::steady_clock::now();
    g_in_step.store(false, std::memory_order_relaxed);
    if (recording_) ms_.push_back(std::chrono::duration<double, std::milli>(now - began_).count());
  }
  void Record(bool on) {
    recording_ = on;
    if (on) ms_.reserve(ms_.size() + 4096);  // outside the steps: no allocation counted
  }
  std::vector<double>& ms() { return ms_; }

 private:
  std::chrono::steady_clock::time_point began_;
  bool recording_ = false;
  std::vector<double> ms_;
};

int Creatures(const GameManager& gm) {
  int n = static_cast<int>(AgentManager::instance ? AgentManager::instance->agents.size() : 0);
  return n + gm.TeamCount;  // the leaders
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

struct Town {
  int64_t live_bytes = 0;  // the scene's heap, full and settled
  int creatures = 0;
};

/// Loads the large town filled with `civilians` and lets it settle for a few frames.
Town Fill(Engine& engine, int civilians, int64_t before) {
  SceneSettings s;
  s.large_city = true;
  s.prefill = true;
  s.max_civilians = civilians;
  RegisterScenes(engine, s);
  engine.LoadScene("arena");
  engine.RunFrames(5, Clock::kFixedStep);
  return {g_live_bytes.load() - before, Creatures(*GameManager::instance)};
}

void BM_CrowdStep(benchmark::State& state) {
  const int civilians = static_cast<int>(state.range(0));
  constexpr int kWarmSteps = 100, kTimedSteps = 400;
  Log::SetStderrEnabled(false);
  Town half, full;
  std::vector<double> ms;
  int64_t allocs = 0, alloc_bytes = 0, steps = 0;
  double creature_steps = 0;
  for (auto _ : state) {
    {
      const int64_t before = g_live_bytes.load();
      Engine engine;
      half = Fill(engine, civilians / 2, before);
    }
    const int64_t before = g_live_bytes.load();
    Engine engine;
    full = Fill(engine, civilians, before);
    GameManager* gm = GameManager::instance.get();
    UISystem::Get().Click("ButtonPlay");
    StepCounter counter;
    engine.set_step_observer(&counter);
    for (int i = 0; i < kWarmSteps; ++i) engine.Frame(Clock::kFixedStep);
    counter.Record(true);
    g_step_allocs = 0;
    g_step_alloc_bytes = 0;
    for (int i = 0; i < kTimedSteps && gm->StartRound; ++i) {
      engine.Frame(Clock::kFixedStep);
      creature_steps += Creatures(*gm);
    }
    counter.Record(false);
    engine.set_step_observer(nullptr);
    allocs += g_step_allocs.load();
    alloc_bytes += g_step_alloc_bytes.load();
    steps += static_cast<int64_t>(counter.ms().size());
    ms.insert(ms.end(), counter.ms().begin(), counter.ms().end());
  }
  double total_ms = 0;
  for (double m : ms) total_ms += m;
  state.counters["creatures"] = full.creatures;
  state.counters["step_ms_median"] = Quantile(ms, 0.5);
  state.counters["step_ms_p99"] = Quantile(ms, 0.99);
  state.counters["ns_per_creature_step"] = creature_steps > 0 ? total_ms * 1e6 / creature_steps : 0;
  state.counters["allocs_per_step"] =
      steps > 0 ? static_cast<double>(allocs) / static_cast<double>(steps) : 0;
  state.counters["alloc_bytes_per_step"] =
      steps > 0 ? static_cast<double>(alloc_bytes) / static_cast<double>(steps) : 0;
  state.counters["scene_mb"] = static_cast<double>(full.live_bytes) / 1e6;
  state.counters["bytes_per_creature"] =
      full.creatures > half.creatures ? static_cast<double>(full.live_bytes - half.live_bytes) /
                                            static_cast<double>(full.creatures - half.creatures)
                                      : 0;
  Log::SetStderrEnabled(true);
}
BENCHMARK(BM_CrowdStep)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace ht

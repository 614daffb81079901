// A big town full at once (--city large --prefill): wall time of a physics step, heap
// allocations made inside steps once the round runs (spawns and captures included), and the
// heap a creature holds with its child objects. The counters come from this program's own
// operator new, which counts only while a step runs (allocations) or always (live bytes). The ad
// services' threads run their jobs beside the steps, on wall time: theirs are not a step's.
//
// Counters: step_ms_median, step_ms_p99, ns_per_creature_step, allocs_per_step,
// alloc_bytes_per_step, bytes_per_creature (the live heap the scene grows by per creature, from
// half the civilians to all of them: what the scene keeps whatever its crowd cancels out),
// scene_mb (the whole scene's live heap), animators_awake (animators evaluated in a frame at the
// end of the run, out of animators_live).
//
// BM_CreatureSpawn builds civilians from their template outside any step: allocations and
// bytes per spawn, first into a fresh scene and then again once earlier ones were removed
// (warm), and the heap a creature keeps (kept_object_bytes_per_spawn: of it, what objects,
// components and their lists hold in the object heap). HT_SPAWN_BREAKDOWN=1 prints the allocations
// of the first batch by size, next to the sizes of the parts a creature is made of.

#include <benchmark/benchmark.h>

#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>
#include <thread>
#include <vector>

#include "arena/agent_controller.hpp"
#include "arena/agent_manager.hpp"
#include "arena/face_camera.hpp"
#include "arena/game_manager.hpp"
#include "bench_support.hpp"
#include "content/scenes.hpp"
#include "platform/ad_clients.hpp"
#include "platform/animation/animation_clip_player.hpp"
#include "platform/animation/animation_system.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_corridor.hpp"
#include "platform/navigation/nav_crowd_agent.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/navigation/off_mesh_link.hpp"
#include "platform/object_heap.hpp"
#include "platform/physics/collider.hpp"
#include "platform/render/looks.hpp"
#include "platform/template.hpp"
#include "platform/ui/ui_system.hpp"
#include "platform/ui/world_text.hpp"

namespace {

std::atomic<int64_t> g_live_bytes{0};
std::atomic<int64_t> g_step_allocs{0};
std::atomic<int64_t> g_step_alloc_bytes{0};
std::atomic<bool> g_in_step{false};
// HT_STEP_ALLOC_TRACE=N: the first N allocations made inside timed steps print a backtrace
// (the warm-up's steps are not timed).
int g_traces_left = -1;
std::atomic<bool> g_timed{false};
bool g_tracing = false;
// Allocations by usable size while g_histogram is on: bins of 16 bytes, the last one open.
constexpr int kSizeBins = 64;
std::atomic<bool> g_histogram{false};
int64_t g_bin_count[kSizeBins], g_bin_bytes[kSizeBins];
int64_t g_counted_allocs = 0, g_counted_bytes = 0;
int g_spawn_traces = 0;  // HT_SPAWN_TRACE=N: backtraces of the first N allocations of a spawn
// The ad services' own threads run their jobs on wall time, beside the steps, not in them.
std::atomic<std::thread::id> g_ad_threads[2];

bool OnAdThread() {
  const std::thread::id self = std::this_thread::get_id();
  return self == g_ad_threads[0].load(std::memory_order_relaxed) ||
         self == g_ad_threads[1].load(std::memory_order_relaxed);
}

void Trace() {
  if (g_traces_left < 0) {
    const char* env = std::getenv("HT_STEP_ALLOC_TRACE");
    g_traces_left = env ? std::atoi(env) : 0;
  }
  if (g_traces_left == 0 || g_tracing || !g_timed.load(std::memory_order_relaxed)) return;
  --g_traces_left;
  g_tracing = true;  // backtrace may allocate
  void* frames[24];
  const int n = backtrace(frames, 24);
  static const char kRule[] = "---- allocation in a step\n";
  (void)!write(2, kRule, sizeof kRule - 1);
  backtrace_symbols_fd(frames, n, 2);
  g_tracing = false;
}

void* Allocate(size_t n, size_t align = 0) {
  if (n == 0) n = 1;
  void* p = nullptr;
  if (align <= alignof(std::max_align_t)) {
    p = std::malloc(n);
  } else if (posix_memalign(&p, align, n) != 0) {
    p = nullptr;
  }
  if (!p) throw std::bad_alloc();
  const auto usable = static_cast<int64_t>(malloc_usable_size(p));
  g_live_bytes.fetch_add(usable, std::memory_order_relaxed);
  if (g_histogram.load(std::memory_order_relaxed)) {
    const int bin = static_cast<int>(std::min<int64_t>(usable / 16, kSizeBins - 1));
    ++g_bin_count[bin];
    g_bin_bytes[bin] += usable;
    ++g_counted_allocs;
    g_counted_bytes += usable;
    if (g_spawn_traces > 0 && !g_tracing) {
      --g_spawn_traces;
      g_tracing = true;
      void* frames[16];
      const int depth = backtrace(frames, 16);
      char line[64];
      const int len = std::snprintf(line, sizeof line, "---- %zu bytes in a spawn\n",
                                    static_cast<size_t>(usable));
      (void)!write(2, line, static_cast<size_t>(len));
      backtrace_symbols_fd(frames, depth, 2);
      g_tracing = false;
    }
  }
  if (g_in_step.load(std::memory_order_relaxed) && !OnAdThread()) {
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

// Replaced for the whole benchmark program, aligned forms too: the crowd keeps cache-line
// aligned records per agent.
void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void* operator new(size_t n, std::align_val_t a) { return Allocate(n, static_cast<size_t>(a)); }
void* operator new[](size_t n, std::align_val_t a) { return Allocate(n, static_cast<size_t>(a)); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }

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

/// The live heap: what this program's operator new handed out, plus what objects and
/// components hold in the object heap (which takes its blocks from the system directly).
int64_t LiveBytes() {
  return g_live_bytes.load() + static_cast<int64_t>(object_heap::stats().live_bytes);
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
  return {LiveBytes() - before, Creatures(*GameManager::instance)};
}

void BM_CrowdStep(benchmark::State& state) {
  const int civilians = static_cast<int>(state.range(0));
  constexpr int kWarmSteps = 100, kTimedSteps = 400;
  Log::SetStderrEnabled(false);
  Town half, full;
  std::vector<double> ms;
  int64_t allocs = 0, alloc_bytes = 0, steps = 0;
  double creature_steps = 0;
  size_t animators_awake = 0, animators_live = 0;
  for (auto _ : state) {
    {
      const int64_t before = LiveBytes();
      Engine engine;
      half = Fill(engine, civilians / 2, before);
    }
    const int64_t before = LiveBytes();
    Engine engine;
    full = Fill(engine, civilians, before);
    GameManager* gm = GameManager::instance.get();
    UISystem::Get().Click("ButtonPlay");
    g_ad_threads[0] = VideoAdClient::Get().worker().threadId();
    g_ad_threads[1] = AdNetworkClient::Get().worker().threadId();
    StepCounter counter;
    engine.set_step_observer(&counter);
    for (int i = 0; i < kWarmSteps; ++i) engine.Frame(Clock::kFixedStep);
    counter.Record(true);
    g_step_allocs = 0;
    g_step_alloc_bytes = 0;
    const size_t blocks = object_heap::stats().blocks;  // a new block is an allocation too
    g_timed = true;
    for (int i = 0; i < kTimedSteps && gm->StartRound; ++i) {
      engine.Frame(Clock::kFixedStep);
      creature_steps += Creatures(*gm);
    }
    counter.Record(false);
    g_timed = false;
    engine.set_step_observer(nullptr);
    animators_awake = AnimationSystem::Get().awake_animator_count();
    animators_live = AnimationSystem::Get().animator_count();
    allocs += g_step_allocs.load() + static_cast<int64_t>(object_heap::stats().blocks - blocks);
    alloc_bytes += g_step_alloc_bytes.load();
    steps += static_cast<int64_t>(counter.ms().size());
    ms.insert(ms.end(), counter.ms().begin(), counter.ms().end());
  }
  double total_ms = 0;
  for (double m : ms) total_ms += m;
  state.counters["creatures"] = full.creatures;
  state.counters["step_ms_median"] = bench::Percentile(ms, 0.5);
  state.counters["step_ms_p99"] = bench::Percentile(ms, 0.99);
  state.counters["ns_per_creature_step"] = creature_steps > 0 ? total_ms * 1e6 / creature_steps : 0;
  state.counters["allocs_per_step"] =
      steps > 0 ? static_cast<double>(allocs) / static_cast<double>(steps) : 0;
  state.counters["alloc_bytes_per_step"] =
      steps > 0 ? static_cast<double>(alloc_bytes) / static_cast<double>(steps) : 0;
  state.counters["animators_awake"] = static_cast<double>(animators_awake);
  state.counters["animators_live"] = static_cast<double>(animators_live);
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

struct SpawnBatch {
  double allocs = 0, bytes = 0, kept = 0;  // per spawn
  double kept_objects = 0;                 // of kept: objects, components and their lists
};

/// Builds `n` civilians from the first civilian template, counting what that allocates.
SpawnBatch Spawn(Engine& engine, int n, std::vector<Ref<AgentController>>& out) {
  const Template<AgentController>& tpl = GameManager::instance->PeopleSettings.PeopleList[0];
  std::fill(std::begin(g_bin_count), std::end(g_bin_count), 0);
  std::fill(std::begin(g_bin_bytes), std::end(g_bin_bytes), 0);
  out.reserve(out.size() + static_cast<size_t>(n));
  g_counted_allocs = g_counted_bytes = 0;
  const int64_t before = LiveBytes();
  const auto objects_before = static_cast<int64_t>(object_heap::stats().live_bytes);
  g_histogram = true;
  for (int i = 0; i < n; ++i) {
    AgentController* c = Instantiate(tpl, {static_cast<float>(i % 50), 0, 0});
    c->SetSkinAnimator(0);
    out.push_back(c);
  }
  g_histogram = false;
  engine.RunFrames(1, Clock::kFixedStep);  // Start and a frame, as a spawned civilian gets
  const double k = n;
  const auto objects = static_cast<int64_t>(object_heap::stats().live_bytes) - objects_before;
  return {static_cast<double>(g_counted_allocs) / k, static_cast<double>(g_counted_bytes) / k,
          static_cast<double>(LiveBytes() - before) / k, static_cast<double>(objects) / k};
}

void PrintBreakdown(int n) {
  std::fprintf(stderr, "allocations per creature spawn, by usable size (bytes):\n");
  for (int b = 0; b < kSizeBins; ++b) {
    if (g_bin_count[b] == 0) continue;
    const double k = n;
    std::fprintf(stderr, "  %5d%s  %6.2f allocs  %8.1f bytes\n", b * 16,
                 b == kSizeBins - 1 ? "+" : " ", static_cast<double>(g_bin_count[b]) / k,
                 static_cast<double>(g_bin_bytes[b]) / k);
  }
  std::fprintf(stderr,
               "sizeof: GameObject %zu (Transform %zu), AgentController %zu, NavMeshAgent %zu, "
               "SphereCollider %zu, Figure %zu, Animator %zu, Animation %zu, TextMesh %zu, "
               "FaceCamera %zu, ShapeLook %zu, Ref %zu\n",
               sizeof(GameObject), sizeof(Transform), sizeof(AgentController), sizeof(NavMeshAgent),
               sizeof(SphereCollider), sizeof(Figure), sizeof(Animator), sizeof(Animation),
               sizeof(TextMesh), sizeof(FaceCamera), sizeof(ShapeLook), sizeof(Ref<GameObject>));
  std::fprintf(stderr, "crowd slot: NavCrowdAgent %zu, NavCorridor %zu, OffMeshLinkData %zu\n",
               sizeof(NavCrowdAgent), sizeof(NavCorridor), sizeof(OffMeshLinkData));
}

void BM_CreatureSpawn(benchmark::State& state) {
  constexpr int kSpawns = 1000;
  Log::SetStderrEnabled(false);
  SpawnBatch cold, warm;
  for (auto _ : state) {
    Engine engine;
    Fill(engine, 200, LiveBytes());
    std::vector<Ref<AgentController>> spawned;
    if (const char* env = std::getenv("HT_SPAWN_TRACE")) g_spawn_traces = std::atoi(env);
    cold = Spawn(engine, kSpawns, spawned);
    g_spawn_traces = 0;
    if (std::getenv("HT_SPAWN_BREAKDOWN")) PrintBreakdown(kSpawns);
    for (const Ref<AgentController>& c : spawned)
      if (c) Destroy(&c->gameObject());
    spawned.clear();
    engine.RunFrames(1, Clock::kFixedStep);
    warm = Spawn(engine, kSpawns, spawned);
  }
  state.counters["allocs_per_spawn"] = cold.allocs;
  state.counters["alloc_bytes_per_spawn"] = cold.bytes;
  state.counters["kept_bytes_per_spawn"] = cold.kept;
  state.counters["kept_object_bytes_per_spawn"] = cold.kept_objects;
  state.counters["allocs_per_spawn_warm"] = warm.allocs;
  state.counters["alloc_bytes_per_spawn_warm"] = warm.bytes;
  Log::SetStderrEnabled(true);
}
BENCHMARK(BM_CreatureSpawn)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ht

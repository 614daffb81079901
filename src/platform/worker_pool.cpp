#include "platform/worker_pool.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/log.hpp"

// The browser build has no threads unless emscripten was told to make them.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define HT_POOL_THREADS 0
#else
#define HT_POOL_THREADS 1
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif

#if HT_POOL_THREADS && defined(__linux__)
#include <sched.h>
#endif

namespace ht {

namespace {

#if HT_POOL_THREADS
// Spins before sleeping: the shared parts of one step follow each other after serial ones of up
// to about a millisecond in a big town, and a sleeping thread takes tens of µs to wake, each
// woken one waking the next (a quarter of a millisecond before the last of eight starts).
constexpr auto kSpinTime = std::chrono::microseconds(2000);
constexpr int kSpinsPerClockRead = 64;
constexpr int kPauseSpins = 2000;  // some tens of µs of plain spinning first

constexpr int kCallerSpins = 64;  // about 2 µs

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

int UsableProcessors() {
#if defined(__linux__)
  // What taskset or a container lets us run on, not every core of the machine.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
#endif

int Clamp(int threads) { return std::clamp(threads, 1, WorkerPool::kMaxThreads); }

}  // namespace

#if HT_POOL_THREADS
// Threads claim chunks one at a time from a shared counter, so a worker that is slow to wake
// (a busy machine) leaves its share to those that are running instead of holding them up.
// Which thread runs a chunk does not matter: a chunk covers the same indexes either way.
struct WorkerPool::Shared {
  // `claim` holds the job's number above kJobShift, then its chunk count, then its next
  // unclaimed chunk (8 bits each: kMaxChunks chunks at most). A claim word that still has an
  // unclaimed chunk belongs to a job that has not ended.
  static constexpr int kJobShift = 16;
  static_assert(kMaxChunks < 256);

  std::mutex mutex;
  std::condition_variable wake;  // workers: a new job was posted, or stop
  uint64_t job = 0;              // guarded by mutex
  bool stop = false;             // guarded by mutex
  std::atomic<uint64_t> claim{0};
  std::atomic<size_t> finished{0};  // chunks of the current job that have run
  // The job, written before `claim` names it. A thread that read them for an older job finds
  // out when its claim fails, so they are atomics only to make that early read well defined.
  std::atomic<void*> fn{nullptr};
  std::atomic<ChunkFn> call{nullptr};
  std::atomic<size_t> count{0};
  std::vector<std::thread> workers;

  /// Runs chunks of job `job_number` until none is left.
  void RunChunks(uint64_t job_number) {
    uint64_t c = claim.load(std::memory_order_acquire);
    while ((c >> kJobShift) == job_number) {
      const size_t k = static_cast<size_t>(c >> 8 & 0xff), i = static_cast<size_t>(c & 0xff);
      if (i >= k) break;
      void* const f = fn.load(std::memory_order_relaxed);
      const ChunkFn run = call.load(std::memory_order_relaxed);
      const size_t n = count.load(std::memory_order_relaxed);
      // Won: the job cannot change before this chunk has run, so what was read above is it.
      if (claim.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel,
                                      std::memory_order_acquire)) {
        run(f, i, n * i / k, n * (i + 1) / k);
        finished.fetch_add(1, std::memory_order_acq_rel);
        c = claim.load(std::memory_order_acquire);
      }
    }
  }

  void Work() {
    uint64_t seen = 0;
    for (;;) {
      const auto posted = [&] { return claim.load(std::memory_order_acquire) >> kJobShift; };
      const auto idle_since = std::chrono::steady_clock::now();
      for (int s = 1; posted() == seen; ++s) {
        if (s <= kPauseSpins) {
          Relax();
          continue;
        }
        // Then the core is offered away at each look: where the machine has fewer free cores
        // than the pool has threads, a spinning worker would hold up the thread it waits for.
        std::this_thread::yield();
        if (s % kSpinsPerClockRead == 0 &&
            std::chrono::steady_clock::now() - idle_since > kSpinTime)
          break;
      }
      if (posted() == seen) {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stop || job != seen; });
        if (stop) return;
      }
      seen = posted();
      // Waking a thread costs its waker tens of microseconds (far more in a virtual machine):
      // each woken worker wakes the next while chunks are left, so the caller pays for one.
      const uint64_t c = claim.load(std::memory_order_acquire);
      if ((c >> kJobShift) == seen && (c & 0xff) + 1 < (c >> 8 & 0xff)) wake.notify_one();
      RunChunks(seen);
    }
  }
};
#else
struct WorkerPool::Shared {};
#endif

WorkerPool::WorkerPool(int threads) : threads_(threads <= 0 ? DefaultThreads() : Clamp(threads)) {
#if !HT_POOL_THREADS
  threads_ = 1;
#endif
}

WorkerPool::WorkerPool(Engine& engine) : WorkerPool(engine.options().threads) {}

WorkerPool::~WorkerPool() {
#if HT_POOL_THREADS
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->wake.notify_all();
  for (std::thread& t : shared_->workers) t.join();
#endif
}

WorkerPool& WorkerPool::Get() { return Engine::current().Service<WorkerPool>(); }

void WorkerPool::Start() {
#if HT_POOL_THREADS
  shared_ = std::make_unique<Shared>();
  shared_->workers.reserve(static_cast<size_t>(threads_ - 1));
  try {
    for (int i = 1; i < threads_; ++i)
      shared_->workers.emplace_back([s = shared_.get()] { s->Work(); });
  } catch (const std::system_error& e) {
    Log::Warning("Worker threads: only {} of {} could start ({}); going on with those",
                 shared_->workers.size() + 1, threads_, e.what());
  }
  // Chunks go to whichever threads there are: fewer workers only means less sharing.
#endif
}

int WorkerPool::DefaultThreadsFor(int processors, const char* setting) {
  if (setting && *setting) {
    const std::string_view text = setting;
    if (text.size() > 3) return 0;
    int value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= kMaxThreads ? value : 0;
  }
  return processors <= 2 ? 1 : std::min(processors, kDefaultCap);
}

int WorkerPool::DefaultThreads() {
#if !HT_POOL_THREADS
  return 1;
#else
  const int processors = UsableProcessors();
  const char* setting = std::getenv("HORDETOWN_THREADS");
  if (const int n = DefaultThreadsFor(processors, setting); n > 0) return n;
  Log::Warning("HORDETOWN_THREADS='{}' is not a whole number from 1 to {}; ignored", setting,
               kMaxThreads);
  return DefaultThreadsFor(processors, nullptr);
#endif
}

size_t WorkerPool::ChunksFor(size_t count, size_t min_chunk, size_t per_thread) const {
  if (count == 0) return 0;
  const size_t most = count / std::max<size_t>(min_chunk, 1);
  const size_t shares = std::clamp<size_t>(most, 1, static_cast<size_t>(threads_));
  if (shares == 1) return 1;
  return std::min({shares * std::max<size_t>(per_thread, 1), count, kMaxChunks});
}

void WorkerPool::Run(void* fn, ChunkFn call, size_t count, size_t chunks) {
#if HT_POOL_THREADS
  if (!shared_) Start();
  Shared& s = *shared_;
  s.fn.store(fn, std::memory_order_relaxed);
  s.call.store(call, std::memory_order_relaxed);
  s.count.store(count, std::memory_order_relaxed);
  s.finished.store(0, std::memory_order_relaxed);
  uint64_t job = 0;
  {
    std::lock_guard lock(s.mutex);
    job = ++s.job;
    s.claim.store(job << Shared::kJobShift | uint64_t{chunks} << 8, std::memory_order_release);
  }
  s.wake.notify_one();  // the rest are woken by the workers themselves
  s.RunChunks(job);
  // Every chunk left is running on a worker that woke for it: wait without sleeping, which
  // would hand this thread (and its warm cache) to whichever core frees up first. Soon yield,
  // though: the system often wakes a worker on its waker's core.
  for (int i = 0; s.finished.load(std::memory_order_acquire) != chunks; ++i) {
    if (i < kCallerSpins) {
      Relax();
    } else {
      std::this_thread::yield();
    }
  }
#else
  for (size_t k = 0; k < chunks; ++k) call(fn, k, count * k / chunks, count * (k + 1) / chunks);
#endif
}

}  // namespace ht

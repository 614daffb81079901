#pragma once
// A fixed set of worker threads, started once, that run one parallel-for at a time with the
// calling thread taking part. Work is cut into static chunks (chunk k always covers the same
// indexes for the same count), so a caller that gives each chunk its own output buffer and
// reads them back in chunk order gets the same result whatever the thread count, and whichever
// thread ran which chunk.
//
// One thread means no threads at all: ParallelFor then calls the function once, inline. The
// browser build has no threads and is always single-threaded.
//
// The workers start with the first call that has work to share, so a game that never needs them
// runs none. A call costs no heap allocation: the function is passed by address, never copied. A
// ParallelFor made while another one runs (from inside a chunk, or from a second thread) runs
// inline on its caller, so nesting cannot deadlock.

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "platform/engine.hpp"

namespace ht {

class WorkerPool : public EngineService {
 public:
  /// Most threads the pool runs, the caller's included; more rarely pays for the game's phases.
  static constexpr int kMaxThreads = 64;
  /// The default stops here: past it, waking the workers costs more than they give back.
  static constexpr int kDefaultCap = 8;
  /// False in the browser build (no threads there): every pool has one thread.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  static constexpr bool kHasThreads = false;
#else
  static constexpr bool kHasThreads = true;
#endif

  /// `threads` counts the caller; 0 asks for DefaultThreads(). Values above kMaxThreads are
  /// capped.
  explicit WorkerPool(int threads);
  /// The engine's pool, sized by EngineOptions::threads.
  explicit WorkerPool(Engine& engine);
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// The pool of the current engine (created on first use).
  static WorkerPool& Get();

  /// What pays on this machine: HORDETOWN_THREADS when it is set (a whole number from 1 to
  /// kMaxThreads; anything else is reported and ignored), else the processors this
  /// process may run on, up to kDefaultCap, and 1 with two or fewer (a second thread fights
  /// the renderer and the system for the same cores there).
  static int DefaultThreads();
  /// The same, for a given processor count and HORDETOWN_THREADS text (null: unset); a bad
  /// text yields 0. Tests call this.
  static int DefaultThreadsFor(int processors, const char* setting);

  /// Threads the pool shares work among, the caller's included (1 to kMaxThreads); should the
  /// system refuse some, the others take their chunks.
  int threads() const { return threads_; }

  /// Most chunks one call is cut into.
  static constexpr size_t kMaxChunks = 255;

  /// Shares [0, count) among at most threads() threads, each share at least `min_chunk`
  /// indexes, each cut into `per_thread` chunks (kMaxChunks at most in all; one chunk when there
  /// is one share), and calls fn(chunk, begin, end) once for each,
  /// chunk k covering [count*k/chunks, count*(k+1)/chunks), then returns when all are done. The
  /// caller runs chunks too; which thread runs which chunk varies. Returns the number of chunks
  /// (0 for no work). `fn` must not throw, and chunks may run at the same time: each writes only
  /// its own data. Several chunks per thread let those running take the share of one that is
  /// late or slow, for work whose result does not depend on where the chunks are cut.
  template <class F>
  size_t ParallelFor(size_t count, size_t min_chunk, F&& fn, size_t per_thread = 1);

  /// Chunks ParallelFor would cut `count` indexes into.
  size_t ChunksFor(size_t count, size_t min_chunk, size_t per_thread = 1) const;

 private:
  using ChunkFn = void (*)(void* fn, size_t chunk, size_t begin, size_t end);
  struct Shared;

  void Start();
  void Run(void* fn, ChunkFn call, size_t count, size_t chunks);

  int threads_ = 1;
  std::unique_ptr<Shared> shared_;  // the workers, started by the first call that shares work
  std::atomic<bool> busy_{false};
};

template <class F>
size_t WorkerPool::ParallelFor(size_t count, size_t min_chunk, F&& fn, size_t per_thread) {
  const size_t chunks = ChunksFor(count, min_chunk, per_thread);
  if (chunks == 0) return 0;
  bool idle = false;
  if (chunks == 1 || threads_ == 1 || !busy_.compare_exchange_strong(idle, true)) {
    if (chunks == 1) {
      fn(size_t{0}, size_t{0}, count);
    } else {
      // Busy elsewhere: the same chunks, one after another on this thread.
      for (size_t k = 0; k < chunks; ++k) fn(k, count * k / chunks, count * (k + 1) / chunks);
    }
    return chunks;
  }
  using Fn = std::remove_reference_t<F>;
  Run(
      const_cast<void*>(static_cast<const void*>(&fn)),
      [](void* f, size_t chunk, size_t begin, size_t end) {
        (*static_cast<Fn*>(f))(chunk, begin, end);
      },
      count, chunks);
  busy_.store(false, std::memory_order_release);
  return chunks;
}

}  // namespace ht

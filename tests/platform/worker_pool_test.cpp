// The worker pool: every index once, in the documented chunks, on as many threads as asked;
// calls back to back and from inside a chunk; the default thread count; the FixedUpdate walk
// that looks ahead over it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/worker_pool.hpp"
#include "platform/world.hpp"

namespace ht {
namespace {

struct Chunk {
  size_t begin = 0, end = 0;
  bool ran = false;
};

TEST(WorkerPoolTest, EveryIndexRunsOnceInTheDocumentedChunks) {
  if (!WorkerPool::kHasThreads) {
    EXPECT_EQ(WorkerPool(8).threads(), 1);
    GTEST_SKIP() << "no threads in this build";
  }
  struct Case {
    int threads;
    size_t count, min_chunk, chunks;
    size_t per_thread = 1;
  };
  const Case cases[] = {
      {1, 1000, 1, 1},      {2, 1000, 1, 2},
      {3, 1000, 1, 3},      {8, 1000, 1, 8},
      {8, 1000, 300, 3},  // no share shorter than asked
      {8, 5, 1, 5},         {8, 1, 1, 1},
      {8, 0, 1, 0},         {4, 7, 0, 4},
      {8, 999, 2000, 1},                              // too little to share: runs inline
      {3, 1000, 1, 12, 4},  {8, 1000, 300, 9, 3},     // shares cut finer
      {8, 5, 1, 5, 4},      {1, 1000, 1, 1, 4},       // never a chunk without an index; one thread
      {8, 999, 2000, 1, 4}, {64, 100000, 1, 255, 8},  // inline; at most kMaxChunks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.threads << " threads, " << c.count << " indexes, shares of " << c.min_chunk
                 << " cut in " << c.per_thread);
    WorkerPool pool(c.threads);
    ASSERT_EQ(pool.threads(), c.threads);
    EXPECT_EQ(pool.ChunksFor(c.count, c.min_chunk, c.per_thread), c.chunks);
    std::vector<std::atomic<int>> hits(c.count);
    std::vector<Chunk> seen(WorkerPool::kMaxChunks);
    const size_t chunks = pool.ParallelFor(
        c.count, c.min_chunk,
        [&](size_t k, size_t b, size_t e) {
          seen[k] = {b, e, true};
          for (size_t i = b; i < e; ++i) hits[i].fetch_add(1);
        },
        c.per_thread);
    ASSERT_EQ(chunks, c.chunks);
    for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(hits[i].load(), 1) << "index " << i;
    for (size_t k = 0; k < seen.size(); ++k) {
      ASSERT_EQ(seen[k].ran, k < chunks) << "chunk " << k;
      if (!seen[k].ran) continue;
      EXPECT_EQ(seen[k].begin, c.count * k / chunks);
      EXPECT_EQ(seen[k].end, c.count * (k + 1) / chunks);
    }
  }
}

TEST(WorkerPoolTest, ChunksRunAtTheSameTimeOnThreadsOfTheirOwn) {
  if (!WorkerPool::kHasThreads) GTEST_SKIP() << "no threads in this build";
  // Each chunk waits until every chunk has started: only threads of their own get them there.
  // (A pool that ran them one after another would give up after the wait below.)
  for (int threads : {2, 5}) {
    WorkerPool pool(threads);
    std::atomic<int> started{0};
    std::vector<std::thread::id> ran_on(static_cast<size_t>(threads));
    bool all_met = true;
    std::vector<char> met(static_cast<size_t>(threads));
    pool.ParallelFor(static_cast<size_t>(threads), 1, [&](size_t k, size_t, size_t) {
      ran_on[k] = std::this_thread::get_id();
      started.fetch_add(1);
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (started.load() < threads && std::chrono::steady_clock::now() < give_up)
        std::this_thread::yield();
      met[k] = started.load() == threads;
    });
    for (char m : met) all_met = all_met && m;
    EXPECT_TRUE(all_met) << threads << " threads: the chunks did not all run at once";
    EXPECT_EQ(std::set<std::thread::id>(ran_on.begin(), ran_on.end()).size(),
              static_cast<size_t>(threads));
  }
}

TEST(WorkerPoolTest, CallsBackToBackSeeEachOthersResults) {
  if (!WorkerPool::kHasThreads) {
    EXPECT_EQ(WorkerPool(8).threads(), 1);
    GTEST_SKIP() << "no threads in this build";
  }
  // Each call reads what the one before wrote on other threads: a lost wake-up or an early
  // return would show as a wrong sum (or hang).
  WorkerPool pool(4);
  std::vector<uint64_t> values(4096, 1);
  std::vector<uint64_t> partial(4);
  for (int round = 0; round < 3000; ++round) {
    pool.ParallelFor(values.size(), 1, [&](size_t k, size_t b, size_t e) {
      uint64_t sum = 0;
      for (size_t i = b; i < e; ++i) sum += values[i]++;
      partial[k] = sum;
    });
    const uint64_t sum = partial[0] + partial[1] + partial[2] + partial[3];
    ASSERT_EQ(sum, values.size() * static_cast<uint64_t>(round + 1)) << "round " << round;
  }
}

TEST(WorkerPoolTest, ACallFromInsideAChunkOrAnotherThreadRunsInline) {
  if (!WorkerPool::kHasThreads) {
    EXPECT_EQ(WorkerPool(8).threads(), 1);
    GTEST_SKIP() << "no threads in this build";
  }
  WorkerPool pool(4);
  std::atomic<int> inner{0};
  pool.ParallelFor(4, 1, [&](size_t, size_t, size_t) {
    // The pool is busy: these run on the calling worker, all of their chunks.
    const std::thread::id me = std::this_thread::get_id();
    pool.ParallelFor(8, 1, [&](size_t, size_t b, size_t e) {
      EXPECT_EQ(std::this_thread::get_id(), me);
      inner.fetch_add(static_cast<int>(e - b));
    });
  });
  EXPECT_EQ(inner.load(), 4 * 8);

  // Two threads share one pool: each call completes whole, whichever gets the workers.
  std::atomic<int> total{0};
  auto many = [&] {
    for (int i = 0; i < 300; ++i)
      pool.ParallelFor(
          100, 1, [&](size_t, size_t b, size_t e) { total.fetch_add(static_cast<int>(e - b)); });
  };
  std::thread other(many);
  many();
  other.join();
  EXPECT_EQ(total.load(), 2 * 300 * 100);
}

TEST(WorkerPoolTest, TheDefaultIsTheCoresUpToACapAndNoneWithTwoOrFewer) {
  struct Case {
    int processors;
    const char* setting;
    int threads;  // 0: the setting is refused
  };
  const Case cases[] = {
      {1, nullptr, 1}, {2, nullptr, 1}, {3, nullptr, 3}, {8, nullptr, 8}, {15, nullptr, 8},
      {15, "", 8},     {2, "6", 6},     {15, "1", 1},    {4, "64", 64},   {4, "65", 0},
      {4, "0", 0},     {4, "-2", 0},    {4, "3x", 0},    {4, " 3", 0},    {4, "99999999", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WorkerPool::DefaultThreadsFor(c.processors, c.setting), c.threads)
        << c.processors << " processors, HORDETOWN_THREADS=" << (c.setting ? c.setting : "(unset)");
  EXPECT_GE(WorkerPool::DefaultThreads(), 1);
  EXPECT_LE(WorkerPool::DefaultThreads(), WorkerPool::kMaxThreads);
  if (WorkerPool::kHasThreads) {
    EXPECT_EQ(WorkerPool(1000).threads(), WorkerPool::kMaxThreads);
  }
}

TEST(WorkerPoolTest, TheEnginesPoolHasTheThreadsItsOptionsAsk) {
  if (!WorkerPool::kHasThreads) {
    EXPECT_EQ(WorkerPool(8).threads(), 1);
    GTEST_SKIP() << "no threads in this build";
  }
  Log::SetStderrEnabled(false);
  for (int threads : {1, 3}) {
    EngineOptions o;
    o.threads = threads;
    Engine engine(o);
    EXPECT_EQ(WorkerPool::Get().threads(), threads);
  }
  Engine engine;
  EXPECT_EQ(WorkerPool::Get().threads(), WorkerPool::DefaultThreads());
  Log::SetStderrEnabled(true);
}

// Acts on the steps its turn comes round, or when poked by one before it in the walk; told idle
// ahead otherwise. Some poke a later one and say so, as a shot does. Watchers also act when a
// beacon has moved since they last looked; whoever moves it has the rest told again, as a
// leader picking a new move point does.
class Ticker : public Component {
 public:
  static inline int step = 0;
  static inline int beacon = 0;
  static inline std::vector<int>* calls = nullptr;
  int id = 0, period = 1;
  bool poked = false;
  bool watches = false, moves = false;
  int seen = 0;
  Ticker* pokes = nullptr;
  bool Due() const { return (step + id) % period == 0 || poked || (watches && seen != beacon); }
  bool IdleInFixedUpdate() const override { return !Due(); }
  void FixedUpdate() override {
    if (!Due()) return;
    calls->push_back(id);
    poked = false;
    seen = beacon;
    if (pokes && (step + id) % 3 == 0) {
      pokes->poked = true;
      Engine::current().world().ForgetLookAhead();
    }
    if (moves) {
      ++beacon;
      Engine::current().world().LookAheadAgain();
    }
  }
};

// Tells nothing ahead: always called.
class Plain : public Component {
 public:
  int id = 0;
  void FixedUpdate() override { Ticker::calls->push_back(-id); }
};

std::vector<int> TickerCalls(int threads) {
  std::vector<int> calls;
  Ticker::calls = &calls;
  Ticker::beacon = 0;
  {
    EngineOptions options;
    options.threads = threads;
    Engine engine(options);
    std::vector<Ticker*> tickers;
    for (int i = 0; i < 9000; ++i) {
      GameObject* o = GameObject::Create("t");
      if (i % 1000 == 500) o->AddComponent<Plain>()->id = i;
      auto* t = o->AddComponent<Ticker>();
      t->id = i;
      t->period = 50 + i % 7;
      t->watches = i % 97 == 3;
      t->moves = i % 1500 == 700;
      if (i % 2000 == 11) o->SetActive(false);  // never walked
      tickers.push_back(t);
    }
    for (int i = 0; i + 4000 < 9000; i += 1231)
      tickers[static_cast<size_t>(i)]->pokes = tickers[static_cast<size_t>(i + 4000)];
    for (Ticker::step = 0; Ticker::step < 12; ++Ticker::step) {
      calls.push_back(-1000000);  // a step begins
      engine.Frame(0.02);
    }
  }
  Ticker::calls = nullptr;
  return calls;
}

TEST(WorkerPoolTest, AWalkThatLooksAheadMakesTheCallsOfAPlainOne) {
  // One thread walks plainly; more tell the idle ones over the pool first. A poke or a moved
  // beacon that reaches a later component told idle must still reach it in the same walk.
  const std::vector<int> one = TickerCalls(1);
  ASSERT_GT(one.size(), 2000u);
  for (int threads : {2, 8}) EXPECT_EQ(TickerCalls(threads), one) << threads << " threads";
}

}  // namespace
}  // namespace ht

/*
 * Exercises a queue that takes callables from several threads and runs them on the thread that
 * drains it. The tests pin down three promises: items of one producer keep their order, a drain
 * runs only what was queued when it began, and an item that throws does not stop those behind it.
 */
#include "platform/dispatch_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/log.hpp"

namespace ht {
namespace {

TEST(DispatchQueueTest, ItemsFromManyThreadsAllRunOnTheMainThreadInEachThreadsOrder) {
  constexpr int kThreads = 8;
  constexpr int kItemsPerThread = 1000;
  DispatchQueue queue;
  const std::thread::id mainThread = std::this_thread::get_id();
  // Written only by items, i.e. only on the draining thread: no lock on purpose.
  std::vector<std::pair<int, int>> ran;
  int offMainThread = 0;

  // Raised after a producer's last Enqueue, so once it reads 8 all 8000 items have been queued.
  std::atomic<int> finished{0};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < kItemsPerThread; ++i) {
        queue.Enqueue([&, t, i] {
          if (std::this_thread::get_id() != mainThread) ++offMainThread;
          ran.emplace_back(t, i);
        });
      }
      ++finished;
    });
  }
  // Drain while the producers are still enqueuing, as the frame loop would.
  while (finished.load() < kThreads) queue.Drain();
  // Items can arrive after the loop's last drain took its batch, so one more drain is needed once
  // the producers are done.
  for (auto& p : producers) p.join();
  queue.Drain();

  EXPECT_EQ(queue.Pending(), 0u);
  EXPECT_EQ(offMainThread, 0);
  ASSERT_EQ(ran.size(), static_cast<size_t>(kThreads * kItemsPerThread));
  // next[t] is the index expected next from thread t. Together with the total of 8000, a gapless
  // run per thread rules out lost and doubled items. Order between threads is left open.
  std::vector<int> next(kThreads, 0);
  for (const auto& [t, i] : ran) {
    ASSERT_EQ(i, next[t]) << "thread " << t << " out of order";
    ++next[t];
  }
}

TEST(DispatchQueueTest, ItemsEnqueuedDuringADrainWaitForTheNextDrain) {
  DispatchQueue queue;
  std::vector<int> ran;
  queue.Enqueue([&] {
    ran.push_back(1);
    queue.Enqueue([&] { ran.push_back(3); });
  });
  queue.Enqueue([&] { ran.push_back(2); });
  EXPECT_EQ(queue.Pending(), 2u);

  queue.Drain();
  // Item 3 was queued before item 2 ran, but it joined after the drain had begun and so has to
  // wait.
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(queue.Pending(), 1u);
  queue.Drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(queue.Pending(), 0u);

  // An item that re-enqueues itself runs once per drain instead of looping forever.
  int runs = 0;
  // Captured by reference so that the function can name itself, which means it must outlive the
  // drains that run it.
  std::function<void()> again = [&] {
    ++runs;
    queue.Enqueue(again);
  };
  queue.Enqueue(again);
  queue.Drain();
  queue.Drain();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(queue.Pending(), 1u);
}

TEST(DispatchQueueTest, AThrowingItemIsLoggedOnceAndTheRestStillRun) {
  Log::SetStderrEnabled(false);
  LogCapture log;
  DispatchQueue queue;
  std::vector<int> ran;
  queue.Enqueue([&] { ran.push_back(1); });
  queue.Enqueue([] { throw std::runtime_error("boom"); });
  // An int is not a std::exception, so the queue has to catch more than that type. There is no
  // message to look for, hence the plain count of 2 below.
  queue.Enqueue([] { throw 42; });
  queue.Enqueue([&] { ran.push_back(4); });
  queue.Drain();
  Log::SetStderrEnabled(true);

  EXPECT_EQ(ran, (std::vector<int>{1, 4}));
  EXPECT_EQ(log.Count(LogLevel::Error), 2);
  EXPECT_EQ(log.Count(LogLevel::Error, "boom"), 1);
  EXPECT_EQ(queue.Pending(), 0u);
}

}  // namespace
}  // namespace ht

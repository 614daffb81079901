#pragma once
// Main-thread dispatch queue: any thread hands work to the main thread, which runs it once per
// frame (after Update). This is how a callback from a worker thread reaches game data safely.

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace ht {

class DispatchQueue {
 public:
  DispatchQueue() = default;
  DispatchQueue(const DispatchQueue&) = delete;
  DispatchQueue& operator=(const DispatchQueue&) = delete;

  /// Adds `item` to run at the next drain. Safe from any thread. An empty function is dropped
  /// with a warning.
  void Enqueue(std::function<void()> item);

  /// Main thread only. Runs, in enqueue order, every item queued before this call; items they
  /// enqueue wait for the next drain, so a drain always ends. An item that throws is logged as
  /// one error line and the rest still run.
  void Drain();

  /// Drops every item waiting for a drain (a mode was left: its work has nothing to run on).
  void Clear();

  /// Items waiting for a drain (not counting those the current drain has already taken).
  size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> items_;
};

}  // namespace ht

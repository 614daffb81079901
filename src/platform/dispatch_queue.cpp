#include "platform/dispatch_queue.hpp"

#include <exception>
#include <utility>

#include "platform/log.hpp"

namespace ht {

void DispatchQueue::Enqueue(std::function<void()> item) {
  if (!item) {
    Log::Warning("DispatchQueue: empty item ignored");
    return;
  }
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
}

void DispatchQueue::Drain() {
  // Take the batch under the lock, run it outside: items may enqueue (or other threads may)
  // without deadlock, and anything added now belongs to the next drain.
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(items_);
  }
  for (auto& item : batch) {
    try {
      item();
    } catch (const std::exception& e) {
      Log::Error("DispatchQueue: item threw: {}", e.what());
    } catch (...) {
      Log::Error("DispatchQueue: item threw a non-standard exception");
    }
  }
}

void DispatchQueue::Clear() {
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(items_);
  }
  // Destroyed outside the lock: an item's captures may enqueue from their destructors.
}

size_t DispatchQueue::Pending() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace ht

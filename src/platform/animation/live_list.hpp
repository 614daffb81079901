#pragma once
// A list of live components that an engine service walks every frame. Adding and removing are
// O(1) and never allocate once the list has grown; removal leaves a hole that the next walk
// closes, so the walk order stays the order of registration (seeded games depend on it).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ht {

template <class T>
class LiveList {
 public:
  /// `slot` is the member of T that remembers the item's place in the list.
  explicit LiveList(uint32_t T::*slot) : slot_(slot) {}

  void Add(T& item) {
    // Lists that are switched on and off often without a walk in between stay small.
    if (walking_ == 0 && holes_ > items_.size() / 2) Compact();
    item.*slot_ = static_cast<uint32_t>(items_.size());
    items_.push_back(&item);
  }

  void Remove(T& item) {
    const uint32_t i = item.*slot_;
    if (i >= items_.size() || items_[i] != &item) return;
    items_[i] = nullptr;
    ++holes_;
  }

  /// Calls f(T&) for every item listed when the walk begins. Items removed during the walk are
  /// skipped if not yet reached; items added during it wait for the next walk.
  template <class F>
  void Walk(F&& f) {
    if (holes_ > 0 && walking_ == 0) Compact();
    ++walking_;
    const size_t n = items_.size();
    for (size_t i = 0; i < n; ++i)
      if (T* t = items_[i]) f(*t);
    --walking_;
  }

  size_t size() const { return items_.size() - holes_; }

 private:
  void Compact() {
    size_t w = 0;
    for (T* t : items_) {
      if (!t) continue;
      t->*slot_ = static_cast<uint32_t>(w);
      items_[w++] = t;
    }
    items_.resize(w);
    holes_ = 0;
  }

  uint32_t T::*slot_;
  std::vector<T*> items_;
  size_t holes_ = 0;
  int walking_ = 0;
};

}  // namespace ht

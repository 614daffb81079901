#pragma once
// A list of live components that an engine service walks every frame. Adding and removing are
// O(1) and never allocate once the list has grown; removal leaves a hole that the next walk
// closes, so the walk order stays the order of registration (seeded games depend on it).

#include <cstddef>
#include <cstdint>

#include "platform/stable_list.hpp"

namespace ht {

template <class T>
class LiveList {
 public:
  /// `slot` is the member of T that remembers the item's place in the list.
  explicit LiveList(uint32_t T::*slot) : slot_(slot), items_(SlotMember<T>{slot}) {}

  void Add(T& item) {
    // Lists that are switched on and off often without a walk in between stay small.
    items_.CompactIf(kCompactOnAdd);
    item.*slot_ = items_.Append(&item);
  }

  /// Room for `more` items past the slots there are.
  void Reserve(size_t more) { items_.Reserve(more); }

  void Remove(T& item) { items_.Remove(item.*slot_, &item); }

  /// Calls f(T&) for every item listed when the walk begins. Items removed during the walk are
  /// skipped if not yet reached; items added during it wait for the next walk.
  template <class F>
  void Walk(F&& f) {
    items_.CompactIf(kCompactAnyHole);
    items_.Walk([&f](T* t) { f(*t); });
  }

  size_t size() const { return items_.size(); }

 private:
  static constexpr CompactPolicy kCompactOnAdd{.one_in = 2};  // more than half are holes

  uint32_t T::*slot_;
  StableList<T*, SlotMember<T>> items_;
};

}  // namespace ht

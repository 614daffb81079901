#pragma once
// A list whose order is the order things were added, with O(1) removal: the engine's
// registration lists (components per hook and per class, objects per tag, colliders, animators)
// are all one of these.
//
//  - Append puts an item in the next slot and returns that slot; the owner remembers it.
//  - Remove leaves a hole (a value-initialised T) in the slot; nothing moves.
//  - Walk visits the slots in order and skips the holes. It is safe against the callback
//    appending or removing: items removed before they are reached are skipped, items appended
//    during the walk wait for the next one.
//  - CompactIf closes up the holes when the owner's policy agrees, and never while a walk runs.
//    Every item that moves is handed to the `Moved` hook with its new slot, so the owner's
//    remembered slots stay right.
// Nothing allocates once the list has grown to its working size.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ht {

/// When a list closes up its holes: once there are more than `more_holes_than` holes and more
/// than one slot in `one_in` is a hole (0: any share); with `when_all_holes`, also as soon as
/// every slot is a hole. A list without holes is never closed up.
struct CompactPolicy {
  size_t more_holes_than = 0;
  size_t one_in = 0;
  bool when_all_holes = false;

  constexpr bool Wants(size_t holes, size_t slots) const {
    if (holes == 0) return false;
    if (when_all_holes && holes == slots) return true;
    return holes > more_holes_than && (one_in == 0 || holes * one_in > slots);
  }
};

/// Close up at the first hole.
inline constexpr CompactPolicy kCompactAnyHole{};

/// The `Moved` hook for lists of U*: the item remembers its slot in a member of U.
template <class U>
struct SlotMember {
  uint32_t U::*slot;
  void operator()(U* item, uint32_t index) const { item->*slot = index; }
};

/// The `Moved` hook of a list whose items need no telling.
struct IgnoreMoves {
  template <class T>
  void operator()(const T&, uint32_t) const {}
};

/// T is a pointer, or a small struct with an explicit operator bool: a value-initialised T is a
/// hole, and an item converts to false exactly when it is one. `Moved` is called as
/// moved(const T& item, uint32_t new_slot).
template <class T, class Moved = IgnoreMoves>
class StableList {
 public:
  StableList() = default;
  explicit StableList(Moved moved) : moved_(std::move(moved)) {}

  /// Puts `item` (not a hole) in a new slot after all others and returns that slot.
  uint32_t Append(T item) {
    items_.push_back(std::move(item));
    return static_cast<uint32_t>(items_.size() - 1);
  }

  /// Room for `more` items past the slots there are, so appending them moves nothing.
  void Reserve(size_t more) { items_.reserve(items_.size() + more); }

  /// Leaves a hole in `slot`; false (and nothing changes) when it is out of range or a hole.
  bool Remove(uint32_t slot) {
    if (slot >= items_.size() || !items_[slot]) return false;
    items_[slot] = T{};
    ++holes_;
    return true;
  }

  /// Removes `item` if it is still in `slot`: a slot remembered from before a removal or a
  /// compaction never takes another item with it.
  bool Remove(uint32_t slot, const T& item) {
    return slot < items_.size() && items_[slot] == item && Remove(slot);
  }

  /// Closes up the holes if `policy` wants it and no walk is running; true when it did.
  bool CompactIf(CompactPolicy policy) {
    // Owners ask often (after every walk of a frame); the usual answer, no holes, is one load.
    if (holes_ == 0 || walking_ > 0 || !policy.Wants(holes_, items_.size())) return false;
    CloseUp();
    return true;
  }

  /// Calls f(const T&) for every item in slot order, holes skipped. f may append and remove;
  /// see the top of this file for what the walk then sees.
  template <class F>
  void Walk(F&& f) const {
    const WalkScope scope(walking_);
    const size_t n = items_.size();
    for (size_t i = 0; i < n; ++i) {
      const T item = items_[i];  // a copy: f may append, and the slots move in memory
      if (item) f(item);
    }
  }

  /// Items, holes not counted.
  size_t size() const { return items_.size() - holes_; }
  /// Slots, holes included: the length of data().
  size_t slots() const { return items_.size(); }
  size_t holes() const { return holes_; }
  bool empty() const { return size() == 0; }
  /// The slots themselves, for readers that step through them without calling out; valid until
  /// the next Append or CompactIf.
  const T* data() const { return items_.data(); }
  const T& operator[](size_t slot) const { return items_[slot]; }

 private:
  void CloseUp() {
    size_t out = 0;
    while (items_[out]) ++out;  // there is a hole, so this stops inside the list
    for (size_t i = out + 1; i < items_.size(); ++i) {
      if (!items_[i]) continue;
      items_[out] = std::move(items_[i]);
      moved_(std::as_const(items_[out]), static_cast<uint32_t>(out));
      ++out;
    }
    items_.resize(out);
    holes_ = 0;
  }

  struct WalkScope {
    explicit WalkScope(int& n) : count(n) { ++count; }
    ~WalkScope() { --count; }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;
    int& count;
  };

  std::vector<T> items_;
  size_t holes_ = 0;
  mutable int walking_ = 0;  // walks in progress; a walk changes nothing, so const ones count too
  [[no_unique_address]] Moved moved_{};
};

}  // namespace ht

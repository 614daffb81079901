#pragma once
// Storage for game objects and components. A crowd creature is a dozen objects, all read every
// physics step; from the general heap they would lie wherever a hole was, spread over many
// pages. Here they are carved one after the other from large blocks (backed by huge pages
// where the system offers them), so the objects of one creature sit side by side, and a freed
// object's place goes to the next object of its size: a creature that dies and one that spawns
// trade places without asking the system for memory.
//
// The small lists every object keeps (its components, its children) come from here too, and
// everything goes back to the system once no object is left (every engine closed). Sanitizer
// builds use the general heap, so use-after-free is still caught.

#include <cstddef>

namespace ht::object_heap {

/// Storage for `bytes`, aligned for any object of that size (at most 16).
void* Allocate(std::size_t bytes);
/// Gives back storage from Allocate(`bytes`).
void Free(void* p, std::size_t bytes) noexcept;

/// False in sanitizer builds, where every object comes from the general heap.
bool Pooled();

struct Stats {
  std::size_t blocks = 0;       ///< taken from the system now
  std::size_t block_bytes = 0;  ///< their size
  std::size_t objects = 0;      ///< pieces handed out and not given back
  std::size_t live_bytes = 0;   ///< their size, rounded as stored
};
Stats stats();

}  // namespace ht::object_heap

namespace ht {

/// An allocator for the lists objects keep, so they sit with their objects.
template <class T>
struct ObjectHeapAllocator {
  using value_type = T;
  ObjectHeapAllocator() = default;
  template <class U>
  ObjectHeapAllocator(const ObjectHeapAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(object_heap::Allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { object_heap::Free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const ObjectHeapAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace ht

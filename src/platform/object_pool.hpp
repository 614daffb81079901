#pragma once
// Storage for scene objects and components. Freed blocks are kept by size and handed out
// again, so a scene that keeps building and removing creatures from its templates stops
// asking the heap for them once its crowd has reached its size. Everything goes back to the
// heap once no block is in use (every engine closed). Sanitizer builds use the heap directly,
// so a use after removal is still caught there.

#include <cstddef>

namespace ht {

class ObjectPool {
 public:
  struct Stats {
    size_t in_use = 0;       ///< blocks handed out and not yet given back
    size_t free_blocks = 0;  ///< blocks waiting to be handed out again
    size_t slabs = 0;        ///< heap allocations the blocks are cut from
  };

  /// Never fails but by throwing std::bad_alloc, as operator new.
  static void* Allocate(size_t bytes);
  /// `bytes` is what Allocate was asked for.
  static void Release(void* p, size_t bytes) noexcept;
  static Stats stats();
  /// False in sanitizer builds, where every block comes straight from the heap.
  static bool enabled();
};

/// An allocator for the small lists every object keeps (its components, its children): they
/// are pooled as the objects are.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(ObjectPool::Allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { ObjectPool::Release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace ht

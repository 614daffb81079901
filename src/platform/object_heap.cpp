#include "platform/object_heap.hpp"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define HT_OBJECT_HEAP_BYPASS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define HT_OBJECT_HEAP_BYPASS 1
#endif
#endif

namespace ht::object_heap {

namespace {

constexpr std::size_t kGrain = 16;                    // every size is rounded up to this
constexpr std::size_t kLargest = 2048;                // bigger objects use the general heap
constexpr std::size_t kBlock = std::size_t{2} << 20;  // one huge page on x86-64 and ARM64
constexpr std::size_t kClasses = kLargest / kGrain;

struct FreeSlot {
  FreeSlot* next;
};

struct Heap {
  std::mutex lock;  // objects are made on the main thread, but nothing forbids others
  FreeSlot* free[kClasses] = {};
  char* bump = nullptr;  // the rest of the newest block
  char* bump_end = nullptr;
  std::vector<void*> blocks;  // kept reachable, so leak checkers see them as in use
  Stats stats;

  // Nothing is left: the blocks go back to the system.
  void ReleaseAll() {
    for (void* b : blocks) std::free(b);
    blocks.clear();
    for (FreeSlot*& f : free) f = nullptr;
    bump = bump_end = nullptr;
    stats = {};
  }
};

Heap& TheHeap() {
  static Heap* heap = new Heap;  // never destroyed: objects may outlive static destructors
  return *heap;
}

[[maybe_unused]] std::size_t ClassOf(std::size_t bytes) {
  return (bytes + kGrain - 1) / kGrain - 1;
}

[[maybe_unused]] void* NewBlock(Heap& h) {
  void* p = std::aligned_alloc(kBlock, kBlock);
  if (!p) throw std::bad_alloc();
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MADV_HUGEPAGE)
  madvise(p, kBlock, MADV_HUGEPAGE);  // a hint: refused, it costs nothing
#endif
  try {
    h.blocks.push_back(p);
  } catch (...) {
    std::free(p);
    throw;
  }
  h.stats.block_bytes += kBlock;
  ++h.stats.blocks;
  return p;
}

}  // namespace

void* Allocate(std::size_t bytes) {
#ifdef HT_OBJECT_HEAP_BYPASS
  return ::operator new(bytes);
#else
  if (bytes == 0) bytes = 1;
  if (bytes > kLargest) return ::operator new(bytes);
  Heap& h = TheHeap();
  const std::size_t c = ClassOf(bytes);
  const std::size_t size = (c + 1) * kGrain;
  std::lock_guard<std::mutex> guard(h.lock);
  void* p;
  if (FreeSlot* s = h.free[c]) {
    h.free[c] = s->next;
    p = s;
  } else {
    if (static_cast<std::size_t>(h.bump_end - h.bump) < size) {
      // The block's tail (under 2 KiB of 2 MiB) is left unused.
      h.bump = static_cast<char*>(NewBlock(h));
      h.bump_end = h.bump + kBlock;
    }
    p = h.bump;
    h.bump += size;
  }
  h.stats.live_bytes += size;
  ++h.stats.objects;
  return p;
#endif
}

void Free(void* p, std::size_t bytes) noexcept {
  if (!p) return;
#ifdef HT_OBJECT_HEAP_BYPASS
  ::operator delete(p);
  (void)bytes;
#else
  if (bytes == 0) bytes = 1;
  if (bytes > kLargest) {
    ::operator delete(p);
    return;
  }
  Heap& h = TheHeap();
  const std::size_t c = ClassOf(bytes);
  std::lock_guard<std::mutex> guard(h.lock);
  h.stats.live_bytes -= (c + 1) * kGrain;
  auto* s = static_cast<FreeSlot*>(p);
  s->next = h.free[c];
  h.free[c] = s;
  if (--h.stats.objects == 0) h.ReleaseAll();
#endif
}

bool Pooled() {
#ifdef HT_OBJECT_HEAP_BYPASS
  return false;
#else
  return true;
#endif
}

Stats stats() {
  Heap& h = TheHeap();
  std::lock_guard<std::mutex> guard(h.lock);
  return h.stats;
}

}  // namespace ht::object_heap

#include "platform/object_pool.hpp"

#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define HT_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HT_POOL_OFF 1
#endif
#endif

namespace ht {

namespace {

constexpr size_t kGrain = 16;    // bytes; the heap's own alignment
constexpr size_t kClasses = 64;  // blocks up to 1 KB; larger ones come from the heap
// Blocks per slab: small enough that a half-used slab is noise next to a crowd's heap.
constexpr size_t kBlocksPerSlab = 32;

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  std::mutex mutex;
  FreeBlock* free[kClasses] = {};
  char* fresh[kClasses] = {};  // the uncut rest of the newest slab of each class
  size_t fresh_left[kClasses] = {};
  std::vector<void*> slabs;
  size_t in_use = 0;
  size_t free_blocks = 0;

  void ReleaseAll() {
    for (void* s : slabs) ::operator delete(s);
    slabs.clear();
    for (size_t c = 0; c < kClasses; ++c) {
      free[c] = nullptr;
      fresh[c] = nullptr;
      fresh_left[c] = 0;
    }
    free_blocks = 0;
  }
};

// Never destroyed: objects of the process's own table may be removed after static teardown.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

constexpr size_t ClassOf(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }

}  // namespace

void* ObjectPool::Allocate(size_t bytes) {
#ifdef HT_POOL_OFF
  return ::operator new(bytes);
#else
  const size_t c = ClassOf(bytes);
  if (c >= kClasses) return ::operator new(bytes);
  Pool& pool = ThePool();
  const std::lock_guard<std::mutex> lock(pool.mutex);
  void* block;
  if (FreeBlock* f = pool.free[c]) {
    pool.free[c] = f->next;
    --pool.free_blocks;
    block = f;
  } else {
    const size_t size = (c + 1) * kGrain;
    if (pool.fresh_left[c] == 0) {
      pool.slabs.reserve(pool.slabs.size() + 1);  // before the slab: nothing leaks if it throws
      void* slab = ::operator new(size* kBlocksPerSlab);
      pool.slabs.push_back(slab);
      pool.fresh[c] = static_cast<char*>(slab);
      pool.fresh_left[c] = kBlocksPerSlab;
    }
    block = pool.fresh[c];
    pool.fresh[c] += size;
    --pool.fresh_left[c];
  }
  ++pool.in_use;
  return block;
#endif
}

void ObjectPool::Release(void* p, size_t bytes) noexcept {
  if (!p) return;
#ifdef HT_POOL_OFF
  (void)bytes;
  ::operator delete(p);
#else
  const size_t c = ClassOf(bytes);
  if (c >= kClasses) {
    ::operator delete(p);
    return;
  }
  Pool& pool = ThePool();
  const std::lock_guard<std::mutex> lock(pool.mutex);
  auto* f = static_cast<FreeBlock*>(p);
  f->next = pool.free[c];
  pool.free[c] = f;
  ++pool.free_blocks;
  if (--pool.in_use == 0) pool.ReleaseAll();
#endif
}

bool ObjectPool::enabled() {
#ifdef HT_POOL_OFF
  return false;
#else
  return true;
#endif
}

ObjectPool::Stats ObjectPool::stats() {
  Pool& pool = ThePool();
  const std::lock_guard<std::mutex> lock(pool.mutex);
  return {pool.in_use, pool.free_blocks, pool.slabs.size()};
}

}  // namespace ht

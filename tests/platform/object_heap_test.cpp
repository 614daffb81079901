#include "platform/object_heap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"

namespace ht {
namespace {

TEST(ObjectHeapTest, ObjectsOfOneSizeTakeTheLastFreedPlaceAndSizesNeverShareOne) {
  if (!object_heap::Pooled()) GTEST_SKIP() << "sanitizer build: the general heap serves objects";
  // Sizes on both sides of a rounding step, and the largest the heap keeps.
  const std::size_t sizes[] = {1, 16, 17, 40, 250, 2048};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    void* a = object_heap::Allocate(size);
    void* b = object_heap::Allocate(size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
    const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
    EXPECT_GE(pa > pb ? pa - pb : pb - pa, size) << "two live objects never overlap";
    std::memset(a, 0xab, size);  // the whole size is usable
    const object_heap::Stats before = object_heap::stats();
    object_heap::Free(a, size);
    EXPECT_LT(object_heap::stats().live_bytes, before.live_bytes);
    void* other = object_heap::Allocate(size + 64);  // another size does not take a's place
    EXPECT_NE(other, a);
    void* again = object_heap::Allocate(size);
    EXPECT_EQ(again, a) << "a freed place is reused before the block grows";
    object_heap::Free(other, size + 64);
    object_heap::Free(again, size);
    object_heap::Free(b, size);
  }
}

TEST(ObjectHeapTest, ACreatureThatDiesLeavesItsPlaceToTheNextOneWithoutNewBlocks) {
  if (!object_heap::Pooled()) GTEST_SKIP() << "sanitizer build: the general heap serves objects";
  Engine engine;
  const auto makeCreature = [] {
    GameObject* root = GameObject::Create("creature");
    for (int i = 0; i < 11; ++i) GameObject::Create("part", &root->transform());
    return root;
  };
  for (int i = 0; i < 50; ++i) Destroy(makeCreature());  // warm
  engine.RunFrames(1);
  const std::size_t live = object_heap::stats().live_bytes;
  GameObject* alive = makeCreature();
  EXPECT_GE(object_heap::stats().live_bytes - live, 12 * sizeof(GameObject));
  Destroy(alive);
  engine.RunFrames(1);
  const std::size_t blocks = object_heap::stats().blocks;
  for (int round = 0; round < 200; ++round) {
    Destroy(makeCreature());
    engine.RunFrames(1);
  }
  EXPECT_EQ(object_heap::stats().blocks, blocks);
}

}  // namespace
}  // namespace ht

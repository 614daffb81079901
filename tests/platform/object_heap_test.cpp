/*
 * Checks that storage given back by dead objects is handed out again, first with bare Allocate and
 * Free calls, then with game objects, then with whole template trees. The tests take snapshots of
 * object_heap::stats() and compare them around a removal and a rebuild. Destroy by itself frees
 * nothing yet, so a frame has to run before the counts are read. Where the heap does not pool, the
 * tests skip themselves.
 */
#include "platform/object_heap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/template.hpp"

namespace ht {
namespace {

// For each size, two blocks are taken and the first is freed. A request of another size must then
// pass the free place by, and a request of the same size must get it.
TEST(ObjectHeapTest, ObjectsOfOneSizeTakeTheLastFreedPlaceAndSizesNeverShareOne) {
  if (!object_heap::Pooled()) GTEST_SKIP() << "sanitizer build: the general heap serves objects";
  // Sizes on both sides of a rounding step, and the largest the heap keeps.
  const std::size_t sizes[] = {1, 16, 17, 40, 250, 2048};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    void* a = object_heap::Allocate(size);
    void* b = object_heap::Allocate(size);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
    // Either block may have the lower address, and the values are unsigned, so the smaller is
    // subtracted from the larger.
    const auto pa = reinterpret_cast<std::uintptr_t>(a), pb = reinterpret_cast<std::uintptr_t>(b);
    EXPECT_GE(pa > pb ? pa - pb : pb - pa, size) << "two live objects never overlap";
    std::memset(a, 0xab, size);  // the whole size is usable
    const object_heap::Stats before = object_heap::stats();
    object_heap::Free(a, size);
    EXPECT_LT(object_heap::stats().live_bytes, before.live_bytes);
    // For the last size this asks for 2048 + 64 = 2112 bytes, more than the heap keeps, which must
    // not disturb the free place either.
    void* other = object_heap::Allocate(size + 64);  // another size does not take a's place
    EXPECT_NE(other, a);
    void* again = object_heap::Allocate(size);
    EXPECT_EQ(again, a) << "a freed place is reused before the block grows";
    // Free is told the size that the matching Allocate was given, so this block goes back under
    // size + 64 and not under size.
    object_heap::Free(other, size + 64);
    object_heap::Free(again, size);
    object_heap::Free(b, size);
  }
}

TEST(ObjectHeapTest, ACreatureThatDiesLeavesItsPlaceToTheNextOneWithoutNewBlocks) {
  if (!object_heap::Pooled()) GTEST_SKIP() << "sanitizer build: the general heap serves objects";
  Engine engine;
  // One root and eleven parts make 12 objects, the number the check on live_bytes counts with.
  const auto makeCreature = [] {
    GameObject* root = GameObject::Create("creature");
    for (int i = 0; i < 11; ++i) GameObject::Create("part", &root->transform());
    return root;
  };
  // All 50 creatures are alive together until the frame ends, so the heap grows to hold 600
  // objects at once.
  for (int i = 0; i < 50; ++i) Destroy(makeCreature());  // warm
  engine.RunFrames(1);
  const std::size_t live = object_heap::stats().live_bytes;
  GameObject* alive = makeCreature();
  // This is a lower bound, because a creature may take pooled memory beyond the GameObjects
  // themselves.
  EXPECT_GE(object_heap::stats().live_bytes - live, 12 * sizeof(GameObject));
  Destroy(alive);
  engine.RunFrames(1);
  const std::size_t blocks = object_heap::stats().blocks;
  // The rounds build 200 x 12 = 2400 objects, four times what the warm-up held. If places were not
  // reused, the number of blocks would have to rise.
  for (int round = 0; round < 200; ++round) {
    Destroy(makeCreature());
    engine.RunFrames(1);
  }
  EXPECT_EQ(object_heap::stats().blocks, blocks);
}

// Holds a default value and a filled list, so that a component built in a used block shows whether
// it was constructed afresh.
class Payload : public Component {
 public:
  int value = 7;
  std::vector<int> held;  // its own heap, destroyed with it
};

class Small : public Component {};

/// A root with two children, components of two sizes on them.
Template<Payload> Tree() {
  return Template<Payload>("tree", [] {
    GameObject* root = GameObject::Create("root");
    root->AddComponent<Payload>()->held.assign(40, 1);
    for (int i = 0; i < 2; ++i)
      GameObject::Create("child", &root->transform())->AddComponent<Small>();
    return root;
  });
}

/// The blocks of a tree: its objects, their components and their lists.
std::set<const void*> Blocks(const GameObject& root) {
  // The set goes one level below the root, which is as deep as Tree() builds. The buffer of
  // Payload::held is not in it, since that memory does not come from the pooled heap.
  std::set<const void*> out{&root, root.components().data(), root.transform().children().data()};
  for (const auto& c : root.components()) out.insert(c.get());
  for (const Transform* t : root.transform().children()) {
    out.insert(&t->gameObject());
    out.insert(t->gameObject().components().data());
    for (const auto& c : t->gameObject().components()) out.insert(c.get());
  }
  out.erase(nullptr);  // a list that holds nothing has no block
  return out;
}

TEST(ObjectHeapTest, ATreeBuiltAgainAfterARemovalReusesTheRemovedTreesBlocks) {
  if (!object_heap::Pooled()) GTEST_SKIP() << "sanitizer build: blocks come from the heap";
  // Objects may be alive outside this test, so the end is compared with this count and not with
  // zero.
  const size_t before = object_heap::stats().objects;
  {
    // The inner scope closes the engine before the last checks, which look at what is left without
    // it.
    Engine engine;
    // The scene keeps something alive, so the heap is not handed back between the trees.
    GameObject::Create("keeper");
    const Template<Payload> tpl = Tree();
    std::vector<std::set<const void*>> first;
    std::vector<GameObject*> built;
    for (int i = 0; i < 3; ++i) {
      Payload* p = Instantiate(tpl);
      built.push_back(&p->gameObject());
      first.push_back(Blocks(p->gameObject()));
    }
    std::set<const void*> all_first;
    // Live trees share no block, so the union is as large as the sets together. An address found
    // in two trees would make it smaller and break the sum below.
    for (const auto& b : first) all_first.insert(b.begin(), b.end());
    const object_heap::Stats full = object_heap::stats();
    for (GameObject* o : built) Destroy(o);
    engine.Frame(0.01);
    // Each address in the set must have counted as one object. Adding to the smaller count avoids
    // an unsigned subtraction that could wrap.
    EXPECT_EQ(object_heap::stats().objects + all_first.size(), full.objects);

    for (int i = 0; i < 3; ++i) {
      Payload* p = Instantiate(tpl);
      EXPECT_EQ(p->value, 7);  // a fresh component, whatever the block held before
      EXPECT_EQ(p->held.size(), 40u);
      // The new tree may take any of the three old roots' places, so the address is looked up in
      // the union and not in the set of the same index.
      EXPECT_TRUE(all_first.count(&p->gameObject())) << "the root is a removed root's block";
    }
    const object_heap::Stats again = object_heap::stats();
    EXPECT_EQ(again.objects, full.objects);
    EXPECT_EQ(again.blocks, full.blocks) << "nothing new from the heap";
  }
  EXPECT_EQ(object_heap::stats().objects, before);
  if (before == 0) {
    EXPECT_EQ(object_heap::stats().blocks, 0u) << "closing the engine frees them";
  }
}

}  // namespace
}  // namespace ht

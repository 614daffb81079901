// Pooled storage of objects and components: what a template builds again after a removal
// reuses the removed copy's blocks, and closing the engine hands everything back.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "platform/engine.hpp"
#include "platform/object_pool.hpp"
#include "platform/template.hpp"

namespace ht {
namespace {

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

TEST(ObjectPoolTest, ATreeBuiltAgainAfterARemovalReusesTheRemovedTreesBlocks) {
  if (!ObjectPool::enabled()) GTEST_SKIP() << "sanitizer build: blocks come from the heap";
  const size_t before = ObjectPool::stats().in_use;
  {
    Engine engine;
    const Template<Payload> tpl = Tree();
    std::vector<std::set<const void*>> first;
    std::vector<GameObject*> built;
    for (int i = 0; i < 3; ++i) {
      Payload* p = Instantiate(tpl);
      built.push_back(&p->gameObject());
      first.push_back(Blocks(p->gameObject()));
    }
    std::set<const void*> all_first;
    for (const auto& b : first) all_first.insert(b.begin(), b.end());
    const ObjectPool::Stats full = ObjectPool::stats();
    for (GameObject* o : built) Destroy(o);
    engine.Frame(0.01);
    EXPECT_EQ(ObjectPool::stats().in_use + all_first.size(), full.in_use);

    for (int i = 0; i < 3; ++i) {
      Payload* p = Instantiate(tpl);
      EXPECT_EQ(p->value, 7);  // a fresh component, whatever the block held before
      EXPECT_EQ(p->held.size(), 40u);
      EXPECT_TRUE(all_first.count(&p->gameObject())) << "the root is a removed root's block";
    }
    const ObjectPool::Stats again = ObjectPool::stats();
    EXPECT_EQ(again.in_use, full.in_use);
    EXPECT_EQ(again.slabs, full.slabs) << "nothing new from the heap";
  }
  EXPECT_EQ(ObjectPool::stats().in_use, before);
  if (before == 0) {
    EXPECT_EQ(ObjectPool::stats().slabs, 0u) << "closing the engine frees them";
  }
}

}  // namespace
}  // namespace ht

// The per-class component lists the scene keeps as components come and go.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/engine.hpp"

namespace ht {
namespace {

class Marker : public Component {
 public:
  int value = 0;
};
class MarkerKind : public Marker {};  // added as its own class: not listed as a Marker
class Other : public Component {};
/// Counts the room the scene asks its class to make.
class Counted : public Component {
 public:
  void ExpectMore(size_t count) override { expected += count; }
  static inline size_t expected = 0;
};

class ComponentIndexTest : public ::testing::Test {
 protected:
  Engine engine;
  World& world = engine.world();

  std::vector<int> Listed() const {
    std::vector<int> out;
    const ComponentSpan<Marker> span = world.ComponentsOfType<Marker>();
    for (size_t i = 0; i < span.size(); ++i)
      if (const Marker* m = span[i]) out.push_back(m->value);
    return out;
  }
  Marker* Add(GameObject* o, int value) {
    Marker* m = o->AddComponent<Marker>();
    m->value = value;
    return m;
  }
};

TEST_F(ComponentIndexTest, ListsExactlyTheClassInOrderAsComponentsComeAndGo) {
  EXPECT_EQ(world.ComponentsOfType<Marker>().size(), 0u) << "nothing added yet";
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b", &a->transform());
  Add(a, 1);
  a->AddComponent<Other>();
  a->AddComponent<MarkerKind>()->value = 99;
  Marker* second = Add(b, 2);
  GameObject* c = GameObject::Create("c");
  Add(c, 3);
  c->SetActive(false);  // switched off is still there: readers check activity themselves
  EXPECT_EQ(Listed(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(world.ComponentsOfType<MarkerKind>().size(), 1u);

  Destroy(second);  // a component alone
  engine.Frame(0.01);
  EXPECT_EQ(Listed(), (std::vector<int>{1, 3}));
  Destroy(a);  // an object with everything under it
  engine.Frame(0.01);
  EXPECT_EQ(Listed(), (std::vector<int>{3}));
  EXPECT_EQ(world.ComponentsOfType<MarkerKind>()[0], nullptr);
  world.ClearForSceneLoad();
  EXPECT_EQ(Listed(), std::vector<int>{}) << "nothing survives a scene load";
}

TEST(ComponentIndexStamp, MovesOnEveryChangeOnlyAndNeverRepeatsInANewScene) {
  auto stamp = [] { return Engine::current().world().ComponentsOfType<Marker>().stamp(); };
  std::optional<Engine> engine(std::in_place);
  GameObject* o = GameObject::Create("o");
  const uint64_t empty = stamp();
  Marker* m = o->AddComponent<Marker>();
  const uint64_t added = stamp();
  EXPECT_NE(added, empty);
  o->AddComponent<Other>();
  m->set_enabled(false);
  o->SetActive(false);
  engine->Frame(0.01);
  EXPECT_EQ(stamp(), added) << "other classes and switching leave it";
  Destroy(m);
  engine->Frame(0.01);
  const uint64_t removed = stamp();
  EXPECT_NE(removed, added);

  // A reader that keeps what it found under a stamp must not be fooled by a new engine that
  // builds the same list again.
  engine.reset();
  engine.emplace();
  GameObject::Create("o")->AddComponent<Marker>();
  EXPECT_NE(stamp(), added);
  EXPECT_NE(stamp(), removed);
}

TEST_F(ComponentIndexTest, ManyRemovalsCloseUpTheListAndKeepTheOrder) {
  std::vector<GameObject*> objects;
  for (int i = 0; i < 400; ++i) {
    objects.push_back(GameObject::Create("o"));
    Add(objects.back(), i);
  }
  std::vector<int> kept;
  for (int i = 0; i < 400; ++i) {
    if (i % 3 != 0) {
      Destroy(objects[static_cast<size_t>(i)]);
    } else {
      kept.push_back(i);
    }
  }
  engine.Frame(0.01);
  EXPECT_EQ(Listed(), kept);
  EXPECT_EQ(world.ComponentsOfType<Marker>().size(), kept.size()) << "holes closed up";
  // Slots are right after closing up: removing the survivors one by one leaves the others.
  for (size_t k = 0; k < kept.size(); k += 2) Destroy(objects[static_cast<size_t>(kept[k])]);
  engine.Frame(0.01);
  std::vector<int> rest;
  for (size_t k = 1; k < kept.size(); k += 2) rest.push_back(kept[k]);
  EXPECT_EQ(Listed(), rest);
}

TEST_F(ComponentIndexTest, WalkSkipsWhatIsRemovedAndLeavesWhatIsAddedForNextTime) {
  GameObject* o = GameObject::Create("o");
  Marker* first = Add(o, 1);
  Marker* doomed = Add(GameObject::Create("p"), 2);
  Add(o, 3);
  std::vector<int> seen;
  world.ForEachOfType<Marker>([&](Marker& m) {
    seen.push_back(m.value);
    if (&m == first) {
      // The list grows while it is walked; the removal goes through at once.
      for (int i = 0; i < 100; ++i) Add(o, 10 + i);
      world.DestroyImmediate(&doomed->gameObject());
    }
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 3}));
  seen.clear();
  world.ForEachOfType<Marker>([&](Marker& m) { seen.push_back(m.value); });
  EXPECT_EQ(seen.size(), 102u);
}

TEST_F(ComponentIndexTest, ExpectedCopiesAreAskedOncePerClassAndFillingKeepsEveryList) {
  // A town's civilian: two of one class on the root, one more on a child; all under a parent.
  GameObject* town = GameObject::Create("Town");
  auto build = [&](int value) {
    GameObject* root = GameObject::Create("Civilian", &town->transform());
    root->AddComponent<Counted>();
    root->AddComponent<Counted>();
    Add(GameObject::Create("Label", &root->transform()), value);
    return root;
  };
  Counted::expected = 0;
  world.ExpectCopies(*build(0), 50);
  EXPECT_EQ(Counted::expected, 2u * 50) << "two of the class in the tree, asked once for both";

  const Transform* const* children = town->transform().children().data();
  for (int i = 1; i <= 50; ++i) build(i);
  EXPECT_EQ(town->transform().children().data(), children) << "the parent had room for all";
  std::vector<int> want(51);
  for (int i = 0; i <= 50; ++i) want[static_cast<size_t>(i)] = i;
  EXPECT_EQ(Listed(), want);
  int named = 0;
  world.ForEachWithName("Label", [&](GameObject*) { ++named; });
  EXPECT_EQ(named, 51);
}

}  // namespace
}  // namespace ht

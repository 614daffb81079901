// Scene objects: references, removal, hierarchy, tags, templates, scenes and singletons.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/event.hpp"
#include "platform/log.hpp"
#include "platform/render/screen.hpp"
#include "platform/singleton.hpp"

namespace ht {
namespace {

// Awake copies `value`, so awake_value shows what the field held at that moment. It stays -1 as
// long as Awake has not run.
class Marker : public Component {
 public:
  int value = 0;
  int awake_value = -1;
  void Awake() override { awake_value = value; }
};

// Each test gets its own fixture and so its own engine, which is why tests can expect exact object
// counts.
class ObjectTest : public ::testing::Test {
 protected:
  Engine engine;
};

TEST_F(ObjectTest, ReferenceReadsAsNoneOnceItsObjectIsRemoved) {
  GameObject* o = GameObject::Create("o");
  Ref<GameObject> ref = o;
  Ref<Marker> comp = o->AddComponent<Marker>();
  // The transform is never destroyed by itself here. Its reference must read as none because the
  // object that holds it is gone.
  Ref<Transform> tr = &o->transform();
  Destroy(o);
  EXPECT_TRUE(ref);  // removal happens at the end of the frame
  engine.Frame(0.01);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(comp);
  EXPECT_FALSE(tr);
  EXPECT_EQ(ref.get(), nullptr);
  // The slot is reused by a new object; the old reference still reads as none.
  GameObject* again = GameObject::Create("again");
  EXPECT_FALSE(ref);
  EXPECT_TRUE(Ref<GameObject>(again));
}

TEST_F(ObjectTest, DelayedRemovalHappensAtTheFirstFrameEndAfterTheDelay) {
  GameObject* o = GameObject::Create("o");
  Ref<GameObject> ref = o;
  Destroy(o, 0.1f);
  engine.RunFrames(5, 0.019);  // 0.095 s
  EXPECT_TRUE(ref);
  engine.Frame(0.019);  // 0.114 s
  EXPECT_FALSE(ref);
}

TEST_F(ObjectTest, RemovingAParentRemovesItsChildrenAndComponentRemovalKeepsTheObject) {
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child", &parent->transform());
  Ref<GameObject> child_ref = child;
  Ref<Marker> m = parent->AddComponent<Marker>();
  // Destroying a component takes it off its object and leaves the object in place, so `parent` can
  // still be asked for it after the frame.
  Destroy(m.get());
  engine.Frame(0.01);
  EXPECT_FALSE(m);
  EXPECT_EQ(parent->GetComponent<Marker>(), nullptr);
  Destroy(parent);
  engine.Frame(0.01);
  EXPECT_FALSE(child_ref);
  // The child was never passed to Destroy. A count of zero shows that it left with its parent.
  EXPECT_EQ(engine.world().object_count(), 0u);
}

TEST_F(ObjectTest, TransformsComposeThroughParents) {
  GameObject* parent = GameObject::Create("parent");
  parent->transform().SetPosition({10, 0, 0});
  parent->transform().SetRotation(Quaternion::Euler(0, 90, 0));
  parent->transform().SetLocalScale({2, 2, 2});
  GameObject* child = GameObject::Create("child", &parent->transform());
  child->transform().SetLocalPosition({0, 0, 1});
  // Parent's +z points along world +x after a 90° turn about y; scale doubles the offset.
  EXPECT_EQ(child->transform().position(), Vector3(12, 0, 0));
  // The world offset from the parent is (0, 0, 4). Undoing the 90° turn gives (-4, 0, 0), and
  // dividing by the scale of 2 gives (-2, 0, 0).
  child->transform().SetPosition({10, 0, 4});
  EXPECT_EQ(child->transform().localPosition(), Vector3(-2, 0, 0));
  // Re-parenting keeps the world position unless told otherwise.
  child->transform().SetParent(nullptr);
  EXPECT_EQ(child->transform().position(), Vector3(10, 0, 4));
  EXPECT_EQ(parent->transform().Find("child"), nullptr);
  // With `false` the local position (10, 0, 4) is kept and the child moves in the world: scaled to
  // (20, 0, 8), turned to (8, 0, -20) and shifted to (18, 0, -20).
  child->transform().SetParent(&parent->transform(), false);
  EXPECT_EQ(parent->transform().Find("child"), &child->transform());
}

/// The world pose worked out from the local poses alone, in the transform's own order (so
/// to the bit): the position from the leaf up, rotation and scale from the root down.
struct Pose {
  Vector3 position, scale;
  Quaternion rotation;
};
// Float products depend on their grouping, so these folds must run in the same order as the
// transform's own code. Regrouping them would be equal on paper and still fail the bit comparison.
Pose FromLocals(const Transform& t) {
  std::vector<const Transform*> chain;  // root first
  for (const Transform* up = &t; up; up = up->parent()) chain.insert(chain.begin(), up);
  // The position starts as the leaf's own, while scale and rotation start at the root. For a
  // transform without a parent neither loop below runs, and this is already the result.
  Pose p{t.localPosition(), chain[0]->localScale(), chain[0]->localRotation()};
  // Each step takes the position from the space of `up` to that of its parent: scale, then turn,
  // then shift.
  for (const Transform* up = t.parent(); up; up = up->parent())
    p.position =
        up->localRotation() * Vector3::Scale(up->localScale(), p.position) + up->localPosition();
  // Starts at 1 because the root's scale and rotation are already in `p`.
  for (size_t i = 1; i < chain.size(); ++i) {
    p.scale = Vector3::Scale(p.scale, chain[i]->localScale());
    p.rotation = p.rotation * chain[i]->localRotation();
  }
  return p;
}
// Bytes are compared because == takes -0 and 0 as equal and a NaN as unequal to itself. Going
// member by member leaves any padding in Pose out of it.
bool SameBits(const Pose& a, const Pose& b) {
  return std::memcmp(&a.position, &b.position, sizeof(Vector3)) == 0 &&
         std::memcmp(&a.scale, &b.scale, sizeof(Vector3)) == 0 &&
         std::memcmp(&a.rotation, &b.rotation, sizeof(Quaternion)) == 0;
}

// Runs a list of moves over a chain of three transforms and, after each, compares the world poses
// they report with poses worked out from scratch.
TEST_F(ObjectTest, KeptWorldPosesFollowEveryMoveAboveThemToTheBit) {
  GameObject* root = GameObject::Create("root");
  GameObject* mid = GameObject::Create("mid", &root->transform());
  GameObject* leaf = GameObject::Create("leaf", &mid->transform());
  GameObject* other = GameObject::Create("other");
  // This pose differs from that of the chain, so a leaf that kept its old parent's values after
  // changing parents would be found out.
  other->transform().SetPosition({-3, 1, 7});
  other->transform().SetRotation(Quaternion::Euler(10, -40, 5));
  mid->transform().SetLocalPosition({1, 2, 3});
  leaf->transform().SetLocalPosition({0.5f, 0, -2});
  Transform& r = root->transform();
  Transform& m = mid->transform();
  Transform& l = leaf->transform();
  // Reads all three world values, so calling it also makes the transform keep them. The bare calls
  // cast to void below are there for that effect.
  auto world = [](const Transform& t) { return Pose{t.position(), t.lossyScale(), t.rotation()}; };
  struct Move {
    const char* name;
    std::function<void()> apply;
    Transform* read_between;  // read (and so kept) before the move, besides the leaf
  };
  // The moves build on each other and must stay in this order. For instance, moving `other` tests
  // the leaf only while the leaf hangs under it.
  const std::vector<Move> moves = {
      {"root moves",
       [&] {
         r.SetLocalPosition({4, 0, -1});
       },
       nullptr},
      {"mid turns", [&] { m.SetLocalRotation(Quaternion::Euler(0, 33, 0)); }, &m},
      {"root grows",
       [&] {
         r.SetLocalScale({1.5f, 2, 0.5f});
       },
       &m},
      {"mid placed in the world",
       [&] {
         m.SetPosition({9, 1, 2});
       },
       &r},
      {"root turned in the world", [&] { r.SetRotation(Quaternion::Euler(5, 70, -12)); }, &m},
      {"mid looks somewhere",
       [&] {
         m.LookAt({20, 3, -8});
       },
       nullptr},
      {"leaf to another parent", [&] { l.SetParent(&other->transform()); }, &m},
      {"other moves under it",
       [&] {
         other->transform().Translate({1, 0, 1});
       },
       nullptr},
      {"leaf back, local pose kept", [&] { l.SetParent(&m, false); }, &r},
      {"mid leaves the root", [&] { m.SetParent(nullptr); }, &l},
      {"mid back under the root", [&] { m.SetParent(&r); }, nullptr},
      {"root moves again",
       [&] {
         r.SetLocalPosition({-6, 2, 0});
       },
       &m},
      // A move of its own forgets only that kind of its kept values: read in between, the
      // others must still be right.
      {"leaf turns, steps and grows by itself, read in between",
       [&] {
         l.SetRotation(Quaternion::Euler(0, -25, 0));
         (void)world(l);
         l.SetPosition({2, 0, 5});
         (void)world(l);
         l.SetLocalScale({1, 2, 1});
         (void)world(l);
         l.SetLocalRotation(Quaternion::Euler(3, 50, 0));
       },
       &m},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(move.name);
    (void)world(l);  // kept from here on
    // With a middle transform's values fresh and others not, a move has to reach the leaf through
    // a mixed chain.
    if (move.read_between) (void)world(*move.read_between);
    move.apply();
    // The leaf goes first, before the checks on its parents have read them, so it must get its
    // pose right while they may still be out of date.
    for (const Transform* t : {&l, &m, &r}) {
      // Checked twice: the first read may have to compute the pose, the second gets what the first
      // one kept.
      EXPECT_TRUE(SameBits(world(*t), FromLocals(*t))) << t->gameObject().name();
      EXPECT_TRUE(SameBits(world(*t), FromLocals(*t))) << t->gameObject().name() << ", kept";
    }
  }
}

TEST_F(ObjectTest, WorldPosesSetUnderAPlainRootAreTheComposedOnesToTheBit) {
  // Setting a world pose under a root that is the identity keeps it without composing: it must
  // be what composing gives, -0, tiny, huge and unnormalised values included.
  const float tiny = -1e-45f, huge = 3e38f;
  const std::vector<Vector3> points = {
      {3, 1, -7}, {-0.0f, 2, 0}, {0, -0.0f, 5}, {tiny, 1, 1}, {huge, -huge, 1}};
  // Besides a plain turn the list has negative zeros, a negative w, a quaternion that is not of
  // unit length, one of all zeros and one whose squared length overflows.
  const std::vector<Quaternion> turns = {Quaternion::Euler(0, 40, 0),
                                         {-0.0f, 0.6f, 0, 0.8f},
                                         {0, 0.6f, -0.0f, -0.8f},
                                         {0.1f, 0.2f, 0.3f, 0.4f},
                                         {0, 0, 0, 0},
                                         {huge, 0, 0, huge},
                                         {tiny, 1, 0, 0}};
  struct RootPose {
    const char* name;
    Vector3 position;
    Quaternion rotation;
  };
  // The second root equals the identity by value but not by its bits. The last two are not the
  // identity, so there a pose must really be composed.
  const std::vector<RootPose> roots = {
      {"identity", {0, 0, 0}, Quaternion::identity()},
      {"identity of negative zeros", {-0.0f, -0.0f, -0.0f}, {-0.0f, -0.0f, -0.0f, 1}},
      {"moved", {0, 0.5f, 0}, Quaternion::identity()},
      {"turned", {0, 0, 0}, Quaternion::Euler(0, 10, 0)},
  };
  auto world = [](const Transform& t) { return Pose{t.position(), t.lossyScale(), t.rotation()}; };
  GameObject* above = GameObject::Create("above");
  for (const RootPose& pose : roots) {
    // The nested round puts one more transform over the root. It is never given a pose, so the
    // chain gets longer without a move.
    for (bool nested : {false, true}) {
      SCOPED_TRACE(std::string(pose.name) + (nested ? ", under another" : ""));
      GameObject* root = GameObject::Create("root", nested ? &above->transform() : nullptr);
      root->transform().SetLocalPosition(pose.position);
      root->transform().SetLocalRotation(pose.rotation);
      Transform& t = GameObject::Create("child", &root->transform())->transform();
      for (const Vector3& p : points) {
        // Worked out from the root before the position is set, then compared with what SetPosition
        // stored.
        const Vector3 local = root->transform().InverseTransformPoint(p);
        t.SetPosition(p);
        const Vector3 set = t.localPosition();
        EXPECT_EQ(std::memcmp(&local, &set, sizeof set), 0);
        for (const Quaternion& q : turns) {
          // The local rotation expected is the root's turn undone and then q, normalised, even
          // when q itself is not of unit length.
          const Quaternion turned = (root->transform().rotation().inverse() * q).normalized();
          t.SetRotation(q);
          const Quaternion now = t.localRotation();
          EXPECT_EQ(std::memcmp(&turned, &now, sizeof now), 0);
          // Checked for each of the 5 x 7 = 35 pairs of position and turn, so a turn must also
          // leave the position set before it intact.
          EXPECT_TRUE(SameBits(world(t), FromLocals(t)));
        }
      }
      // Kept values still follow a move of the root.
      root->transform().SetLocalPosition({1, 0, 0});
      EXPECT_TRUE(SameBits(world(t), FromLocals(t)));
    }
  }
}

TEST_F(ObjectTest, TagLookupFindsActiveObjectsInCreationOrder) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  GameObject* c = GameObject::Create("c");
  for (GameObject* o : {a, b, c}) o->set_tag("zombie");
  // An inactive object keeps its tag but is not found by it, which leaves a gap between `a` and
  // `c`.
  b->SetActive(false);
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("zombie"), (std::vector<GameObject*>{a, c}));
  EXPECT_EQ(GameObject::FindWithTag("zombie"), a);
  // Changing a tag must take the object out of the old tag's list as well as put it into the new
  // one.
  a->set_tag("people");
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("zombie"), (std::vector<GameObject*>{c}));
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("people"), (std::vector<GameObject*>{a}));
  Destroy(c);
  engine.Frame(0.01);
  EXPECT_TRUE(GameObject::FindGameObjectsWithTag("zombie").empty());
  EXPECT_EQ(GameObject::FindWithTag("nothing"), nullptr);
  EXPECT_EQ(GameObject::Find("b"), nullptr);  // inactive
  b->SetActive(true);
  EXPECT_EQ(GameObject::Find("b"), b);
}

TEST_F(ObjectTest, TagIndexStaysInOrderThroughManyRemovals) {
  std::vector<GameObject*> all;
  for (int i = 0; i < 200; ++i) {
    all.push_back(GameObject::Create("z" + std::to_string(i)));
    all.back()->set_tag("zombie");
  }
  std::vector<GameObject*> kept;
  for (int i = 0; i < 200; ++i) {
    // Keeps 0, 3, 6 up to 198, which is 67 objects, and removes the 133 between them in one frame.
    // Filling a gap with the last entry would spoil the creation order that the comparison checks.
    if (i % 3 == 0)
      kept.push_back(all[i]);
    else
      Destroy(all[i]);
  }
  engine.Frame(0.01);
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("zombie"), kept);
}

TEST_F(ObjectTest, TemplateFieldsAreInPlaceBeforeAwakeAndPoseIsApplied) {
  Template<Marker> tpl("marker", [] {
    GameObject* root = GameObject::Create("marker");
    root->AddComponent<Marker>()->value = 7;
    GameObject::Create("child", &root->transform());
    return root;
  });
  Marker* m = Instantiate(tpl, {1, 2, 3}, Quaternion::Euler(0, 180, 0));
  ASSERT_NE(m, nullptr);
  // The builder sets 7 after AddComponent returns. Had Awake run inside AddComponent, it would
  // have seen the default 0.
  EXPECT_EQ(m->awake_value, 7);
  EXPECT_EQ(m->transform().position(), Vector3(1, 2, 3));
  EXPECT_EQ(m->transform().childCount(), 1);
  Marker* other = Instantiate(tpl);
  EXPECT_NE(other, m);

  engine.resources().Register("FX/marker", Template<GameObject>(tpl));
  EXPECT_NE(Instantiate(Resources::Load<Marker>("FX/marker")), nullptr);
  LogCapture log;
  // The error is expected, so it is kept off the console. The capture still counts it.
  Log::SetStderrEnabled(false);
  // An unknown path ends in a null result and a logged error, and Instantiate has to cope with
  // what Load returns for it.
  EXPECT_EQ(Instantiate(Resources::Load<Marker>("FX/none")), nullptr);
  Log::SetStderrEnabled(true);
  EXPECT_GE(log.Count(LogLevel::Error), 1);
}

// Claims the shared instance in Awake and listens to Ping only if the claim succeeds, so a second
// Solo gets no events. The subscription names the component as its owner and ends with it.
class Solo : public Component {
 public:
  static inline SingletonRef<Solo> instance;
  static inline EngineEvent<int> Ping;
  void Awake() override {
    if (ClaimSingleton(instance, this)) Ping.Subscribe(*this, [this](int v) { last = v; });
  }
  void OnDestroy() override { ++destroyed; }
  int last = 0;
  // Static and counted across engines, so a test that reads it has to set it to 0 first.
  static inline int destroyed = 0;
};

TEST_F(ObjectTest, SingletonKeepsTheFirstAndSurvivesSceneLoads) {
  int builds = 0;
  engine.RegisterScene("arena", [&] {
    ++builds;
    GameObject::Create("solo")->AddComponent<Solo>();
    GameObject::Create("prop");
  });
  engine.LoadScene("arena");
  // No frame has run yet. Outside a frame LoadScene builds the scene before it returns.
  Solo* first = Solo::instance.get();
  ASSERT_NE(first, nullptr);
  engine.Frame(0.01);
  EXPECT_EQ(engine.world().object_count(), 2u);
  engine.LoadScene("arena");  // the second Solo removes itself; the first stays
  engine.Frame(0.01);
  EXPECT_EQ(Solo::instance.get(), first);
  EXPECT_EQ(builds, 2);
  // The first solo survives, the old prop goes, a new prop comes and the second solo's object is
  // removed, which makes two again.
  EXPECT_EQ(engine.world().object_count(), 2u);
  EXPECT_EQ(engine.active_scene(), "arena");
}

// The third argument of RegisterScene puts both arenas into one mode, while the title has none.
// Loads within the mode keep the singleton, and leaving the mode ends it.
TEST_F(ObjectTest, LeavingAModeEndsItsSurvivorsAndClassWideStateAndTheNextLoadStartsClean) {
  engine.RegisterScene("title", [] { GameObject::Create("title"); });
  engine.RegisterScene(
      "arena", [] { GameObject::Create("solo")->AddComponent<Solo>(); }, "arena");
  engine.RegisterScene(
      "arena2", [] { GameObject::Create("solo")->AddComponent<Solo>(); }, "arena");
  Solo::destroyed = 0;
  // Repeating the trip shows leftovers: a handler or holder that outlived one round would upset
  // the checks of the next.
  for (int round = 0; round < 3; ++round) {
    engine.LoadScene("arena");
    Ref<Solo> first = Solo::instance.get();
    ASSERT_TRUE(first);
    engine.LoadScene("arena2");  // same mode: the holder stays, the newcomer leaves
    engine.Frame(0.01);
    EXPECT_EQ(Solo::instance.get(), first.get());
    EXPECT_EQ(engine.active_mode(), "arena");
    Solo::Ping.Invoke(7);
    EXPECT_EQ(first->last, 7);
    // Set on purpose so that leaving the mode has a changed time scale to put back to 1.
    Time::SetTimeScale(0);  // left in the middle of a pause

    engine.LoadScene("title");
    // Checked straight after the load with no frame between, so the holder must be gone by the
    // time LoadScene returns.
    EXPECT_FALSE(first);
    EXPECT_FALSE(Solo::instance);
    EXPECT_EQ(Solo::Ping.size(), 0u);
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_EQ(engine.world().object_count(), 1u);
    EXPECT_EQ(engine.active_mode(), "");
  }
  EXPECT_EQ(Solo::destroyed, 6);  // three holders and three newcomers, each once
}

TEST(EngineStateTest, TwoEnginesInARowShareNoClassWideStateOrReferences) {
  // Declared outside the block so that it is still there to be read once the first engine is gone.
  Ref<Solo> old;
  {
    // The block ends this engine before the second one starts, so the two are never alive
    // together.
    Engine first;
    GameObject::Create("solo")->AddComponent<Solo>();
    first.Frame(0.01);
    old = Solo::instance.get();
    ASSERT_TRUE(old);
    Screen::SetSize(640, 480);
    EXPECT_EQ(Screen::width(), 640);
  }
  Engine second;
  EXPECT_FALSE(Solo::instance);
  EXPECT_EQ(Solo::Ping.size(), 0u);
  EXPECT_EQ(Screen::width(), Screen::kDefaultWidth);
  // The old handle names the old engine's table: a live object in the same slot is not it.
  GameObject::Create("other")->AddComponent<Solo>();
  EXPECT_FALSE(old);
  EXPECT_TRUE(Solo::instance);
}

TEST_F(ObjectTest, LoadSceneInsideAFrameWaitsForItsEnd) {
  engine.RegisterScene("next", [] { GameObject::Create("new"); });
  GameObject* old = GameObject::Create("old");
  Ref<GameObject> old_ref = old;
  struct Loader : Component {
    void Update() override {
      SceneManager::LoadScene("next");
      // Runs right after the request and still finds the old object, as the running Update and its
      // owner must not vanish under it.
      EXPECT_NE(GameObject::Find("old"), nullptr);
    }
  };
  old->AddComponent<Loader>();
  engine.Frame(0.01);
  EXPECT_FALSE(old_ref);
  EXPECT_NE(GameObject::Find("new"), nullptr);
}

TEST(EventTest, HandlersRunInOrderAndUnsubscribingDuringARaiseIsSafe) {
  Event<int> e;
  std::vector<std::string> calls;
  // Captured by reference and filled in later, because the first handler has to be subscribed
  // before the one it removes.
  Subscription second = 0;
  e.Subscribe([&](int v) {
    calls.push_back("first" + std::to_string(v));
    e.Unsubscribe(second);                               // removed before its turn
    e.Subscribe([&](int) { calls.push_back("late"); });  // joins from the next raise
  });
  second = e.Subscribe([&](int) { calls.push_back("second"); });
  const Subscription third =
      e.Subscribe([&](int v) { calls.push_back("third" + std::to_string(v)); });
  e(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first1", "third1"}));
  calls.clear();
  // The handler left from the first raise now stands right behind the first one.
  e.Unsubscribe(third);
  e(2);
  // The second raise removes `second` again, which does nothing, and adds another late handler.
  // That one waits for its turn, so "late" appears once and not twice.
  EXPECT_EQ(calls, (std::vector<std::string>{"first2", "late"}));
}

TEST_F(ObjectTest, EventHandlerOwnedByARemovedObjectIsNotCalled) {
  Event<> e;
  int calls = 0;
  GameObject* o = GameObject::Create("listener");
  // Passing the component makes it the handler's owner, so no Unsubscribe is needed when its
  // object is removed.
  e.Subscribe(*o->AddComponent<Marker>(), [&] { ++calls; });
  e();
  Destroy(o);
  engine.Frame(0.01);
  e();
  EXPECT_EQ(calls, 1);
  // The handler is not merely skipped. Its entry is gone from the event as well.
  EXPECT_EQ(e.size(), 0u);
}

}  // namespace
}  // namespace ht

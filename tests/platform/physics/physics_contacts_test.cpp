// Trigger contacts: enter then stay, both sides, layers, a stable order, and callbacks that
// switch off, remove or create objects while contacts are being delivered.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/random.hpp"

namespace ht {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Where Note() writes. A fixture or an event-collecting helper points this at its own list while
// its engine runs and resets it to null afterwards, so callbacks need no reference to the test.
std::vector<std::string>* g_events = nullptr;

// With no list set the text is dropped, so a callback that fires while an engine is being torn
// down cannot write into a finished test's list.
void Note(const std::string& s) {
  if (g_events) g_events->push_back(s);
}

/// Writes "<self> enter <other>" and "<self> stay <other>".
class Probe : public Component {
 public:
  // Kept as bare addresses for comparison with the expected colliders. They are never followed, so
  // an entry may outlive its collider.
  std::vector<Collider*> entered;
  void OnTriggerEnter(Collider& other) override {
    entered.push_back(&other);
    Note(gameObject().name() + " enter " + other.gameObject().name());
  }
  void OnTriggerStay(Collider& other) override {
    Note(gameObject().name() + " stay " + other.gameObject().name());
  }
};

// Counts enters without calling Note(), so adding it to an object leaves the expected event lists
// unchanged.
class EnterOnly : public Component {
 public:
  int enters = 0;
  void OnTriggerEnter(Collider&) override { ++enters; }
};

class PhysicsContactsTest : public ::testing::Test {
 protected:
  PhysicsContactsTest() { g_events = &events; }
  // This body runs before the members are destroyed, so nothing is noted while the engine shuts
  // down.
  ~PhysicsContactsTest() override { g_events = nullptr; }

  // Builds an object with a sphere and a listener. `pos` is a world position even when a parent is
  // given, and the radius and trigger flag are set before any step runs, so the first step already
  // sees them.
  static GameObject* Ball(const std::string& name, Vector3 pos, float radius = 1,
                          bool trigger = true, int layer = 0, Transform* parent = nullptr) {
    GameObject* o = GameObject::Create(name, parent);
    o->transform().SetPosition(pos);
    o->set_layer(layer);
    auto* c = o->AddComponent<SphereCollider>();
    c->radius = radius;
    c->isTrigger = trigger;
    o->AddComponent<Probe>();
    return o;
  }
  /// Exactly one physics step (0.02 s frame); returns what it delivered.
  std::vector<std::string> Step() {
    // Clearing first keeps each result to a single step. The list is returned by copy because the
    // next call empties it again.
    events.clear();
    engine.Frame(0.02);
    return events;
  }

  std::vector<std::string> events;
  // Declared after `events`, so it is destroyed before the list its callbacks write to.
  Engine engine;
};

// Each case breaks the same contact in a different way and then undoes it. The balls are 1.5 apart
// with radii adding up to 2, so they overlap until `end` acts. Breaking the contact must deliver
// nothing, and restoring it must count as a new enter, not as a continued stay.
TEST_F(PhysicsContactsTest, EnterOnTheFirstStepThenStayUntilTheContactEnds) {
  struct Case {
    std::string name;
    std::function<void(GameObject&a, GameObject&b)> end, restore;
  };
  const std::vector<Case> cases = {
      {"object switched off", [](GameObject&, GameObject& b) { b.SetActive(false); },
       [](GameObject&, GameObject& b) { b.SetActive(true); }},
      {"parent switched off",
       [](GameObject& a, GameObject&) { a.transform().parent()->gameObject().SetActive(false); },
       [](GameObject& a, GameObject&) { a.transform().parent()->gameObject().SetActive(true); }},
      {"collider disabled",
       [](GameObject& a, GameObject&) { a.GetComponent<SphereCollider>()->set_enabled(false); },
       [](GameObject& a, GameObject&) { a.GetComponent<SphereCollider>()->set_enabled(true); }},
      {"moved apart",
       [](GameObject&, GameObject& b) {
         // The distance becomes 1.5 + 5 = 6.5, well beyond the 2 at which the balls meet.
         b.transform().Translate({5, 0, 0});
       },
       [](GameObject&, GameObject& b) {
         b.transform().Translate({-5, 0, 0});
       }},
      {"apart in height",
       [](GameObject&, GameObject& b) {
         // The sideways distance stays 1.5, which alone would still touch. With the height it is
         // sqrt(1.5² + 3²), about 3.35, so this fails if height is left out of the test.
         b.transform().Translate({0, 3, 0});
       },
       [](GameObject&, GameObject& b) {
         b.transform().Translate({0, -3, 0});
       }},
      {"on a layer that ignores the other", [](GameObject&, GameObject& b) { b.set_layer(5); },
       [](GameObject&, GameObject& b) { b.set_layer(0); }},
      {"no trigger left",
       [](GameObject& a, GameObject&) { a.GetComponent<SphereCollider>()->isTrigger = false; },
       [](GameObject& a, GameObject&) { a.GetComponent<SphereCollider>()->isTrigger = true; }},
  };
  // Set once for all cases. Both balls start on layer 0, so the rule has no effect until the layer
  // case moves b to 5.
  PhysicsWorld::Get().IgnoreLayerCollision(0, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* holder = GameObject::Create("holder");
    GameObject* a = Ball("a", {0, 0, 0}, 1, true, 0, &holder->transform());
    // b is solid, which leaves a's sphere as the pair's one trigger. That is why the last case can
    // end the contact by changing a alone.
    GameObject* b = Ball("b", {1.5f, 0, 0}, 1, false);
    EXPECT_THAT(Step(), ElementsAre("a enter b", "b enter a"));
    EXPECT_THAT(Step(), ElementsAre("a stay b", "b stay a"));
    EXPECT_THAT(Step(), ElementsAre("a stay b", "b stay a"));
    c.end(*a, *b);
    EXPECT_THAT(Step(), IsEmpty());
    EXPECT_THAT(Step(), IsEmpty());
    // A collider switched back on registers anew, so it may now come second in its pairs.
    c.restore(*a, *b);
    EXPECT_THAT(Step(), UnorderedElementsAre("a enter b", "b enter a")) << "a fresh contact";
    EXPECT_THAT(Step(), UnorderedElementsAre("a stay b", "b stay a"));
    // Removing the holder takes its child a with it, so a needs no call of its own.
    Destroy(holder);
    Destroy(b);
    EXPECT_THAT(Step(), UnorderedElementsAre("a stay b", "b stay a"))
        << "removal is at the frame's end";
    EXPECT_THAT(Step(), IsEmpty());
  }
  // Checks that destroyed objects, including the one removed through its parent, took their
  // colliders out of the world.
  EXPECT_EQ(PhysicsWorld::Get().collider_count(), 0u);
}

TEST_F(PhysicsContactsTest, SwitchedOffAndOnWithinOneFrameStartsAFreshContact) {
  Ball("a", {0, 0, 0});
  GameObject* b = Ball("b", {1, 0, 0});
  Step();
  // No step runs between the two calls, so the world never sees the object switched off. The
  // contact must still restart with an enter, because switching off ends it at once and not at the
  // next step's comparison.
  b->SetActive(false);
  b->SetActive(true);
  EXPECT_THAT(Step(), ElementsAre("a enter b", "b enter a"));
}

TEST_F(PhysicsContactsTest, TriggersReportWithAnyColliderButTwoSolidOnesDoNot) {
  struct Case {
    bool a_trigger, b_trigger;
    bool reports;
  };
  // All four combinations at distance 1.9, just inside the radii's sum of 2, so the trigger flags
  // alone decide the outcome.
  for (const Case& c : {Case{true, false, true}, Case{false, true, true}, Case{true, true, true},
                        Case{false, false, false}}) {
    SCOPED_TRACE(testing::Message() << "a trigger " << c.a_trigger << ", b " << c.b_trigger);
    GameObject* a = Ball("a", {0, 0, 0}, 1, c.a_trigger);
    GameObject* b = Ball("b", {0, 0, 1.9f}, 1, c.b_trigger);
    if (c.reports) {
      EXPECT_THAT(Step(), ElementsAre("a enter b", "b enter a"));
    } else {
      EXPECT_THAT(Step(), IsEmpty());
    }
    Destroy(a);
    Destroy(b);
    // Destroy() takes effect at the frame's end, so a step has to pass here. Otherwise the next
    // case's balls would also meet these.
    Step();
  }
}

TEST_F(PhysicsContactsTest, LayersThatIgnoreEachOtherNeverTouch) {
  PhysicsWorld& physics = PhysicsWorld::Get();
  EXPECT_FALSE(physics.GetIgnoreLayerCollision(8, 9)) << "everything touches by default";
  physics.IgnoreLayerCollision(8, 9);
  EXPECT_TRUE(physics.GetIgnoreLayerCollision(9, 8)) << "the matrix is symmetric";
  EXPECT_FALSE(physics.GetIgnoreLayerCollision(8, 8));
  EXPECT_FALSE(physics.GetIgnoreLayerCollision(9, 31));

  // All three balls overlap one another: blue is 0.5 from red and 1 from red2. Any missing pair is
  // therefore due to the layers and not to distance.
  Ball("red", {0, 0, 0}, 1, true, 8);
  Ball("blue", {0.5f, 0, 0}, 1, true, 9);
  Ball("red2", {-0.5f, 0, 0}, 1, true, 8);
  EXPECT_THAT(Step(), UnorderedElementsAre("red enter red2", "red2 enter red"));
  EXPECT_THAT(Step(), UnorderedElementsAre("red stay red2", "red2 stay red"));

  // Passing false makes the layers touch again, and the reversed order of the arguments must not
  // matter. The next step then mixes enters for the two red and blue pairs with a stay for the red
  // pair, whose contact never stopped.
  physics.IgnoreLayerCollision(9, 8, false);
  EXPECT_THAT(Step(), UnorderedElementsAre("red enter blue", "blue enter red", "red stay red2",
                                           "red2 stay red", "blue enter red2", "red2 enter blue"));

  LogCapture log;
  // 32 and -1 lie outside the matrix. Each call must log an error and change nothing, which the
  // loop below confirms for layer 3, the valid half of both pairs.
  physics.IgnoreLayerCollision(3, 32);
  physics.IgnoreLayerCollision(-1, 3);
  EXPECT_EQ(log.Count(LogLevel::Error, "IgnoreLayerCollision"), 2);
  for (int layer = 0; layer < PhysicsWorld::kLayerCount; ++layer)
    EXPECT_FALSE(physics.GetIgnoreLayerCollision(3, layer));
}

TEST_F(PhysicsContactsTest, ObjectsOnALayerOutsideTheMatrixCollideAsLayerZeroWithOneWarning) {
  LogCapture log;
  // This rule shows that layer 40 is treated as layer 0: "odd" is 1 away from both others, yet it
  // meets "zero" and ignores "one", just as an object on layer 0 would.
  PhysicsWorld::Get().IgnoreLayerCollision(0, 1);
  Ball("odd", {0, 0, 0}, 1, true, 40);
  Ball("zero", {1, 0, 0}, 1, true, 0);
  Ball("one", {-1, 0, 0}, 1, true, 1);
  EXPECT_THAT(Step(), ElementsAre("odd enter zero", "zero enter odd"));
  // A second step with the same object, so that the count below also proves the warning is not
  // repeated on each step.
  Step();
  EXPECT_EQ(log.Count(LogLevel::Warning, "layer 40"), 1);
}

// Six creatures in a ring around "c0", all touching it; unrelated objects (some touching each
// other) are created before, between and after them, and the whole scene is shifted so that
// it falls on other grid cells. The creatures' contacts come in the same order every time.
std::vector<std::string> RingEvents(int unrelated_between, Vector3 shift) {
  std::vector<std::string> events;
  g_events = &events;
  {
    // The inner scope ends the engine while the list is still in place. Each call gets a new
    // engine, so no registrations carry over from one scene to the next.
    Engine engine;
    auto ball = [&](const std::string& name, Vector3 p, float r, bool trigger) {
      GameObject* o = GameObject::Create(name);
      o->transform().SetPosition(p + shift);
      auto* c = o->AddComponent<SphereCollider>();
      c->radius = r;
      c->isTrigger = trigger;
      // The unrelated objects get no listener. They still form pairs and take up registration
      // places, but leave no text in the result.
      if (name[0] == 'c') o->AddComponent<Probe>();
    };
    // Counts on across calls, so each batch continues the same rows of nine instead of stacking on
    // the last one. Neighbours are 1.5 apart with radius 1 and touch each other, while x starts at
    // 40, far from the ring, which ends at 3.5.
    int u = 0;
    auto unrelated = [&](int count) {
      for (int i = 0; i < count; ++i, ++u)
        ball("u" + std::to_string(u),
             {40.0f + static_cast<float>(u % 9) * 1.5f, 0, static_cast<float>(u / 9) * 1.5f}, 1,
             true);
    };
    unrelated(unrelated_between * 2);
    ball("c0", {0, 0, 0}, 2, true);
    for (int i = 1; i <= 6; ++i) {
      unrelated(unrelated_between);
      const float angle = static_cast<float>(i) * 60 * Mathf::Deg2Rad;
      // At 2.5 from the centre each creature overlaps c0, since 2 + 1 = 3. Neighbours at 60
      // degrees are also 2.5 apart, more than their 1 + 1, so they miss each other. Odd ones are
      // solid and still report, because c0 is a trigger.
      ball("c" + std::to_string(i), {2.5f * std::cos(angle), 0, 2.5f * std::sin(angle)}, 1,
           i % 2 == 0);
    }
    unrelated(unrelated_between);
    engine.Frame(0.02);
    // The first frame delivers the enters and this one the stays, so the order is compared for
    // both kinds.
    engine.Frame(0.02);
  }
  g_events = nullptr;
  return events;
}

TEST(PhysicsContactOrderTest, DeliveryOrderDependsOnlyOnTheCollidersInvolved) {
  const auto plain = RingEvents(0, {});
  ASSERT_FALSE(plain.empty());
  // Pairs by registration, lower first; in each pair the earlier collider hears first.
  EXPECT_THAT(std::vector<std::string>(plain.begin(), plain.begin() + 6),
              ElementsAre("c0 enter c1", "c1 enter c0", "c0 enter c2", "c2 enter c0", "c0 enter c3",
                          "c3 enter c0"));
  // Extra objects shift the creatures' registration places but not their order among themselves,
  // so the result must equal the undisturbed run exactly.
  EXPECT_EQ(RingEvents(7, {}), plain);
  EXPECT_EQ(RingEvents(3, {1000.37f, 0, -2000.71f}), plain);
  EXPECT_EQ(RingEvents(25, {-0.5f, 4, 0.25f}), plain);
}

// Listens for enters only; its first makes the other side listen for everything, in the middle
// of a delivery: from the step's next contact of that side on, it hears them.
class Recruiter : public Component {
 public:
  bool recruited = false;
  void OnTriggerEnter(Collider& other) override {
    // Noted before the early return, so each enter is recorded even though a recruiter recruits at
    // most once.
    Note(gameObject().name() + " recruits " + other.gameObject().name());
    if (recruited) return;
    recruited = true;
    // Several recruiters can meet the same object. The check avoids a second listener there, which
    // would double its lines.
    if (!other.GetComponent<Probe>()) other.gameObject().AddComponent<Probe>();
  }
};

// A walking crowd (triggers and solids, wide volumes, two layers that ignore each other, one
// object outside them, a body with child colliders) on `threads` threads, its gather and pair
// search cut into many shares.
// With `under_parent` the crowd walks below one parent object, as a town's does. With
// `few_listen` only one in five listens, for enters, and recruits listeners as it goes.
std::vector<std::string> CrowdEvents(int threads, bool under_parent = false,
                                     bool few_listen = false) {
  std::vector<std::string> events;
  g_events = &events;
  {
    EngineOptions options;
    options.threads = threads;
    Engine engine(options);
    PhysicsWorld& world = PhysicsWorld::Get();
    // Small shares make the split real: 600 walkers and 12 child parts at 16 per share give far
    // more shares than the 8 threads used at most.
    world.set_colliders_per_share(16);
    world.IgnoreLayerCollision(1, 2);
    // The fixed seed gives each run the same crowd. Neither flag may add or skip a draw, or the
    // runs that are compared would no longer hold the same scene.
    Random rng(9);
    std::vector<std::pair<GameObject*, Vector3>> walkers;  // with their step, world units
    Transform* parent = under_parent ? &GameObject::Create("people")->transform() : nullptr;
    for (int i = 0; i < 600; ++i) {
      GameObject* o = GameObject::Create("c" + std::to_string(i), parent);
      o->transform().SetPosition({rng.Range(-30.0f, 30.0f), 0, rng.Range(-30.0f, 30.0f)});
      const int layer = static_cast<int>(rng.Below(3));
      // The layer is drawn even for object 450, which then discards it. Skipping the draw would
      // shift every later random value.
      o->set_layer(i == 450 ? 40 : layer);  // one outside the matrix, in a later share
      auto* c = o->AddComponent<SphereCollider>();
      // One in fifty is wide, with a radius of 4 to 9, so that some volumes span many neighbours.
      // Either branch takes one draw.
      c->radius = i % 50 == 0 ? rng.Range(4.0f, 9.0f) : rng.Range(0.3f, 1.2f);
      c->isTrigger = rng.Below(4) != 0;
      if (!few_listen) {
        o->AddComponent<Probe>();
      } else if (i % 5 == 0) {
        o->AddComponent<Recruiter>();
      }
      if (i % 100 == 1) {
        // Gravity is off so that the bodies stay at the height of the crowd.
        o->AddComponent<Rigidbody>()->useGravity = false;
        for (int k = 0; k < 2; ++k) {
          GameObject* part =
              GameObject::Create(o->name() + "p" + std::to_string(k), &o->transform());
          // The two parts sit at -0.5 and +0.5 beside the body. They get no listener, so what
          // their contacts add to the list is heard by the body's object or by the other side.
          part->transform().SetLocalPosition({static_cast<float>(k) - 0.5f, 0, 0});
          part->AddComponent<SphereCollider>()->radius = 0.6f;
        }
      }
      walkers.emplace_back(o, Vector3{rng.Range(-0.3f, 0.3f), 0, rng.Range(-0.3f, 0.3f)});
    }
    for (int step = 0; step < 6; ++step) {
      engine.Frame(0.02);
      // Walkers move between frames by up to 0.3 on each axis, so over the six steps contacts
      // begin, continue and end.
      for (auto& [o, v] : walkers) o->transform().SetPosition(o->transform().position() + v);
    }
  }
  g_events = nullptr;
  return events;
}

TEST(PhysicsContactOrderTest, AnyNumberOfThreadsDeliversTheSameContactsInTheSameOrder) {
  const std::vector<std::string> one = CrowdEvents(1);
  // Guards against a hollow pass: two empty or nearly empty lists would also be equal.
  ASSERT_GT(one.size(), 3000u);
  for (int threads : {2, 3, 8}) EXPECT_EQ(CrowdEvents(threads), one) << threads << " threads";
}

TEST(PhysicsContactOrderTest, ACrowdBelowAParentDeliversTheSameOnAnyNumberOfThreads) {
  const std::vector<std::string> one = CrowdEvents(1, true);
  ASSERT_EQ(one, CrowdEvents(1));  // the parent sits on the origin: the same crowd
  for (int threads : {2, 8}) EXPECT_EQ(CrowdEvents(threads, true), one) << threads << " threads";
}

TEST(PhysicsContactOrderTest, ListenersAddedDuringDeliveryHearTheSameOnAnyNumberOfThreads) {
  // Most contacts are heard by nobody (found ahead over the pool); those added to mid-delivery
  // must hear the step's later contacts all the same.
  const std::vector<std::string> one = CrowdEvents(1, true, true);
  // In this mode nobody starts with a Probe, the one component here that writes "stay". More than
  // 100 such lines therefore prove that listeners added during delivery were really heard.
  ASSERT_GT(std::count_if(one.begin(), one.end(),
                          [](const std::string& e) { return e.find(" stay ") != e.npos; }),
            100);
  for (int threads : {2, 8})
    EXPECT_EQ(CrowdEvents(threads, true, true), one) << threads << " threads";
}

TEST_F(PhysicsContactsTest, BothSidesHearWithTheOtherSidesColliderOnEveryComponentThatListens) {
  GameObject* a = Ball("a", {0, 0, 0});
  GameObject* b = Ball("b", {1, 0, 0}, 1, false);
  auto* a_second = a->AddComponent<Probe>();
  auto* b_enter_only = b->AddComponent<EnterOnly>();
  b_enter_only->set_enabled(false);  // switched-off components hear too: they may switch on
  // Two steps, an enter and then a stay, so the single entries checked below also show that the
  // enter was not repeated.
  Step();
  Step();
  auto* a_collider = a->GetComponent<SphereCollider>();
  auto* b_collider = b->GetComponent<SphereCollider>();
  EXPECT_THAT(a->GetComponent<Probe>()->entered, ElementsAre(b_collider));
  EXPECT_THAT(a_second->entered, ElementsAre(b_collider));
  EXPECT_THAT(b->GetComponent<Probe>()->entered, ElementsAre(a_collider));
  EXPECT_EQ(b_enter_only->enters, 1);
  // a's line appears twice because it has two Probes. The EnterOnly on b has no stay callback and
  // adds nothing.
  EXPECT_THAT(Step(), ElementsAre("a stay b", "a stay b", "b stay a"));
}

TEST_F(PhysicsContactsTest, ABodysOwnCollidersDoNotTouchAndItsObjectHearsForItsChildren) {
  // A projectile: a body with a solid sphere, and a trigger volume on a child.
  GameObject* shell = Ball("shell", {0, 5, 0}, 0.5f, false);
  auto* body = shell->AddComponent<Rigidbody>();
  body->useGravity = false;
  // Both spheres share a centre and one is a trigger, so they would report each other if they did
  // not belong to the same body.
  GameObject* sensor = Ball("sensor", {0, 5, 0}, 1.5f, true, 0, &shell->transform());
  EXPECT_EQ(sensor->GetComponent<SphereCollider>()->attachedRigidbody(), body);
  EXPECT_THAT(Step(), IsEmpty());

  // The target is 1 above the shell. The shell's own sphere reaches 0.5 + 0.2 = 0.7 and misses it,
  // while the sensor reaches 1.5 + 0.2 = 1.7. The shell's line below therefore comes from its
  // child's contact, passed on to the body's object.
  Ball("target", {0, 6, 0}, 0.2f, false);
  EXPECT_THAT(Step(),
              ElementsAre("sensor enter target", "shell enter target", "target enter sensor"));
  // Without the body, shell and sensor become a pair of their own and enter. The sensor's contact
  // with the target carries on as a stay, and the shell no longer hears it.
  body->set_enabled(false);
  EXPECT_EQ(sensor->GetComponent<SphereCollider>()->attachedRigidbody(), nullptr);
  EXPECT_THAT(Step(), ElementsAre("shell enter sensor", "sensor enter shell", "sensor stay target",
                                  "target stay sensor"))
      << "without the body they are two objects";
}

TEST_F(PhysicsContactsTest, CollidersUseTheirTransformsPoseScaleAndCenter) {
  struct Case {
    std::string name;
    Vector3 parent_scale;
    float parent_yaw;  // degrees
    Vector3 center;
    float radius;
    bool touches;  // the unit ball at the origin
  };
  // The ball has radius 1. An offset of -3.5 puts the sphere at 1.5, which touches, and turned by
  // 180 degrees at 8.5, which does not. At scale 2 it lands at 5 - 7 = -2 with radius 1, a
  // distance equal to the radii's sum, and that does not count as touching. A scale of 4 makes the
  // radius 4.4, and 1 + 4.4 exceeds 5. A scale of -4.5 counts as 4.5 and reaches too.
  const std::vector<Case> cases = {
      // The parent sits at (5, 0, 0); its child's sphere is offset by `center` in local space.
      {"far without offset", {1, 1, 1}, 0, {0, 0, 0}, 1, false},
      {"offset toward the ball", {1, 1, 1}, 0, {-3.5f, 0, 0}, 1, true},
      {"offset turned away by the parent", {1, 1, 1}, 180, {-3.5f, 0, 0}, 1, false},
      {"offset turned toward by the parent", {1, 1, 1}, 180, {3.5f, 0, 0}, 1, true},
      {"scale stretches the offset past the ball", {2, 2, 2}, 0, {-3.5f, 0, 0}, 0.5f, false},
      {"largest scale component sets the radius", {0.5f, 4, 0.5f}, 0, {0, 0, 0}, 1.1f, true},
      {"negative scale counts by size", {-4.5f, 1, 1}, 0, {0, 0, 0}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* ball = Ball("ball", {0, 0, 0});
    GameObject* parent = GameObject::Create("parent");
    parent->transform().SetPosition({5, 0, 0});
    parent->transform().SetRotation(Quaternion::Euler(0, c.parent_yaw, 0));
    parent->transform().SetLocalScale(c.parent_scale);
    // Placed exactly on its parent, so the parent's turn and scale act on the collider's centre
    // alone and not on an offset of the child.
    GameObject* child = Ball("child", {5, 0, 0}, c.radius, false, 0, &parent->transform());
    child->GetComponent<SphereCollider>()->center = c.center;
    if (c.touches) {
      EXPECT_THAT(Step(), ElementsAre("ball enter child", "child enter ball"));
    } else {
      EXPECT_THAT(Step(), IsEmpty());
    }
    Destroy(ball);
    Destroy(parent);
    Step();
  }
}

TEST_F(PhysicsContactsTest, ACollidersSphereReadOnTheSideIsItsWorldSphere) {
  // What the gather's shares work out without the transforms' kept values must be, bit for bit,
  // what world_sphere() gives, on every pose, at the top of a tree and below turned, scaled and
  // mirrored parents.
  struct Case {
    std::string name;
    Vector3 position, scale;
    float yaw;  // degrees
    Vector3 center;
  };
  const std::vector<Case> cases = {
      {"on the origin", {3, 1, -2}, {1, 1, 1}, 0, {0, 0, 0}},
      {"offset, turned and scaled", {-7.5f, 0.25f, 4}, {2, 0.5f, 3}, 35, {1.5f, -2, 0.75f}},
      {"mirrored", {0.1f, 0, 0.3f}, {-2, 1, -0.5f}, 190, {0, 0, 4}},
      {"flattened to nothing", {1, 2, 3}, {0, 0, 0}, 0, {1, 1, 1}},
  };
  const auto expect_same = [](const SphereCollider& sphere) {
    // Starts with a radius no real sphere has, so a result that was never filled in cannot pass as
    // a match.
    WorldSphere side{{-1, -1, -1}, -1};
    // The side read has to come before world_sphere() so that the first call on a new pose tests
    // the path without kept values.
    ASSERT_TRUE(sphere.ReadComposedSphere(side));
    const WorldSphere world = sphere.world_sphere();
    // Compared for exact equality, not within a tolerance, because both ways must give identical
    // bits.
    EXPECT_EQ(side.center.x, world.center.x);
    EXPECT_EQ(side.center.y, world.center.y);
    EXPECT_EQ(side.center.z, world.center.z);
    EXPECT_EQ(side.radius, world.radius);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case poses the root, its child and its grandchild alike.
    GameObject* o = nullptr;
    for (int depth = 0; depth < 3; ++depth) {
      SCOPED_TRACE(depth);
      // Passing the previous object as parent builds a chain of three, so turns, scales and
      // mirroring compound. The local pose set next replaces the position given here.
      o = Ball("level", {0, 0, 0}, 1.25f, true, 0, o ? &o->transform() : nullptr);
      o->transform().SetLocalPosition(c.position);
      o->transform().SetLocalRotation(Quaternion::Euler(0, c.yaw + 20.0f * depth, 0));
      o->transform().SetLocalScale(c.scale);
      auto* sphere = o->GetComponent<SphereCollider>();
      sphere->center = c.center;
      expect_same(*sphere);
      expect_same(*sphere);  // now from the kept values
    }
    Destroy(&o->transform().root().gameObject());
  }
}

class Mover : public Component {
 public:
  Vector3 step;
  // Moves during FixedUpdate, so a test can tell whether contacts are found before or after that
  // callback in the same step.
  void FixedUpdate() override { transform().Translate(step); }
};

TEST_F(PhysicsContactsTest, ContactsSeeWhereObjectsMovedEarlierInTheSameStep) {
  Ball("still", {0, 0, 0});
  GameObject* walker = Ball("walker", {2.5f, 0, 0}, 1, false);
  // From 2.5 at 0.2 per step the walker first comes within 2 on the third step, at 1.9. Had
  // contacts used the positions from before FixedUpdate, the enter would come one step later.
  walker->AddComponent<Mover>()->step = {-0.2f, 0, 0};
  EXPECT_THAT(Step(), IsEmpty());                                                // 2.3
  EXPECT_THAT(Step(), IsEmpty());                                                // 2.1
  EXPECT_THAT(Step(), ElementsAre("still enter walker", "walker enter still"));  // 1.9
}

class SpawnInFixedUpdate : public Component {
 public:
  bool done = false;
  // Defined further down because its body needs StartNoter to be complete.
  void FixedUpdate() override;
};

class StartNoter : public Component {
 public:
  void Start() override { Note(gameObject().name() + " start"); }
};

void SpawnInFixedUpdate::FixedUpdate() {
  // Runs again on the second step, where another spawn would add lines to the expected events.
  if (done) return;
  done = true;
  GameObject* o = GameObject::Create("spawned");
  o->AddComponent<StartNoter>();
  o->AddComponent<SphereCollider>()->isTrigger = true;
  o->AddComponent<Probe>();
}

TEST_F(PhysicsContactsTest, AColliderSwitchedOnInFixedUpdateTouchesOnlyAfterItsStart) {
  Ball("here", {0, 0, 0})->AddComponent<SpawnInFixedUpdate>();
  // Made in the first step's FixedUpdate; it starts before that frame's Update.
  EXPECT_THAT(Step(), ElementsAre("spawned start"));
  EXPECT_THAT(Step(), ElementsAre("here enter spawned", "spawned enter here"));
}

// Acts on the other side of its first contact, then tells what it did.
class Meddler : public Component {
 public:
  enum class Act { SwitchOff, RemoveNow, RemoveAtFrameEnd, RemoveSelfNow, SpawnTouching };
  Act act = Act::SwitchOff;
  // Acts on each enter, so k can affect v1 and then v2. The names are noted before the switch
  // because two of the acts destroy an object at once, after which its name could not be read.
  void OnTriggerEnter(Collider& other) override {
    GameObject& o = other.gameObject();
    Note(gameObject().name() + " meets " + o.name());
    switch (act) {
      case Act::SwitchOff:
        o.SetActive(false);
        break;
      case Act::RemoveNow:
        Engine::current().world().DestroyImmediate(&o);
        break;
      case Act::RemoveAtFrameEnd:
        Destroy(&o);
        break;
      case Act::RemoveSelfNow:
        // Destroys the object that owns this component, so nothing after this line may touch a
        // member.
        Engine::current().world().DestroyImmediate(&gameObject());
        break;
      case Act::SpawnTouching:
        // Limited to v1 so that one new object appears. Meeting v2, or the new object itself in
        // the next step, must not create more.
        if (o.name() == "v1") {
          GameObject* n = GameObject::Create("new");
          n->AddComponent<SphereCollider>()->isTrigger = true;
          n->AddComponent<Probe>();
        }
        break;
    }
  }
};

TEST_F(PhysicsContactsTest, CallbacksThatSwitchOffRemoveOrCreateObjectsAreSafe) {
  using Act = Meddler::Act;
  struct Case {
    std::string name;
    Act act;
    std::vector<std::string> first, second;
  };
  // `first` and `second` are the exact events of two steps. When k switches v1 off, the rest of
  // that contact is dropped: neither k's Probe nor v1 hears it, and the v1 and v2 pair is skipped
  // later. With removal at the frame's end all three pairs are still delivered in full, and the
  // next step is empty.
  const std::vector<Case> cases = {
      {"switching the other off skips it from then on",
       Act::SwitchOff,
       {"k meets v1", "k meets v2"},
       {}},
      {"removing the other at once skips it from then on",
       Act::RemoveNow,
       {"k meets v1", "k meets v2"},
       {}},
      {"a removal at the frame's end lets the step finish",
       Act::RemoveAtFrameEnd,
       {"k meets v1", "k enter v1", "v1 enter k", "k meets v2", "k enter v2", "v2 enter k",
        "v1 enter v2", "v2 enter v1"},
       {}},
      {"removing itself ends its own contacts",
       Act::RemoveSelfNow,
       {"k meets v1", "v1 enter v2", "v2 enter v1"},
       {"v1 stay v2", "v2 stay v1"}},
      {"objects made during delivery wait for the next step",
       Act::SpawnTouching,
       {"k meets v1", "k enter v1", "v1 enter k", "k meets v2", "k enter v2", "v2 enter k",
        "v1 enter v2", "v2 enter v1"},
       {"k stay v1", "v1 stay k", "k stay v2", "v2 stay k", "k meets new", "k enter new",
        "new enter k", "v1 stay v2", "v2 stay v1", "v1 enter new", "new enter v1", "v2 enter new",
        "new enter v2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* k = GameObject::Create("k");
    k->AddComponent<SphereCollider>()->isTrigger = true;
    // Added before the Probe, so in each contact the Meddler acts first and the expected lists
    // show whether k's own Probe is still called afterwards. k is also created first, which puts
    // its pairs ahead of v1 with v2.
    k->AddComponent<Meddler>()->act = c.act;
    k->AddComponent<Probe>();
    Ball("v1", {0.5f, 0, 0}, 1, false);
    Ball("v2", {-0.5f, 0, 0}, 1, true);
    EXPECT_EQ(Step(), c.first);
    EXPECT_EQ(Step(), c.second);
    // Loops over a copy, so the world's own list may change without disturbing the loop. The step
    // that follows carries out the removals before the next case.
    for (GameObject* o : std::vector<GameObject*>(engine.world().objects())) Destroy(o);
    Step();
  }
}

// The physics world against a brute-force scan over a scene of random spheres: sizes,
// heights, solid and trigger, and three layers two of which ignore each other.
class Tally : public Component {
 public:
  int index = 0;
  std::set<std::pair<int, int>>* enters = nullptr;
  void OnTriggerEnter(Collider& other) override {
    enters->emplace(index, other.GetComponent<Tally>()->index);
  }
};

TEST_F(PhysicsContactsTest, ACrowdGetsExactlyTheContactsABruteForceScanFinds) {
  PhysicsWorld::Get().IgnoreLayerCollision(1, 2);
  Random rng(5);
  struct Sphere {
    Vector3 p;
    float r;
    bool trigger;
    int layer;
  };
  std::vector<Sphere> spheres;
  std::set<std::pair<int, int>> enters;
  for (int i = 0; i < 500; ++i) {
    Sphere s{{rng.Range(-40.0f, 40.0f), rng.Range(-2.0f, 2.0f), rng.Range(-40.0f, 40.0f)},
             i % 40 == 0 ? rng.Range(5.0f, 12.0f) : rng.Range(0.2f, 2.0f),
             rng.Below(3) != 0,
             static_cast<int>(rng.Below(3))};
    spheres.push_back(s);
    GameObject* o = GameObject::Create("s");
    o->transform().SetPosition(s.p);
    o->set_layer(s.layer);
    auto* c = o->AddComponent<SphereCollider>();
    c->radius = s.r;
    c->isTrigger = s.trigger;
    auto* t = o->AddComponent<Tally>();
    t->index = i;
    t->enters = &enters;
  }
  std::set<std::pair<int, int>> expected;
  for (int i = 0; i < 500; ++i) {
    for (int j = 0; j < 500; ++j) {
      const Sphere &a = spheres[static_cast<size_t>(i)], &b = spheres[static_cast<size_t>(j)];
      const float rr = a.r + b.r;
      // Layers run from 0 to 2, so two different ones add up to 3 only for 1 and 2, the pair set
      // to ignore each other above.
      const bool layers = !(a.layer != b.layer && a.layer + b.layer == 3);
      // The comparison is strict, as in the physics world: spheres whose distance equals the sum
      // of their radii do not touch. Squares are compared to avoid a root.
      if (i != j && (a.trigger || b.trigger) && layers && (a.p - b.p).sqrMagnitude() < rr * rr)
        expected.emplace(i, j);
    }
  }
  // Makes sure the scene is dense enough for the comparison to mean something.
  ASSERT_GT(expected.size(), 500u);
  engine.Frame(0.02);
  EXPECT_EQ(enters, expected);
  // The scan stores each contact in both directions, while the world counts it once.
  EXPECT_EQ(PhysicsWorld::Get().contact_count(), expected.size() / 2);
}

}  // namespace
}  // namespace ht

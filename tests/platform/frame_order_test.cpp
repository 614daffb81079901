// The order in which the engine calls components, across frames and physics steps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.hpp"

namespace ht {
namespace {

using ::testing::ElementsAre;

// Points at the journal of the running test and is null between tests, which turns Note into a
// no-op.
std::vector<std::string>* g_journal = nullptr;

void Note(const std::string& s) {
  if (g_journal) g_journal->push_back(s);
}

class Recorder : public Component {
 public:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnGUI() override { Note("OnGUI"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
};

class FrameOrderTest : public ::testing::Test {
 protected:
  // The pointer is cleared in the destructor body, before any member is destroyed. Hooks that run
  // while the engine shuts down are therefore not recorded.
  FrameOrderTest() { g_journal = &journal; }
  ~FrameOrderTest() override { g_journal = nullptr; }
  std::vector<std::string> journal;
  // Declared after the journal, so it is destroyed before it.
  Engine engine;
};

TEST_F(FrameOrderTest, HooksRunInTheDocumentedOrderWithOwedPhysicsSteps) {
  // One system per phase, each leaving a word in the same journal as the component hooks, so that
  // a single list shows how the two interleave.
  engine.AddSystem(Phase::NavigationStep, [] { Note("agents"); });
  engine.AddSystem(Phase::PhysicsStep, [] { Note("physics"); });
  engine.AddSystem(Phase::Animation, [] { Note("animators"); });
  engine.AddSystem(Phase::Draw, [] { Note("draw"); });
  GameObject* o = GameObject::Create("rec");
  o->AddComponent<Recorder>();
  // On an active object, Awake and OnEnable run inside AddComponent. Start waits for the next
  // frame.
  EXPECT_THAT(journal, ElementsAre("Awake", "OnEnable"));
  journal.clear();

  // 0.05 s owes two 0.02 s steps (0.02, 0.04); the 0.01 s remainder carries over.
  engine.Frame(0.05);
  // Start appears once, ahead of the first physics step. Each owed step then runs the whole group
  // of FixedUpdate, agents and physics before the next step begins.
  EXPECT_THAT(journal,
              ElementsAre("Start", "FixedUpdate", "agents", "physics", "FixedUpdate", "agents",
                          "physics", "Update", "animators", "LateUpdate", "draw", "OnGUI"));
  journal.clear();
  engine.Frame(0.01);  // 0.06 s: one more step is owed
  EXPECT_THAT(journal, ElementsAre("FixedUpdate", "agents", "physics", "Update", "animators",
                                   "LateUpdate", "draw", "OnGUI"));
  journal.clear();
  engine.Frame(0.005);  // 0.065 s: no step
  EXPECT_THAT(journal, ElementsAre("Update", "animators", "LateUpdate", "draw", "OnGUI"));

  journal.clear();
  // The object is only marked here. It still gets a full last frame, and OnDisable and OnDestroy
  // follow after OnGUI.
  Destroy(o);
  engine.Frame(0.005);
  EXPECT_THAT(journal, ElementsAre("Update", "animators", "LateUpdate", "draw", "OnGUI",
                                   "OnDisable", "OnDestroy"));
  EXPECT_EQ(engine.world().object_count(), 0u);
}

TEST_F(FrameOrderTest, ClockCapsLongFramesAndTimeScaleZeroStopsSteps) {
  int steps = 0;
  engine.AddSystem(Phase::PhysicsStep, [&] { ++steps; });
  engine.Frame(5.0);  // a stall: counts as 0.1 s
  EXPECT_NEAR(engine.clock().now(), 0.1, 1e-9);
  // The capped 0.1 s holds five steps of 0.02 s.
  EXPECT_EQ(steps, 5);
  Time::SetTimeScale(0);
  // At scale zero a frame adds no game time, so neither the clock nor the step count moves.
  engine.RunFrames(100);
  EXPECT_EQ(steps, 5);
  EXPECT_NEAR(engine.clock().now(), 0.1, 1e-9);
  Time::SetTimeScale(2);
  engine.Frame(0.05);  // 0.1 s of game time
  // 0.05 s at double speed is 0.1 s of game time, which adds five steps to the earlier five.
  EXPECT_EQ(steps, 10);
}

TEST_F(FrameOrderTest, InsideAStepTimeIsTheStepsTime) {
  std::vector<double> seen;
  engine.AddSystem(Phase::PhysicsStep, [&] {
    // Time is read from within the step, where it must show the end of that step: 0.02, then 0.04.
    seen.push_back(Time::time());
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.02f);
  });
  engine.Frame(0.05);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NEAR(seen[0], 0.02, 1e-6);
  EXPECT_NEAR(seen[1], 0.04, 1e-6);
  // Once the steps are over, time and delta are those of the frame again, including the 0.01 s
  // that no step has used yet.
  EXPECT_NEAR(Time::time(), 0.05, 1e-6);
  EXPECT_NEAR(Time::deltaTime(), 0.05, 1e-6);
}

TEST_F(FrameOrderTest, SixtyFramesPerSecondOweFiftyStepsPerSecond) {
  int steps = 0;
  engine.AddSystem(Phase::PhysicsStep, [&] { ++steps; });
  engine.RunFrames(600);  // 10 s at 1/60
  // 10 s at 50 steps a second. The count is exact, so rounding in 600 additions of 1/60 may not
  // gain or lose a step.
  EXPECT_EQ(steps, 500);
}

// A component that, on its Update, does something to others while the walk is under way.
class Meddler : public Component {
 public:
  std::function<void()> on_update;
  void Update() override {
    // Noted before the callback runs, so the journal shows where in the walk the changes were
    // made.
    Note("Meddler");
    if (on_update) on_update();
  }
};

class Counter : public Component {
 public:
  std::string label;
  void Update() override { Note(label); }
};

TEST_F(FrameOrderTest, ChangesDuringAWalkSkipNothingAndDoubleNothing) {
  auto make = [](const std::string& label) {
    GameObject* o = GameObject::Create(label);
    o->AddComponent<Counter>()->label = label;
    return o;
  };
  // Creation order is the order of the walk: a, m, b, c, d. The meddler thus sits behind one
  // object and ahead of three.
  GameObject* a = make("a");
  GameObject* m = GameObject::Create("m");
  auto* meddler = m->AddComponent<Meddler>();
  GameObject* b = make("b");
  GameObject* c = make("c");
  make("d");
  GameObject* created = nullptr;
  meddler->on_update = [&] {
    Destroy(b);             // removal waits for the end of the frame: b still updates now
    c->SetActive(false);    // switched off before its turn: skipped
    a->SetActive(false);    // already called this frame: not called again
    created = make("new");  // created during the walk: starts updating next frame
    meddler->on_update = nullptr;
  };
  engine.Frame(0.001);
  EXPECT_THAT(journal, ElementsAre("a", "Meddler", "b", "d"));
  journal.clear();
  engine.Frame(0.001);
  // a and c are switched off and b is gone. The new object comes after d, as the last one created.
  EXPECT_THAT(journal, ElementsAre("Meddler", "d", "new"));
  EXPECT_NE(created, nullptr);
}

class Spawner : public Component {
 public:
  void Start() override {
    // Objects created in Start get their own Start before their first Update.
    GameObject* o = GameObject::Create("spawned");
    o->AddComponent<Recorder>();
  }
};

TEST_F(FrameOrderTest, ObjectCreatedInStartStartsBeforeItsFirstUpdate) {
  GameObject::Create("spawner")->AddComponent<Spawner>();
  engine.Frame(0.001);
  // The spawned object wakes during the spawner's Start and goes through its own Start and Update
  // in the same frame. FixedUpdate is absent because 0.001 s owes no step.
  EXPECT_THAT(journal, ElementsAre("Awake", "OnEnable", "Start", "Update", "LateUpdate", "OnGUI"));
}

TEST_F(FrameOrderTest, InactiveObjectWakesWhenSwitchedOnAndStopsBeingCalledWhenOff) {
  GameObject* parent = GameObject::Create("parent");
  // Switched off before the child exists, so the child's component is added under an inactive
  // parent and must not even wake.
  parent->SetActive(false);
  GameObject* child = GameObject::Create("child", &parent->transform());
  child->AddComponent<Recorder>();
  engine.Frame(0.001);
  EXPECT_TRUE(journal.empty());
  parent->SetActive(true);
  EXPECT_THAT(journal, ElementsAre("Awake", "OnEnable"));
  journal.clear();
  engine.Frame(0.001);
  EXPECT_THAT(journal, ElementsAre("Start", "Update", "LateUpdate", "OnGUI"));
  journal.clear();
  parent->SetActive(false);
  // The parent's switch leaves the child's own flag alone; only the combined state changes.
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  engine.Frame(0.001);
  EXPECT_THAT(journal, ElementsAre("OnDisable"));
}

TEST_F(FrameOrderTest, DisabledComponentIsNotCalledAndStartWaitsForIt) {
  auto* r = GameObject::Create("o")->AddComponent<Recorder>();
  r->set_enabled(false);
  engine.Frame(0.001);
  // The component was enabled when added, so it woke first and then got OnDisable. Start is put
  // off, not dropped: it comes after the next OnEnable.
  EXPECT_THAT(journal, ElementsAre("Awake", "OnEnable", "OnDisable"));
  journal.clear();
  r->set_enabled(true);
  engine.Frame(0.001);
  EXPECT_THAT(journal, ElementsAre("OnEnable", "Start", "Update", "LateUpdate", "OnGUI"));
}

}  // namespace
}  // namespace ht

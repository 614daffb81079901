// Timed routines: waits in game time, next frame, end of frame; ended with their owner.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.hpp"

namespace ht {
namespace {

// Adds nothing to Component; it is just an owner to start routines on.
class Host : public Component {};

// Marks the game time at the start and after the wait. The coroutine keeps a copy of the pointer
// and not of the vector, so the vector must outlive it.
Routine WaitThenMark(float seconds, std::vector<double>* marks) {
  marks->push_back(Time::time());
  co_await WaitForSeconds(seconds);
  marks->push_back(Time::time());
}

class RoutineTest : public ::testing::Test {
 protected:
  Engine engine;
  // Declared after engine because its initializer creates the object, and members are initialized
  // in order.
  Host* host = GameObject::Create("host")->AddComponent<Host>();
};

TEST_F(RoutineTest, OneSecondWaitResumesOnTheFirstFrameAtOrAfterOneSecond) {
  std::vector<double> marks;
  host->StartCoroutine(WaitThenMark(1.0f, &marks));
  ASSERT_EQ(marks.size(), 1u);  // the first step ran at once
  engine.RunFrames(30, 0.03);   // 0.9 s
  EXPECT_EQ(marks.size(), 1u);
  engine.Frame(0.03);  // 0.93
  engine.Frame(0.03);  // 0.96
  engine.Frame(0.03);  // 0.99
  EXPECT_EQ(marks.size(), 1u);
  engine.Frame(0.03);  // 1.02: first frame at or after 1 s
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_NEAR(marks[1], 1.02, 1e-5);
}

TEST_F(RoutineTest, WaitThatEndsExactlyOnAFrameResumesOnThatFrame) {
  std::vector<double> marks;
  host->StartCoroutine(WaitThenMark(1.0f, &marks));
  // Sixty rounded steps of 1/60 need not sum to exactly 1, yet the wait must not slip to frame 61.
  engine.RunFrames(60, 1.0 / 60.0);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_NEAR(marks[1], 1.0, 1e-6);
}

TEST_F(RoutineTest, TimeScaleZeroHoldsAWait) {
  std::vector<double> marks;
  host->StartCoroutine(WaitThenMark(0.5f, &marks));
  Time::SetTimeScale(0);
  // Frames pass but game time stands still, so the wait still has its full 0.5 s to go afterwards.
  engine.RunFrames(300);
  EXPECT_EQ(marks.size(), 1u);
  Time::SetTimeScale(1);
  engine.RunFor(0.5);
  EXPECT_EQ(marks.size(), 2u);
}

TEST_F(RoutineTest, RemovingTheOwnerEndsTheRoutineAndRunsItsCleanup) {
  struct Flag {
    bool* f;
    ~Flag() { *f = true; }
  };
  bool cleaned = false;
  int steps = 0;
  // The state comes in as parameters, which are copied into the coroutine frame; captures would
  // stay in the lambda object and dangle once it is gone.
  auto loop = [](int* n, bool* c) -> Routine {
    // The loop has no exit, so this destructor runs when the coroutine frame itself is destroyed.
    Flag flag{c};
    for (;;) {
      ++*n;
      co_await NextFrame();
    }
  };
  host->StartCoroutine(loop(&steps, &cleaned));
  engine.RunFrames(3);
  // One step at the start plus one for each of 3 frames.
  EXPECT_EQ(steps, 4);
  Destroy(&host->gameObject());
  engine.Frame(0.01);  // still runs this frame; removed at its end
  EXPECT_EQ(steps, 5);
  EXPECT_TRUE(cleaned);
  EXPECT_EQ(engine.routines().running_count(), 0u);
  engine.RunFrames(3);
  EXPECT_EQ(steps, 5);
}

TEST_F(RoutineTest, NextFrameAndEndOfFrameResumeAtTheirPlaces) {
  std::vector<std::string> log;
  auto r = [](std::vector<std::string>* l) -> Routine {
    l->push_back("start@" + std::to_string(Time::frameCount()));
    co_await EndOfFrame();
    l->push_back("end@" + std::to_string(Time::frameCount()));
    co_await NextFrame();
    l->push_back("next@" + std::to_string(Time::frameCount()));
    // Even a wait of 0 suspends; it does not carry on within the same frame.
    co_await WaitForSeconds(0);
    l->push_back("zero@" + std::to_string(Time::frameCount()));
  };
  engine.Frame(0.01);  // frame 1
  host->StartCoroutine(r(&log));
  EXPECT_EQ(log.back(), "start@1");
  engine.Frame(0.01);  // frame 2: end of frame
  engine.Frame(0.01);  // frame 3: next frame, then a zero wait waits for frame 4
  engine.Frame(0.01);
  EXPECT_EQ(log, (std::vector<std::string>{"start@1", "end@2", "next@3", "zero@4"}));
}

TEST_F(RoutineTest, StopCoroutineEndsOnlyThatRoutine) {
  int a = 0, b = 0;
  auto tick = [](int* n) -> Routine {
    for (;;) {
      ++*n;
      co_await WaitForSeconds(0.1f);
    }
  };
  Coroutine ca = host->StartCoroutine(tick(&a));
  host->StartCoroutine(tick(&b));
  engine.RunFor(0.25);
  host->StopCoroutine(ca);
  EXPECT_FALSE(ca.running());
  engine.RunFor(0.5);
  // a ticks at about 0, 0.1 and 0.2 s before the stop at 0.25; b goes on to 0.7, which makes 8 by
  // 0.75 s.
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 8);
}

TEST_F(RoutineTest, RoutineThatStopsItsOwnerEndsCleanly) {
  int after = 0;
  auto self_stop = [](Host* h, int* n) -> Routine {
    // Waits once so that the stop comes while the engine is resuming this routine. Its frame
    // cannot be freed while it runs, so it ends at the next wait.
    co_await NextFrame();
    h->StopAllCoroutines();
    co_await NextFrame();
    ++*n;
  };
  host->StartCoroutine(self_stop(host, &after));
  engine.RunFrames(5);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(engine.routines().running_count(), 0u);
}

}  // namespace
}  // namespace ht

namespace ht {
namespace {

TEST_F(RoutineTest, RoutineThatRemovesItsOwnObjectAtOnceEndsSafely) {
  int after = 0;
  auto r = [](Host* h, int* n) -> Routine {
    co_await NextFrame();
    // From here on the step touches just n, which points to a local of the test and not into the
    // removed object.
    Engine::current().world().DestroyImmediate(&h->gameObject());
    ++*n;  // the rest of this step still runs; the routine ends at its next wait
    co_await NextFrame();
    ++*n;
  };
  host->StartCoroutine(r(host, &after));
  engine.RunFrames(4);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(engine.routines().running_count(), 0u);
}

}  // namespace
}  // namespace ht

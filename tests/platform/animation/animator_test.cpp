// Animators (parameters, state graph, state-enter behaviours) and the simple clip player.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/animation/animation_clip_player.hpp"
#include "platform/animation/animation_system.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace ht {
namespace {

// Frames of 1/16 s add up exactly in float, so "after 0.5 s" means exactly 8 frames.
constexpr double kFrame = 1.0 / 16.0;

/// Writes "<object>:<state>" for every state entry it is told about.
class EnterLog : public StateMachineBehaviour {
 public:
  explicit EnterLog(std::vector<std::string>* out) : out_(out) {}
  void OnStateEnter(Animator& a) override {
    out_->push_back(a.gameObject().name() + ":" + std::string(a.GetCurrentState().name));
  }

 private:
  std::vector<std::string>* out_;
};

/// A zombie-like graph: idle <-> run on a bool; any state -> atk (0.5 s, then back to idle)
/// and -> die (1 s, then lie) or -> gone (no way out) on triggers; idle, a looping 1 s state,
/// leaves for "bored" only at the end of a cycle.
std::shared_ptr<AnimatorController> ZombieController(std::vector<std::string>* entries) {
  auto c = std::make_shared<AnimatorController>("zombie");
  c->AddBool("run");
  c->AddBool("tired");
  c->AddTrigger("atk");
  c->AddTrigger("die");
  c->AddTrigger("dieReal");
  const int idle = c->AddState("idle", 1.0f);
  const int run = c->AddState("run", 0.75f);
  const int atk = c->AddState("atk", 0.5f, false);
  const int die = c->AddState("die", 1.0f, false);
  const int lie = c->AddState("lie", 2.0f);
  const int bored = c->AddState("bored", 1.0f);
  const int gone = c->AddState("gone", 0.5f, false);
  c->AddTransition(idle, run).When("run");
  c->AddTransition(run, idle).WhenNot("run");
  c->AddExitTransition(idle, bored).When("tired");
  c->AddAnyStateTransition(die).When("die");
  c->AddAnyStateTransition(gone).When("dieReal");
  c->AddAnyStateTransition(atk).When("atk");
  c->AddExitTransition(atk, idle);
  c->AddExitTransition(die, lie);
  if (!entries) return c;  // nothing to tell: the animators sleep between decisions
  auto log = std::make_shared<EnterLog>(entries);
  for (int s = 0; s < static_cast<int>(c->states().size()); ++s) c->AddBehaviour(s, log);
  return c;
}

class AnimatorTest : public ::testing::Test {
 protected:
  Animator* Make(const std::string& name, std::shared_ptr<AnimatorController> c) {
    Animator* a = GameObject::Create(name)->AddComponent<Animator>();
    a->set_runtimeAnimatorController(std::move(c));
    return a;
  }
  std::string State(const Animator* a) const { return std::string(a->GetCurrentState().name); }

  Engine engine;
  std::vector<std::string> entries;
  std::shared_ptr<AnimatorController> zombie = ZombieController(&entries);
};

TEST_F(AnimatorTest, TriggersMoveStatesAndBehavioursHearEachEntryOnce) {
  Animator* a = Make("z", zombie);
  EXPECT_EQ(State(a), "idle");
  EXPECT_TRUE(entries.empty());  // told in the animation phase, not at creation
  engine.Frame(kFrame);
  EXPECT_EQ(entries, (std::vector<std::string>{"z:idle"}));

  a->SetTrigger("atk");
  engine.Frame(kFrame);
  EXPECT_EQ(State(a), "atk");
  engine.RunFrames(8, kFrame);  // atk lasts 0.5 s, then returns to idle
  engine.RunFrames(20, kFrame);
  EXPECT_EQ(entries, (std::vector<std::string>{"z:idle", "z:atk", "z:idle"}));

  a->SetBool("run", true);
  engine.RunFrames(5, kFrame);
  a->SetBool("run", false);
  engine.RunFrames(5, kFrame);
  EXPECT_EQ(entries, (std::vector<std::string>{"z:idle", "z:atk", "z:idle", "z:run", "z:idle"}));
}

TEST_F(AnimatorTest, ATriggerIsConsumedByTheTransitionItFires) {
  Animator* a = Make("z", zombie);
  engine.Frame(kFrame);
  a->SetTrigger("atk");
  a->SetTrigger("atk");  // setting twice is still one trigger
  engine.RunFrames(40, kFrame);
  EXPECT_EQ(State(a), "idle");
  EXPECT_EQ(entries, (std::vector<std::string>{"z:idle", "z:atk", "z:idle"}));

  // A reset trigger never fires.
  a->SetTrigger("atk");
  a->ResetTrigger("atk");
  engine.RunFrames(4, kFrame);
  EXPECT_EQ(State(a), "idle");
}

TEST_F(AnimatorTest, ANonLoopingStateLeavesExactlyWhenItsDurationHasPlayed) {
  Animator* a = Make("z", zombie);
  engine.Frame(kFrame);
  a->SetTrigger("atk");
  engine.Frame(kFrame);  // enters atk, its clock starts at 0
  ASSERT_EQ(State(a), "atk");
  engine.RunFrames(7, kFrame);  // 0.4375 s
  EXPECT_EQ(State(a), "atk");
  EXPECT_FLOAT_EQ(a->GetCurrentState().normalizedTime, 0.875f);
  engine.Frame(kFrame);  // 0.5 s
  EXPECT_EQ(State(a), "idle");

  // die plays its 1 s and leaves for lie; "gone" has no way out and holds its last pose.
  a->SetTrigger("die");
  engine.RunFrames(16, kFrame);
  EXPECT_EQ(State(a), "die");
  engine.Frame(kFrame);
  EXPECT_EQ(State(a), "lie");
  a->SetTrigger("dieReal");
  engine.RunFrames(30, kFrame);
  EXPECT_EQ(State(a), "gone");
  EXPECT_FLOAT_EQ(a->GetCurrentState().normalizedTime, 1.0f);
}

TEST_F(AnimatorTest, ALoopingStateTakesItsExitTransitionOnlyAtTheEndOfACycle) {
  Animator* a = Make("z", zombie);
  engine.RunFrames(20, kFrame);  // entered, then 1.1875 cycles of idle
  a->SetBool("tired", true);
  engine.RunFrames(12, kFrame);  // 1.9375 cycles
  EXPECT_EQ(State(a), "idle");
  engine.Frame(kFrame);
  EXPECT_EQ(State(a), "bored");
}

TEST_F(AnimatorTest, ConditionsCompareParametersWithTheirThresholds) {
  struct Case {
    AnimatorControllerParameterType type;
    AnimatorConditionMode mode;
    float threshold;
    float value;
    bool fires;
  };
  using T = AnimatorControllerParameterType;
  using M = AnimatorConditionMode;
  const Case cases[] = {
      {T::Int, M::Equals, 2, 2, true},
      {T::Int, M::Equals, 2, 3, false},
      {T::Int, M::NotEqual, 2, 3, true},
      {T::Int, M::NotEqual, 2, 2, false},
      {T::Int, M::Greater, 2, 3, true},
      {T::Int, M::Greater, 2, 2, false},
      {T::Int, M::Less, 2, 1, true},
      {T::Int, M::Less, 2, 2, false},
      {T::Float, M::Greater, 0.5f, 0.6f, true},
      {T::Float, M::Greater, 0.5f, 0.5f, false},
      {T::Float, M::Less, 0.5f, 0.4f, true},
      {T::Float, M::Less, 0.5f, 0.5f, false},
      {T::Bool, M::IfNot, 0, 0, true},
      {T::Bool, M::IfNot, 0, 1, false},
      {T::Bool, M::If, 0, 1, true},
      {T::Bool, M::If, 0, 0, false},
  };
  int i = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(i++);
    auto c = std::make_shared<AnimatorController>("table");
    c->AddParameter({"p", k.type});
    const int from = c->AddState("from", 1);
    const int to = c->AddState("to", 1);
    c->AddTransition(from, to).When("p", k.mode, k.threshold);
    Animator* a = Make("a", c);
    if (k.type == T::Int) a->SetInteger("p", static_cast<int>(k.value));
    if (k.type == T::Float) a->SetFloat("p", k.value);
    if (k.type == T::Bool) a->SetBool("p", k.value != 0);
    engine.Frame(kFrame);
    EXPECT_EQ(State(a), k.fires ? "to" : "from");
    Destroy(&a->gameObject());
  }
}

TEST_F(AnimatorTest, ADisabledAnimatorStandsStillAndStartsOverWhenSwitchedOnAgain) {
  Animator* a = Make("z", zombie);
  engine.Frame(kFrame);
  a->SetTrigger("atk");
  engine.RunFrames(3, kFrame);
  const float held = a->GetCurrentState().normalizedTime;
  a->set_enabled(false);
  a->SetTrigger("die");
  engine.RunFrames(30, kFrame);
  EXPECT_EQ(State(a), "atk");
  EXPECT_FLOAT_EQ(a->GetCurrentState().normalizedTime, held);

  // Switched on again (a skin shown again) it starts at the entry state with fresh values.
  a->set_enabled(true);
  EXPECT_EQ(State(a), "idle");
  engine.RunFrames(30, kFrame);
  EXPECT_EQ(State(a), "idle");  // the "die" set while off is gone
  EXPECT_EQ(entries.back(), "z:idle");

  // An object switched off holds too; keeping the state continues where it stood.
  a->keepAnimatorStateOnDisable = true;
  a->SetTrigger("atk");
  engine.RunFrames(2, kFrame);
  a->gameObject().SetActive(false);
  engine.RunFrames(30, kFrame);
  a->gameObject().SetActive(true);
  EXPECT_EQ(State(a), "atk");
  EXPECT_FLOAT_EQ(a->GetCurrentState().normalizedTime, 0.125f);
}

TEST_F(AnimatorTest, StopPlaybackHoldsThePoseUntilPlay) {
  Animator* a = Make("z", zombie);
  engine.Frame(kFrame);
  a->SetTrigger("atk");
  engine.RunFrames(2, kFrame);
  a->StopPlayback();
  engine.RunFrames(30, kFrame);
  EXPECT_EQ(State(a), "atk");
  EXPECT_FLOAT_EQ(a->GetCurrentState().normalizedTime, 0.125f);

  a->Play("lie");
  EXPECT_EQ(State(a), "lie");
  engine.Frame(kFrame);
  EXPECT_EQ(entries.back(), "z:lie");
  EXPECT_FALSE(a->stopped());
}

TEST_F(AnimatorTest, UnknownParametersAndStatesWarnOncePerName) {
  Log::SetStderrEnabled(false);
  LogCapture log;
  Animator* a = Make("z", zombie);
  Animator* b = Make("z2", zombie);
  for (int i = 0; i < 3; ++i) {
    a->SetBool("walk", true);
    b->SetBool("walk", true);
    EXPECT_EQ(a->GetInteger("level"), 0);
    a->SetBool("atk", true);  // a trigger, not a bool
    a->Play("fly");
  }
  Animator* bare = GameObject::Create("bare")->AddComponent<Animator>();
  bare->SetTrigger("atk");
  bare->SetTrigger("atk");
  engine.RunFrames(3, kFrame);
  Log::SetStderrEnabled(true);
  EXPECT_EQ(log.Count(LogLevel::Warning, "\"walk\""), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "\"level\""), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "is a trigger, not a bool"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "\"fly\""), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "no controller"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning), 5);
  EXPECT_EQ(State(a), "idle");
  EXPECT_EQ(bare->GetCurrentState().index, -1);
}

TEST_F(AnimatorTest, SwappingControllersStartsTheNewOneAtItsEntryState) {
  std::vector<std::string> other_entries;
  auto skin = std::make_shared<AnimatorController>("skin");
  skin->AddTrigger("atk");
  skin->AddState("stand", 1);
  skin->AddBehaviour(0, std::make_shared<EnterLog>(&other_entries));
  Animator* a = Make("z", zombie);
  a->SetBool("run", true);
  engine.Frame(kFrame);
  EXPECT_EQ(State(a), "run");
  a->set_runtimeAnimatorController(skin);
  EXPECT_EQ(State(a), "stand");
  engine.Frame(kFrame);
  EXPECT_EQ(other_entries, (std::vector<std::string>{"z:stand"}));
  a->set_runtimeAnimatorController(zombie);
  EXPECT_FALSE(a->GetBool("run"));  // values start over at the defaults
}

TEST_F(AnimatorTest, TimeScaleZeroHoldsEveryAnimator) {
  Animator* a = Make("z", zombie);
  engine.Frame(kFrame);
  a->SetTrigger("atk");
  engine.Frame(kFrame);
  Time::SetTimeScale(0);
  engine.RunFrames(60, kFrame);
  EXPECT_EQ(State(a), "atk");
  Time::SetTimeScale(1);
  engine.RunFrames(8, kFrame);
  EXPECT_EQ(State(a), "idle");
}

TEST_F(AnimatorTest, AnAnimatorWithNothingToDecideSleepsYetLeavesEveryStateOnTime) {
  const AnimationSystem& animation = engine.Service<AnimationSystem>();
  Animator* a = Make("quiet", ZombieController(nullptr));
  EXPECT_EQ(animation.awake_animator_count(), 1u);
  engine.Frame(kFrame);  // enters idle, which loops with nothing to wait for
  EXPECT_EQ(animation.awake_animator_count(), 0u);
  engine.RunFrames(100, kFrame);
  EXPECT_EQ(State(a), "idle");
  EXPECT_FLOAT_EQ(a->GetCurrentState().normalizedTime, 6.25f);

  // A trigger wakes it; the non-looping atk then sleeps until it has played its 0.5 s.
  a->SetTrigger("atk");
  engine.Frame(kFrame);
  ASSERT_EQ(State(a), "atk");
  EXPECT_EQ(animation.awake_animator_count(), 0u);
  engine.RunFrames(7, kFrame);
  EXPECT_EQ(State(a), "atk");
  EXPECT_FLOAT_EQ(a->GetCurrentState().normalizedTime, 0.875f);
  engine.Frame(kFrame);
  EXPECT_EQ(State(a), "idle");

  // An exit transition whose condition turns true mid-cycle waits for the end of that cycle.
  engine.RunFrames(3, kFrame);
  a->SetBool("tired", true);
  engine.RunFrames(12, kFrame);
  EXPECT_EQ(State(a), "idle");
  EXPECT_EQ(animation.awake_animator_count(), 0u);
  engine.Frame(kFrame);
  EXPECT_EQ(State(a), "bored");

  // A paused game holds it; a new speed counts from when it is set, and stopping holds it.
  a->SetTrigger("die");
  engine.Frame(kFrame);
  ASSERT_EQ(State(a), "die");
  engine.RunFrames(4, kFrame);  // 0.25 s of the 1 s fall
  Time::SetTimeScale(0);
  engine.RunFrames(40, kFrame);
  Time::SetTimeScale(1);
  a->set_speed(2);
  engine.RunFrames(5, kFrame);  // 0.25 + 5 * 0.125 = 0.875
  EXPECT_EQ(State(a), "die");
  EXPECT_FLOAT_EQ(a->GetCurrentState().normalizedTime, 0.875f);
  a->StopPlayback();
  engine.RunFrames(10, kFrame);
  EXPECT_EQ(State(a), "die");
  a->Play("die", 0.875f);
  engine.Frame(kFrame);  // told the entry: its clock starts now
  engine.Frame(kFrame);
  EXPECT_EQ(State(a), "lie");
  EXPECT_EQ(animation.awake_animator_count(), 0u);
}

/// On entering its state: switches another animator off and creates a new one.
class Meddler : public StateMachineBehaviour {
 public:
  Animator* victim = nullptr;
  std::shared_ptr<AnimatorController> spawn;
  int spawned = 0;
  void OnStateEnter(Animator&) override {
    if (victim) victim->set_enabled(false);
    victim = nullptr;
    Animator* n = GameObject::Create("spawned")->AddComponent<Animator>();
    n->set_runtimeAnimatorController(spawn);
    ++spawned;
  }
};

TEST_F(AnimatorTest, BehavioursMayCreateAndSwitchOffAnimatorsWhileTheyAdvance) {
  auto meddle = std::make_shared<Meddler>();
  auto c = std::make_shared<AnimatorController>("meddle");
  c->AddState("go", 1);
  c->AddBehaviour(0, meddle);
  meddle->spawn = zombie;
  Make("first", c);
  Animator* victim = Make("victim", zombie);
  meddle->victim = victim;
  engine.Frame(kFrame);
  EXPECT_EQ(meddle->spawned, 1);
  EXPECT_TRUE(entries.empty());  // the victim was switched off before its turn
  EXPECT_EQ(engine.Service<AnimationSystem>().animator_count(), 2u);
  engine.Frame(kFrame);
  EXPECT_EQ(entries, (std::vector<std::string>{"spawned:idle"}));
}

// --- the simple clip player ------------------------------------------------------------------

class ClipPlayerTest : public ::testing::Test {
 protected:
  Engine engine;
  GameObject* text = GameObject::Create("text");
  Animation* anim = MakePlayer();

  Animation* MakePlayer() {
    text->SetActive(false);
    Animation* p = text->AddComponent<Animation>();
    p->AddClip("TextAnimation", 0.5f);
    p->AddClip("Spin", 1.0f, true);
    return p;
  }
};

TEST_F(ClipPlayerTest, AClipPlaysFromItsStartForItsLengthOfGameTime) {
  EXPECT_EQ(anim->clip, "TextAnimation");  // the first clip is the default
  // Played while switched off, as the "+1" text is, it runs once switched on.
  EXPECT_TRUE(anim->Play());
  text->SetActive(true);
  EXPECT_TRUE(anim->isPlaying());
  EXPECT_TRUE(anim->IsPlaying("TextAnimation"));
  EXPECT_FALSE(anim->IsPlaying("Spin"));
  engine.RunFrames(7, kFrame);
  EXPECT_TRUE(anim->isPlaying());
  EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.875f);
  engine.Frame(kFrame);
  EXPECT_FALSE(anim->isPlaying());

  // Playing again restarts from the beginning; a looping clip keeps going.
  anim->Play("TextAnimation");
  engine.RunFrames(4, kFrame);
  anim->Play("TextAnimation");
  engine.RunFrames(7, kFrame);
  EXPECT_TRUE(anim->isPlaying());
  anim->Play("Spin");
  engine.RunFrames(50, kFrame);
  EXPECT_TRUE(anim->IsPlaying("Spin"));
}

TEST_F(ClipPlayerTest, TimeScaleZeroHoldsTheClipAndSwitchingOffStopsIt) {
  text->SetActive(true);
  anim->Play();
  engine.RunFrames(2, kFrame);
  Time::SetTimeScale(0);
  engine.RunFrames(100, kFrame);
  EXPECT_TRUE(anim->isPlaying());
  EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.25f);
  Time::SetTimeScale(1);
  engine.RunFrames(6, kFrame);
  EXPECT_FALSE(anim->isPlaying());

  anim->Play();
  text->SetActive(false);
  EXPECT_FALSE(anim->isPlaying());
}

TEST_F(ClipPlayerTest, AnUnknownClipWarnsAndLeavesThePlayingOneAlone) {
  text->SetActive(true);
  anim->Play("Spin");
  Log::SetStderrEnabled(false);
  LogCapture log;
  EXPECT_FALSE(anim->Play("Jump"));
  Log::SetStderrEnabled(true);
  EXPECT_EQ(log.Count(LogLevel::Warning, "\"Jump\""), 1);
  EXPECT_TRUE(anim->IsPlaying("Spin"));
}

}  // namespace
}  // namespace ht

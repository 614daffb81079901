// Sounds of the level: an animation state's sound plays by its chance through the one sound
// player on the controller's object; a name without a clip is reported and plays nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "campaign/sound.hpp"
#include "campaign_fixture.hpp"
#include "platform/audio/audio.hpp"
#include "platform/log.hpp"

namespace ht::campaign {
namespace {

std::shared_ptr<AudioClip> Clip(const char* name, float length) {
  auto c = std::make_shared<AudioClip>();
  c->name = name;
  c->length = length;
  return c;
}

class SoundTest : public test::CampaignTest {
 protected:
  SoundTest() {
    audio.Register("sounds/atk", Clip("atk", 1.0f));
    audio.Register("sounds/die", Clip("die", 0.25f));
  }

  /// An animated object whose "atk" trigger enters a state carrying `s`; the state ends by
  /// itself, so every trigger enters it again.
  Animator* Animated(std::shared_ptr<sound> s) {
    auto c = std::make_shared<AnimatorController>("zombie");
    c->AddTrigger("atk");
    const int idle = c->AddState("idle", 1.0f);
    const int atk = c->AddState("atk", 0.05f, false);
    c->AddBehaviour(atk, std::move(s));
    c->AddTransition(idle, atk).When("atk");
    c->AddExitTransition(atk, idle);
    Animator* a = GameObject::Create("zombie")->AddComponent<Animator>();
    a->set_runtimeAnimatorController(c);
    return a;
  }
  std::shared_ptr<sound> Sound(const char* str, float gl) {
    auto s = std::make_shared<sound>();
    s->str = str;
    s->gl = gl;
    return s;
  }
  /// Triggers "atk" `times` times, letting the state end each time; the plays heard.
  uint64_t Attack(Animator* a, int times) {
    const uint64_t before = heard.play_count();
    for (int i = 0; i < times; ++i) {
      a->SetTrigger("atk");
      Run(0.1);
    }
    return heard.play_count() - before;
  }

  AudioSystem& audio = engine.Service<AudioSystem>();
  NullAudioBackend& heard = audio.SetBackend(std::make_unique<NullAudioBackend>());
};

TEST_F(SoundTest, EnteringTheStatePlaysItsSoundThroughTheControllersPlayer) {
  EXPECT_EQ(Sound("x", 100)->gl, 100);  // the chance unless a state says otherwise
  Animator* a = Animated(Sound("atk", 100));
  Frame();
  ASSERT_EQ(Attack(a, 1), 1u);
  EXPECT_EQ(heard.played().back().clip, "atk");
  const AudioSource* source = sounds->GetComponent<AudioSource>();
  ASSERT_NE(source, nullptr);  // added on the first play
  EXPECT_EQ(heard.played().back().source, source->source_id());
  EXPECT_EQ(sounds->clip->name, "atk");
}

TEST_F(SoundTest, TheChanceDecidesHowOftenTheStatePlaysItsSound) {
  struct Case {
    float gl;
    uint64_t min, max;  // plays out of 100 entries
  };
  for (const Case c : {Case{100, 100, 100}, Case{0, 0, 0}, Case{50, 35, 65}}) {
    Animator* a = Animated(Sound("die", c.gl));
    Frame();
    const uint64_t plays = Attack(a, 100);
    EXPECT_GE(plays, c.min) << c.gl;
    EXPECT_LE(plays, c.max) << c.gl;
  }
}

TEST_F(SoundTest, ANewSoundCutsOffTheOneStillPlaying) {
  sounds->play("atk");
  Run(0.1);
  sounds->play("die");
  ASSERT_EQ(heard.played().size(), 2u);
  EXPECT_EQ(heard.played()[0].source, heard.played()[1].source);
  const AudioSource* source = sounds->GetComponent<AudioSource>();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->clip->name, "die");
  Run(0.3);  // the die's 0.25 s are over; the atk would have had 0.6 s left
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(SoundTest, ANameWithoutAClipWritesTheErrorOneAndPlaysNothing) {
  sounds->play("atk");
  LogCapture log;
  const uint64_t before = heard.play_count();
  sounds->play("roar");
  EXPECT_EQ(heard.play_count(), before);
  EXPECT_EQ(sounds->clip, nullptr);
  int ones = 0;
  for (const LogLine& l : log.Lines())
    if (l.level == LogLevel::Error && l.text == "1") ++ones;
  EXPECT_EQ(ones, 1);
  sounds->PlayAudioClip();  // the failed load emptied the clip
  EXPECT_EQ(heard.play_count(), before);
}

TEST_F(SoundTest, WithoutTheControllersObjectAStateSoundIsSkipped) {
  Destroy(&sounds->gameObject());
  Frame();
  Animator* a = Animated(Sound("atk", 100));
  Frame();
  EXPECT_EQ(Attack(a, 2), 0u);
}

}  // namespace
}  // namespace ht::campaign

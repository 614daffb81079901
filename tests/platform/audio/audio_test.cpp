// Audio: clips by resource path, sources through the null back end, one warning per fault.

#include <gtest/gtest.h>

#include <memory>

#include "platform/audio/audio.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace ht {
namespace {

// 1/16 is exact in binary, so frame times add up without rounding: 7 frames are 0.4375 s and 8 are
// exactly 0.5 s, which lets the tests check either side of a clip's end.
constexpr double kFrame = 1.0 / 16.0;

// Sets no samples: the tests need only the name, which the back end's records show, and the
// length, which decides when playing ends.
std::shared_ptr<AudioClip> Clip(const char* name, float length) {
  auto c = std::make_shared<AudioClip>();
  c->name = name;
  c->length = length;
  return c;
}

class AudioTest : public ::testing::Test {
 protected:
  AudioTest() {
    audio.Register("sounds/hit", Clip("hit", 0.5f));
    audio.Register("sounds/coin", Clip("coin", 0.25f));
  }

  // Declaration order matters: the references and the source below need a live engine, and the
  // constructor body registers its clips once all of them are set.
  Engine engine;
  AudioSystem& audio = engine.Service<AudioSystem>();
  NullAudioBackend& heard = audio.SetBackend(std::make_unique<NullAudioBackend>());
  AudioSource* source = GameObject::Create("gameManage")->AddComponent<AudioSource>();
};

TEST_F(AudioTest, AClipPlaysForItsLengthOfGameTime) {
  source->clip = AudioSystem::Load("sounds/hit");
  source->volume = 0.8f;
  source->Play();
  ASSERT_EQ(heard.played().size(), 1u);
  EXPECT_EQ(heard.played()[0].clip, "hit");
  EXPECT_FLOAT_EQ(heard.played()[0].volume, 0.8f);
  EXPECT_FALSE(heard.played()[0].loop);
  EXPECT_EQ(heard.played()[0].source, source->source_id());
  EXPECT_TRUE(source->isPlaying());
  engine.RunFrames(7, kFrame);
  EXPECT_TRUE(source->isPlaying());
  engine.Frame(kFrame);  // 0.5 s
  EXPECT_FALSE(source->isPlaying());

  // A pause holds the sound; a looping one plays until stopped.
  source->Play();
  // 100 frames would be 6.25 s, far beyond the 0.5 s clip, so only game time can be what ends a
  // sound.
  Time::SetTimeScale(0);
  engine.RunFrames(100, kFrame);
  EXPECT_TRUE(source->isPlaying());
  Time::SetTimeScale(1);
  source->loop = true;
  source->Play();
  engine.RunFrames(100, kFrame);
  EXPECT_TRUE(source->isPlaying());
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  // Just the explicit Stop() is recorded; neither the clip that ran out nor the restart over a
  // playing sound added an entry.
  ASSERT_EQ(heard.stopped().size(), 1u);
  EXPECT_EQ(heard.stopped()[0], source->source_id());
}

TEST_F(AudioTest, ANewSoundCutsOffTheOneStillPlaying) {
  source->clip = AudioSystem::Load("sounds/hit");
  source->Play();
  engine.RunFrames(2, kFrame);
  source->clip = AudioSystem::Load("sounds/coin");
  source->Play();
  ASSERT_EQ(heard.played().size(), 2u);
  EXPECT_EQ(heard.played()[1].clip, "coin");
  EXPECT_EQ(heard.played()[1].source, heard.played()[0].source);
  engine.RunFrames(4, kFrame);  // the coin's 0.25 s, while the hit had 0.375 s left
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, AOneShotPlaysOverTheSourceAndKeepsItsClip) {
  source->clip = AudioSystem::Load("sounds/coin");
  source->volume = 0.5f;
  source->PlayOneShot(AudioSystem::Load("sounds/hit"), 0.5f);
  ASSERT_EQ(heard.played().size(), 1u);
  EXPECT_TRUE(heard.played()[0].oneShot);
  // The source's volume times the one-shot's scale: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(heard.played()[0].volume, 0.25f);
  EXPECT_EQ(source->clip->name, "coin");
  // 0.4375 s is past the coin's 0.25 s, so isPlaying() here follows the one-shot's length, not
  // that of the source's own clip.
  engine.RunFrames(7, kFrame);
  EXPECT_TRUE(source->isPlaying());
  engine.Frame(kFrame);
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, MissingClipsWarnAndPlayNothing) {
  Log::SetStderrEnabled(false);
  LogCapture log;
  EXPECT_EQ(AudioSystem::Load("sounds/roar"), nullptr);
  // Loaded twice on purpose: the count below expects one warning per path.
  EXPECT_EQ(AudioSystem::Load("sounds/roar"), nullptr);
  source->Play();  // no clip
  Log::SetStderrEnabled(true);
  EXPECT_EQ(log.Count(LogLevel::Warning, "sounds/roar"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "without a clip"), 1);
  EXPECT_TRUE(heard.played().empty());
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioTest, ASourceSwitchedOnPlaysOnAwakeAndSwitchedOffStops) {
  GameObject* o = GameObject::Create("music");
  // Switched off before the source is added, so clip and loop are in place by the time it awakes.
  o->SetActive(false);
  AudioSource* s = o->AddComponent<AudioSource>();
  s->clip = AudioSystem::Load("sounds/hit");
  s->loop = true;
  EXPECT_TRUE(heard.played().empty());
  o->SetActive(true);
  ASSERT_EQ(heard.played().size(), 1u);
  EXPECT_TRUE(heard.played()[0].loop);
  o->SetActive(false);
  EXPECT_FALSE(s->isPlaying());
  ASSERT_EQ(heard.stopped().size(), 1u);
}

TEST(AudioClipTest, ALengthFollowsFromTheSamples) {
  // The samples count both channels: 44100 / 2 channels / 22050 per second = 1 s.
  auto c = AudioClip::FromSamples("beep", std::vector<int16_t>(44100, 0), 2, 22050);
  EXPECT_FLOAT_EQ(c->length, 1.0f);
}

}  // namespace
}  // namespace ht

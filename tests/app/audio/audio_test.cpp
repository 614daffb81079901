// The window's sound: the OpenAL back end, through the null driver and the loopback device.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/audio/openal_backend.hpp"
#include "content/game_sounds.hpp"
#include "platform/audio/sample_stats.hpp"

namespace ht {
namespace {

// No speakers in a test run: OpenAL Soft's null driver, unless the caller chose one already.
// Set before main, so before anything in the process opens OpenAL.
const bool kNullDriver = setenv("ALSOFT_DRIVERS", "null", 0) == 0;

using test_util::Peak;
using test_util::Rms;

// ---------------------------------------------------------------------------------------------
// The OpenAL back end

TEST(OpenALBackendTest, OpensOnTheNullDriverOrFallsBackToSilenceAndPlaysWithoutFailing) {
  ASSERT_TRUE(kNullDriver);
  const std::shared_ptr<const AudioClip> pop = MakeGameSound("sounds/pop");
  testing::internal::CaptureStderr();
  std::unique_ptr<AudioBackend> backend = CreateOpenALBackend();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(backend);
  backend->PlayOneShot(pop, 1, 1);
  backend->PlayOneShot(pop, 0.5f, 1);
  backend->Play(pop, 1, true, 2);
  backend->Stop(2);
  backend->Stop(99);  // a source that never played
  if (auto* al = dynamic_cast<OpenALBackend*>(backend.get())) {
    EXPECT_EQ(err, "");
    EXPECT_EQ(al->uploaded_clips(), 1);  // uploaded once, played three times
  } else {
    EXPECT_NE(dynamic_cast<NullAudioBackend*>(backend.get()), nullptr);
    EXPECT_EQ(err, "hordetown: no sound device; playing silently\n");
  }
}

// Runs in a fresh process (threadsafe death-test style), where OpenAL is told to use a driver
// that does not exist before it is first opened.
TEST(OpenALBackendDeathTest, NoDeviceMeansOneLineOnStderrAndTheNullBackend) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("ALSOFT_DRIVERS", "no_such_driver", 1);
        std::unique_ptr<AudioBackend> backend = CreateOpenALBackend();
        const bool silent = dynamic_cast<NullAudioBackend*>(backend.get()) != nullptr;
        backend->PlayOneShot(MakeGameSound("sounds/pop"), 1, 1);
        std::exit(silent ? 0 : 3);
      },
      testing::ExitedWithCode(0), "^hordetown: no sound device; playing silently\n$");
}

class OpenALLoopbackTest : public ::testing::Test {
 protected:
  static constexpr int kRate = 44100;
  std::unique_ptr<OpenALLoopbackBackend> al;
  std::shared_ptr<const AudioClip> pop = MakeGameSound("sounds/pop");
  std::shared_ptr<const AudioClip> start = MakeGameSound("sounds/round_start");

  void SetUp() override {
    al = CreateOpenALLoopbackBackend(kRate);
    if (!al) GTEST_SKIP() << "this OpenAL has no ALC_SOFT_loopback";
  }
  /// The next `seconds` of the mix (stereo interleaved).
  std::vector<float> Render(double seconds) {
    std::vector<float> out(static_cast<size_t>(seconds * kRate) * OpenALLoopbackBackend::kChannels);
    al->RenderSamples(out.data(), static_cast<int>(out.size() / OpenALLoopbackBackend::kChannels));
    return out;
  }
};

TEST_F(OpenALLoopbackTest, APopSoundsForItsLengthAndThenNothing) {
  EXPECT_EQ(Peak(Render(0.05)), 0.0f);  // nothing asked yet
  al->PlayOneShot(pop, 1, 1);
  EXPECT_GT(Rms(Render(0.05)), 0.02);
  Render(0.06);  // past the clip's 0.09 s
  EXPECT_EQ(al->playing_voices(), 0);
  EXPECT_LT(Peak(Render(0.1)), 1e-6f);
}

TEST_F(OpenALLoopbackTest, VolumeScalesTheMix) {
  al->PlayOneShot(pop, 1, 1);
  const float full = Peak(Render(0.1));
  al->PlayOneShot(pop, 0.25f, 1);
  const float quiet = Peak(Render(0.1));
  ASSERT_GT(full, 0.05f);
  EXPECT_NEAR(quiet / full, 0.25f, 0.05f);
}

TEST_F(OpenALLoopbackTest, StopSilencesTheSourcesMainSoundAndOneShotsButNoOtherSource) {
  al->Play(start, 1, true, 1);  // looping: only Stop ends it
  al->PlayOneShot(start, 1, 1);
  al->Play(pop, 1, true, 2);  // another source, looping too
  Render(0.1);
  EXPECT_EQ(al->playing_voices(), 3);

  al->Stop(1);
  EXPECT_EQ(al->playing_voices(), 1);
  EXPECT_GT(Rms(Render(0.1)), 0.02);  // source 2 still loops
  al->Stop(2);
  EXPECT_EQ(al->playing_voices(), 0);
  EXPECT_LT(Peak(Render(0.1)), 1e-6f);
}

TEST_F(OpenALLoopbackTest, PlayReplacesTheMainSoundAndTakesTheNewLoopSetting) {
  al->Play(start, 1, true, 1);
  Render(0.1);
  al->Play(pop, 1, false, 1);  // the loop is cut; the pop plays once
  EXPECT_EQ(al->playing_voices(), 1);
  EXPECT_GT(Rms(Render(0.05)), 0.02);
  Render(0.1);
  EXPECT_EQ(al->playing_voices(), 0);
  EXPECT_LT(Peak(Render(0.1)), 1e-6f);
}

TEST_F(OpenALLoopbackTest, MoreOneShotsThanVoicesCutOffTheOldest) {
  for (int i = 0; i < OpenALBackend::kOneShotVoices + 5; ++i) al->PlayOneShot(start, 0.02f, 1);
  EXPECT_EQ(al->playing_voices(), OpenALBackend::kOneShotVoices);
  EXPECT_EQ(al->uploaded_clips(), 1);
  Render(0.7);
  EXPECT_EQ(al->playing_voices(), 0);
}

}  // namespace
}  // namespace ht

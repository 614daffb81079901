// The window's sound: the generated clips, the OpenAL back end (through the null driver and the
// loopback device) and the director that plays clips from what happens in a round.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/audio/game_sounds.hpp"
#include "app/audio/openal_backend.hpp"
#include "arena/arena_fixture.hpp"
#include "arena/projectile_actor.hpp"
#include "platform/render/camera.hpp"

namespace ht {
namespace {

// No speakers in a test run: OpenAL Soft's null driver, unless the caller chose one already.
// Set before main, so before anything in the process opens OpenAL.
const bool kNullDriver = setenv("ALSOFT_DRIVERS", "null", 0) == 0;

double Rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

float Peak(const std::vector<float>& s) {
  float top = 0;
  for (float v : s) top = std::max(top, std::fabs(v));
  return top;
}

std::vector<float> ToFloat(const AudioClip& c) {
  std::vector<float> out;
  out.reserve(c.samples.size());
  for (int16_t v : c.samples) out.push_back(static_cast<float>(v) / 32768.0f);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Generated clips

TEST(GameSoundsTest, EveryClipHasItsLengthIsAudibleStartsAndEndsAtRestAndNeverClips) {
  for (const GameSoundSpec& sound : kGameSounds) {
    SCOPED_TRACE(sound.path);
    const std::shared_ptr<AudioClip> clip = MakeGameSound(sound.path);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name, sound.path);
    EXPECT_EQ(clip->channels, 1);
    EXPECT_EQ(clip->frequency, kGameSoundRate);
    EXPECT_EQ(clip->samples.size(), static_cast<size_t>(std::lround(sound.seconds * kGameSoundRate)));
    EXPECT_NEAR(clip->length, sound.seconds, 1.0 / kGameSoundRate);

    const std::vector<float> s = ToFloat(*clip);
    EXPECT_GT(Rms(s), 0.03);
    // Headroom: a clip scaled wrong would sit on the rails (±1) for whole runs of samples.
    EXPECT_LE(Peak(s), 0.9f);
    // No click where the sound starts or stops.
    EXPECT_LT(std::fabs(s.front()), 0.02f);
    EXPECT_LT(std::fabs(s.back()), 0.02f);

    // Same sound every time: the noise does not come from the game's seeded generator.
    EXPECT_EQ(MakeGameSound(sound.path)->samples, clip->samples);
  }
  EXPECT_EQ(MakeGameSound("sounds/unknown"), nullptr);
}

TEST(GameSoundsTest, EveryClipSoundsDifferent) {
  std::vector<std::vector<int16_t>> seen;
  for (const GameSoundSpec& sound : kGameSounds) {
    const std::vector<int16_t> s = MakeGameSound(sound.path)->samples;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), s), 0) << sound.path;
    seen.push_back(s);
  }
}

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
  al->Play(pop, 1, true, 2);    // another source, looping too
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

// ---------------------------------------------------------------------------------------------
// The director

class GameSoundDirectorTest : public arena_test::ArenaTest {
 protected:
  GameSoundDirector* director = nullptr;
  NullAudioBackend* heard = nullptr;

  void SetUp() override {
    heard = &AudioSystem::Get().SetBackend(std::make_unique<NullAudioBackend>());
    director = InstallGameSounds(engine);
  }
  /// Plays of `clip` asked of the back end so far, all through the director's source.
  int Plays(const std::string& clip) const {
    int n = 0;
    for (const NullAudioBackend::Request& r : heard->played()) {
      if (r.clip != clip) continue;
      EXPECT_TRUE(r.oneShot);
      EXPECT_EQ(r.source, director->source()->source_id());
      ++n;
    }
    return n;
  }
  float LastVolume(const std::string& clip) const {
    float v = -1;
    for (const NullAudioBackend::Request& r : heard->played())
      if (r.clip == clip) v = r.volume;
    return v;
  }
  /// A press and release on the screen point, as the window reports them.
  void Tap(Vector2 at) {
    engine.input().ReportPointer(at, true);
    Frame();
    engine.input().ReportPointer(at, false);
    Frame();
  }
};

TEST_F(GameSoundDirectorTest, RoundStartJinglesOnceWithoutAPopForTheStartingCrowd) {
  Build({.teams = 2, .begin = {3, 1}});
  ASSERT_TRUE(arena.Play());
  Frame();
  EXPECT_EQ(Plays("sounds/round_start"), 1);
  EXPECT_EQ(arena.crowd(0), 3);
  EXPECT_EQ(Plays("sounds/pop"), 0);
  EXPECT_EQ(Plays("sounds/click"), 0);  // a scripted click never went through the pointer

  // A raise of the event from anywhere counts too.
  GameManager::StartRoundEvent.Invoke();
  EXPECT_EQ(Plays("sounds/round_start"), 2);
}

TEST_F(GameSoundDirectorTest, TheCrowdGrowingPopsAtMostOncePer60Milliseconds) {
  Build({.teams = 2, .begin = {1, 0}});
  ASSERT_TRUE(arena.Play());
  Frame();

  AgentController* civ = arena.SpawnCivilian({20, 0, 20});
  ASSERT_TRUE(civ);
  Meet(arena.leaders[0], civ, {0, 0, 0});
  ASSERT_EQ(arena.crowd(0), 2);
  EXPECT_EQ(Plays("sounds/pop"), 1);

  // Ten join in one frame: one pop.
  std::vector<AgentController*> many;
  for (int i = 0; i < 10; ++i) many.push_back(arena.SpawnCivilian({30.0f + 2 * i, 0, -40}));
  for (AgentController* c : many) ASSERT_TRUE(c && c->CaptureUnit(0));
  Frame();
  EXPECT_EQ(Plays("sounds/pop"), 2);

  // Joins on back-to-back frames 1/16 s apart are each heard; within 60 ms they are not.
  AgentController* a = arena.SpawnCivilian({-40, 0, 30});
  AgentController* b = arena.SpawnCivilian({-44, 0, 30});
  ASSERT_TRUE(a && b);
  a->CaptureUnit(0);
  Frame();
  EXPECT_EQ(Plays("sounds/pop"), 3);
  b->CaptureUnit(0);
  engine.Frame(0.03);
  EXPECT_EQ(Plays("sounds/pop"), 3);
  engine.Frame(0.04);  // the crowd did not grow again: still nothing
  EXPECT_EQ(Plays("sounds/pop"), 3);

  // Shrinking is not a pop.
  arena.follower(0, 0)->CaptureUnit(1);
  Run(0.5);
  EXPECT_EQ(Plays("sounds/pop"), 3);
}

TEST_F(GameSoundDirectorTest, APlayerCreatureDyingHitsButOneTakenByAnotherTeamDoesNot) {
  Build({.teams = 2, .begin = {3, 1}});
  ASSERT_TRUE(arena.Play());
  Frame();
  arena.follower(0, 0)->CaptureUnit(1);
  Frame();
  EXPECT_EQ(Plays("sounds/hit"), 0);
  ASSERT_TRUE(arena.follower(0, 0)->SetDamage(1000));
  Frame();
  EXPECT_EQ(Plays("sounds/hit"), 1);
  ASSERT_TRUE(arena.follower(1, 0)->SetDamage(1000));  // another team's loss is silent
  Frame();
  EXPECT_EQ(Plays("sounds/hit"), 1);
}

TEST_F(GameSoundDirectorTest, RoundEndJinglesAndThePayoutRingsTheCoin) {
  Build({.teams = 2, .time_round = 2});
  ASSERT_TRUE(arena.Play());
  Run(3.5);
  ASSERT_FALSE(arena.gm->StartRound);
  EXPECT_EQ(Plays("sounds/round_end"), 1);
  EXPECT_EQ(Plays("sounds/coin"), 0);

  const float before = arena.team(0).Money;
  arena.gm->GetRewarded();
  Frame();
  ASSERT_GT(arena.team(0).Money, before);
  EXPECT_EQ(Plays("sounds/coin"), 1);
  Run(1);
  EXPECT_EQ(Plays("sounds/coin"), 1);
}

TEST_F(GameSoundDirectorTest, AButtonReleasedOverItselfClicksAndADragOffDoesNot) {
  Build({.teams = 2});
  const Vector2 centre = UISystem::Get().screenSize() * 0.5f;
  engine.input().ReportPointer(centre, true);
  Frame();
  ASSERT_NE(UISystem::Get().pressed(), nullptr) << "the play control is not at the centre";
  engine.input().ReportPointer({5, 5}, false);  // released away from it
  Frame();
  EXPECT_EQ(Plays("sounds/click"), 0);
  EXPECT_FALSE(arena.gm->StartRound);

  Tap(centre);
  EXPECT_TRUE(arena.gm->StartRound);
  EXPECT_EQ(Plays("sounds/click"), 1);
  EXPECT_EQ(Plays("sounds/round_start"), 1);
}

struct ShotCase {
  const char* name;
  float distance;  ///< from the camera, world units
  bool heard;
};

class GameSoundShotTest : public GameSoundDirectorTest,
                          public ::testing::WithParamInterface<ShotCase> {};

TEST_P(GameSoundShotTest, AGunStartingToFireOrFiringAgainIsHeardOnlyNearTheCamera) {
  const ShotCase& c = GetParam();
  Build({.teams = 2});
  GameObject* cam = GameObject::Create("Main Camera");
  cam->set_tag("MainCamera");
  cam->AddComponent<Camera>();
  GameObject* post = GameObject::Create("Post");
  post->transform().SetPosition({c.distance, 0, 0});
  auto* gun = GameObject::Create("Point", &post->transform())->AddComponent<projectileActor>();
  arena.gm->MilitaryObject.push_back(post);
  Frame();
  EXPECT_EQ(Plays("sounds/shot"), 0);

  gun->firing = true;  // as when it takes a target
  Frame();
  EXPECT_EQ(Plays("sounds/shot"), c.heard ? 1 : 0);
  Run(0.5);  // still firing, no new shot
  EXPECT_EQ(Plays("sounds/shot"), c.heard ? 1 : 0);
  gun->firingTimer = 0;  // the rapid-fire timer wraps at each shot
  Frame();
  EXPECT_EQ(Plays("sounds/shot"), c.heard ? 2 : 0);
  if (c.heard) {
    EXPECT_GT(LastVolume("sounds/shot"), 0.0f);
    EXPECT_LE(LastVolume("sounds/shot"), 0.8f * (1 - c.distance / GameSoundDirector::kShotHearing) + 1e-4f);
  }
}

INSTANTIATE_TEST_SUITE_P(Distances, GameSoundShotTest,
                         ::testing::Values(ShotCase{"Close", 5, true}, ShotCase{"Far", 40, true},
                                           ShotCase{"OutOfEarshot", 150, false}),
                         arena_test::CaseName());

TEST_F(GameSoundDirectorTest, SurvivesASceneLoadAndStopsListeningOnceRemoved) {
  const Ref<GameSoundDirector> kept = director;
  engine.RegisterScene("empty", [] {});
  engine.LoadScene("empty");
  Frame();
  ASSERT_TRUE(kept);
  GameManager::StartRoundEvent.Invoke();
  EXPECT_EQ(Plays("sounds/round_start"), 1);

  Destroy(&director->gameObject());
  Frame();
  const uint64_t before = heard->play_count();
  GameManager::StartRoundEvent.Invoke();
  GameManager::FinishRoundEvent.Invoke(true);
  EXPECT_EQ(heard->play_count(), before);
}

}  // namespace
}  // namespace ht

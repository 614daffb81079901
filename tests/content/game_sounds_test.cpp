// The game's sounds: the generated clips, and the director that plays them in answer to the
// game's events (headless, through the null back end).

#include "content/game_sounds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "arena/arena_fixture.hpp"
#include "arena/projectile_actor.hpp"
#include "content/camera_follow.hpp"
#include "platform/audio/sample_stats.hpp"
#include "platform/render/camera.hpp"

namespace ht {
namespace {

using test_util::Peak;
using test_util::Rms;

// Checks the generated clips as plain samples, then the director, by raising game events and
// reading back what the null audio back end was asked to play. The fixture installs that back end
// before it registers the sounds and creates the director, so the log covers the director's whole
// life. A test builds an arena, acts, and compares play counts; these are running totals, so the
// expected numbers grow through a test. The shot cases place guns at set distances from a camera
// held still. The last test swaps the fixture's director for those that scene loading brings.
std::vector<float> ToFloat(const AudioClip& c) {
  std::vector<float> out;
  out.reserve(c.samples.size());
  // Dividing by 32768 maps the 16-bit range onto -1 up to just under 1: -32768 gives -1.0 and
  // 16384 gives 0.5.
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
    EXPECT_EQ(clip->samples.size(),
              static_cast<size_t>(std::lround(sound.seconds * kGameSoundRate)));
    // The sample count is rounded to a whole number, so the length may miss the specified seconds
    // by up to half a sample. At a rate of 1000, for example, 0.0304 s would round to 30 samples
    // and be 0.0004 s short, inside the 0.001 s allowed here.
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
  // An unknown path yields null, not a silent clip.
  EXPECT_EQ(MakeGameSound("sounds/unknown"), nullptr);
}

// Whole sample lists are compared, so two paths that lead to the same generator with the same
// settings fail here.
TEST(GameSoundsTest, EveryClipSoundsDifferent) {
  std::vector<std::vector<int16_t>> seen;
  for (const GameSoundSpec& sound : kGameSounds) {
    const std::vector<int16_t> s = MakeGameSound(sound.path)->samples;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), s), 0) << sound.path;
    seen.push_back(s);
  }
}

// ---------------------------------------------------------------------------------------------
// The director

class GameSoundDirectorTest : public arena_test::ArenaTest {
 protected:
  GameSoundDirector* director = nullptr;
  // Not owned: the audio system takes the back end in SetUp and hands back a reference to it.
  NullAudioBackend* heard = nullptr;

  void SetUp() override {
    heard = &AudioSystem::Get().SetBackend(std::make_unique<NullAudioBackend>());
    RegisterGameSounds(AudioSystem::Get());
    director = GameObject::Create("GameSounds")->AddComponent<GameSoundDirector>();
  }
  /// Plays of `clip` asked of the back end so far, all through the director's source.
  int Plays(const std::string& clip) const {
    int n = 0;
    for (const NullAudioBackend::Request& r : heard->played()) {
      if (r.clip != clip) continue;
      // Counting also checks the route of each matching play. So `director` must point at the live
      // one, and plays left by an earlier director would fail here.
      EXPECT_TRUE(r.oneShot);
      EXPECT_EQ(r.source, director->source()->source_id());
      ++n;
    }
    return n;
  }
  // Returns the volume of the latest play, or -1 if there was none, so a test for a volume above 0
  // also fails when nothing played.
  float LastVolume(const std::string& clip) const {
    float v = -1;
    for (const NullAudioBackend::Request& r : heard->played())
      if (r.clip == clip) v = r.volume;
    return v;
  }
  /// A press and release on the screen point, as the window reports them.
  void Tap(Vector2 at) {
    engine.input().ReportPointer(at, true);
    // The frame between the two reports lets the press be handled before the release arrives.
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
  EXPECT_EQ(Plays("sounds/click"), 1);  // a press by name sounds as a click does

  // A raise of the event from anywhere counts too.
  GameManager::StartRoundEvent.Invoke();
  // No frame runs between the raise and this count: the director plays inside the event call
  // itself.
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
  Frame();
  // The captures run with no frame between them, so all ten fall at one game time and the total
  // goes from 1 to 2.
  for (AgentController* c : many) ASSERT_TRUE(c && c->CaptureUnit(0));
  EXPECT_EQ(Plays("sounds/pop"), 2);

  // Joins 30 ms apart: the second is not heard; 70 ms after the first, a third is.
  AgentController* a = arena.SpawnCivilian({-40, 0, 30});
  AgentController* b = arena.SpawnCivilian({-44, 0, 30});
  AgentController* c = arena.SpawnCivilian({-48, 0, 30});
  ASSERT_TRUE(a && b && c);
  Frame();
  a->CaptureUnit(0);
  EXPECT_EQ(Plays("sounds/pop"), 3);
  // The step is given in seconds here, so the gaps between the joins are exact and do not depend
  // on the fixture's own frame length.
  engine.Frame(0.03);
  b->CaptureUnit(0);
  EXPECT_EQ(Plays("sounds/pop"), 3);
  engine.Frame(0.04);
  EXPECT_EQ(Plays("sounds/pop"), 3) << "nothing joined in that frame";
  // This join comes 70 ms after a's but only 40 ms after b's. It is heard, so the 60 ms run from
  // the last pop that played; a join that was swallowed does not start the wait again.
  c->CaptureUnit(0);
  EXPECT_EQ(Plays("sounds/pop"), 4);

  // Shrinking is not a pop.
  Run(0.5);
  // The half second before this clears the 60 ms gap, so a pop wrongly raised by the loss could
  // not be hidden by the limit.
  arena.follower(0, 0)->CaptureUnit(1);
  Run(0.5);
  EXPECT_EQ(Plays("sounds/pop"), 4);
}

TEST_F(GameSoundDirectorTest, APlayerCreatureDyingHitsButOneTakenByAnotherTeamDoesNot) {
  Build({.teams = 2, .begin = {3, 1}});
  ASSERT_TRUE(arena.Play());
  Frame();
  // The creature changes sides and lives on. Team 0 is smaller, yet that loss must not sound like
  // a death.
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

TEST_F(GameSoundDirectorTest, EveryTeamWipedOutBoomsOnceTheLastOneThePlayersToo) {
  // Teams 0 and 1 start with no followers, so one meeting with a follower of team 2 is enough to
  // finish either of them.
  Build({.teams = 3, .begin = {0, 0, 2}});
  ASSERT_TRUE(arena.Play());
  Frame();
  EXPECT_EQ(Plays("sounds/wipeout"), 0);
  Meet(arena.follower(2, 0), arena.leaders[1], {0, 0, 0});
  ASSERT_TRUE(arena.team(1).finishRound);
  EXPECT_EQ(Plays("sounds/wipeout"), 1);
  Run(1);
  EXPECT_EQ(Plays("sounds/wipeout"), 1) << "a team goes once";
  // Team 0 is the player's, and losing it also ends the round. The boom must still be heard when
  // both happen together.
  Meet(arena.follower(2, 1), arena.leaders[0], {-40, 0, 0});
  ASSERT_FALSE(arena.gm->StartRound);
  EXPECT_EQ(Plays("sounds/wipeout"), 2);
}

TEST_F(GameSoundDirectorTest, RoundEndJinglesAndThePayoutRingsTheCoin) {
  Build({.teams = 2, .time_round = 2});
  ASSERT_TRUE(arena.Play());
  Run(3.5);
  ASSERT_FALSE(arena.gm->StartRound);
  EXPECT_EQ(Plays("sounds/round_end"), 1);
  // The end of the round pays nothing by itself; the coin waits for GetRewarded below.
  EXPECT_EQ(Plays("sounds/coin"), 0);

  const float before = arena.team(0).Money;
  arena.gm->GetRewarded();
  Frame();
  ASSERT_GT(arena.team(0).Money, before);
  EXPECT_EQ(Plays("sounds/coin"), 1);
  // The money stays higher from here on, so a sound tied to the balance and not to the payout
  // would repeat during this second.
  Run(1);
  EXPECT_EQ(Plays("sounds/coin"), 1);
}

TEST_F(GameSoundDirectorTest, AButtonReleasedOverItselfClicksAndADragOffDoesNot) {
  Build({.teams = 2});
  const Vector2 centre = arena.PlaySpot();
  engine.input().ReportPointer(centre, true);
  Frame();
  // Without this check the zero clicks below could come from a press that missed the control, not
  // from the drag off it.
  ASSERT_NE(UISystem::Get().pressed(), nullptr) << "nothing pressed at the play control";
  engine.input().ReportPointer({5, 5}, false);  // released away from it
  Frame();
  EXPECT_EQ(Plays("sounds/click"), 0);
  EXPECT_FALSE(arena.gm->StartRound);

  Tap(centre);
  EXPECT_TRUE(arena.gm->StartRound);
  EXPECT_EQ(Plays("sounds/click"), 1);
  EXPECT_EQ(Plays("sounds/round_start"), 1);
}

// One gun position and whether it can be heard from there. The table holds as long as kShotHearing
// lies above 40 and not above 150.
struct ShotCase {
  const char* name;
  float distance;  ///< from the camera, world units
  bool heard;
};

class GameSoundShotTest : public GameSoundDirectorTest,
                          public ::testing::WithParamInterface<ShotCase> {};

TEST_P(GameSoundShotTest, EveryShotIsHeardOncePerFrameLouderNearTheCameraAndNotOutOfEarshot) {
  const ShotCase& c = GetParam();
  Build({.teams = 2});
  // The scene's camera, held still at the centre.
  Camera* camera = Camera::main();
  ASSERT_NE(camera, nullptr);
  // The follow script would otherwise move the camera off the centre, and the distances in the
  // table would no longer hold.
  camera->gameObject().GetComponent<arena_content::CameraFollow>()->set_enabled(false);
  camera->transform().SetPosition({0, 0, 0});
  GameObject* post = GameObject::Create("Post");
  post->transform().SetPosition({c.distance, 0, 0});
  // The distance is set on the parent, so the loudness has to come from the gun's world position,
  // not its local one.
  auto* gun = GameObject::Create("Point", &post->transform())->AddComponent<projectileActor>();
  auto* far = GameObject::Create("FarPoint")->AddComponent<projectileActor>();
  // Ten units past the hearing range, so this gun adds nothing in any case, and OutOfEarshot stays
  // silent with both guns firing.
  far->transform().SetPosition({GameSoundDirector::kShotHearing + 10, 0, 0});
  Frame();
  EXPECT_EQ(Plays("sounds/shot"), 0);

  gun->Fire();
  far->Fire();  // in the same frame: the louder one is heard, once
  gun->Fire();
  Frame();
  EXPECT_EQ(Plays("sounds/shot"), c.heard ? 1 : 0);
  Run(0.5);  // no shot, no sound
  EXPECT_EQ(Plays("sounds/shot"), c.heard ? 1 : 0);
  gun->Fire();
  Frame();
  EXPECT_EQ(Plays("sounds/shot"), c.heard ? 2 : 0);
  gun->gameObject().SetActive(false);
  gun->Fire();  // a gun switched off makes no sound
  Frame();
  EXPECT_EQ(Plays("sounds/shot"), c.heard ? 2 : 0);
  if (c.heard) {
    // The volume must fall with distance and stay under a ceiling. With a hearing range of 100,
    // say, the ceiling would be 0.8 × 0.95 = 0.76 at distance 5 and 0.8 × 0.6 = 0.48 at 40.
    EXPECT_GT(LastVolume("sounds/shot"), 0.0f);
    EXPECT_LE(LastVolume("sounds/shot"),
              0.8f * (1 - c.distance / GameSoundDirector::kShotHearing) + 1e-4f);
  }
}

INSTANTIATE_TEST_SUITE_P(Distances, GameSoundShotTest,
                         ::testing::Values(ShotCase{"Close", 5, true}, ShotCase{"Far", 40, true},
                                           ShotCase{"OutOfEarshot", 150, false}),
                         arena_test::CaseName());

TEST_F(GameSoundDirectorTest, EveryLoadedSceneHasOneDirectorAndARemovedOneStopsListening) {
  // The fixture's own director has to go first, or the count of live ones below would include it.
  Destroy(&director->gameObject());
  Frame();
  InstallGameSounds(engine);
  engine.RegisterScene("empty", [] {});
  engine.RegisterScene(
      "match", [] {}, "match");
  // Both scenes come round twice, so a reload after a change of scene must neither add a second
  // director nor leave none.
  for (const char* scene : {"empty", "match", "empty", "match"}) {
    SCOPED_TRACE(scene);
    engine.LoadScene(scene);
    Frame();
    const auto span = engine.world().ComponentsOfType<GameSoundDirector>();
    // The span can hold empty slots, so live entries are counted instead of taking its size.
    int live = 0;
    for (size_t i = 0; i < span.size(); ++i)
      if (span[i]) director = span[i], ++live;
    ASSERT_EQ(live, 1);
    // The back end's log runs through all four loads, so plays are told apart by the current
    // director's source; Plays would fail on those of earlier directors.
    const auto starts = [&] {
      int n = 0;
      for (const NullAudioBackend::Request& r : heard->played())
        n += r.clip == "sounds/round_start" && r.source == director->source()->source_id();
      return n;
    };
    GameManager::StartRoundEvent.Invoke();  // one director listens: one play, not two
    EXPECT_EQ(starts(), 1);
  }

  Destroy(&director->gameObject());
  Frame();
  // The total over all clips is compared, so any sound at all from a listener left behind would
  // show.
  const uint64_t before = heard->play_count();
  GameManager::StartRoundEvent.Invoke();
  GameManager::FinishRoundEvent.Invoke(true);
  GameManager::PayoutEvent.Invoke(0, 100);
  EXPECT_EQ(heard->play_count(), before);
}

}  // namespace
}  // namespace ht

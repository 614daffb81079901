// The round as a player sees it: the play control, the one-second countdown, the end by time or
// by the player's team being caught, what the end clears away, best scores and one-round bonuses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arena_fixture.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/ui/screen_edge_indicator.hpp"

namespace ht {
namespace {

using arena_test::ArenaOptions;
using arena_test::ArenaTest;
using arena_test::FinishRecorder;

// Runs whole rounds in engine time and checks how they start, count down, end and clean up. Play
// starts a countdown routine; the round then finishes with true when time runs out or with false
// when the player's leader is caught, and the recorder keeps that flag and its time. Followers and
// civilians disappear a tenth of a second after the end, and RepeatGame leads back to the menu
// before another Play. Several tests compare the number of running routines with a count taken
// before Play, which shows whether a timer is left over.
class ArenaRoundTest : public ArenaTest {
 protected:
  /// Frames until the round has ended (at most `limit` seconds).
  void RunToEnd(const FinishRecorder& rec, double limit) {
    // The limit counts from this call, not from the start of the round. Reaching it is no failure
    // here, so callers check the recorder afterwards.
    for (double t = 0; rec.fins.empty() && t < limit; t += arena_test::kFrame) Frame();
  }
};

TEST_F(ArenaRoundTest, RoundShows119AtOnceAndEndsByTimeOnce120SecondsAfterThePress) {
  Build({.teams = 2});
  FinishRecorder rec;
  // Taken before Play, so that the countdown is the one routine added and its end brings the count
  // back.
  const size_t routines = engine.routines().running_count();
  const float start = Now();
  ASSERT_TRUE(arena.Play());
  EXPECT_TRUE(arena.gm->StartRound);
  EXPECT_EQ(arena.ui->Timer->text, "01:59");
  EXPECT_TRUE(arena.ui->GameUI->activeInHierarchy());
  EXPECT_TRUE(arena.ui->JoyStick->activeInHierarchy());
  EXPECT_FALSE(arena.ui->MainMenuUI->activeInHierarchy());
  EXPECT_EQ(engine.routines().running_count(), routines + 1);

  // The display starts at 119, so 60 ticks later it reads 59.
  Run(60);
  EXPECT_EQ(arena.ui->Timer->text, "00:59");
  // At 119.9 seconds the display has reached zero, but the round goes on: the last second is
  // played with "00:00" on screen.
  Run(59.9);
  EXPECT_TRUE(rec.fins.empty());
  EXPECT_EQ(arena.ui->Timer->text, "00:00");
  EXPECT_TRUE(arena.gm->StartRound);
  Run(0.2);
  ASSERT_EQ(rec.fins, std::vector<bool>{true});
  EXPECT_FLOAT_EQ(rec.times[0] - start, 120);
  EXPECT_FALSE(arena.gm->StartRound);
  EXPECT_TRUE(arena.winner->gameObject().activeSelf());
  EXPECT_FALSE(arena.ui->LoseScene->activeSelf());

  // Extra time after the end shows that the finish is not reported twice and that the countdown
  // routine has stopped.
  Run(5);
  EXPECT_EQ(rec.fins.size(), 1u);
  EXPECT_EQ(engine.routines().running_count(), routines);
}

TEST_F(ArenaRoundTest, PlayerCaughtWith30SecondsLeftEndsTheRoundOnceAsLost) {
  // The player starts with no followers, so the leader is all there is to catch.
  Build({.teams = 2, .begin = {0, 2}});
  FinishRecorder rec;
  // A leftover place from an earlier round, which Play must reset to 0.
  arena.team(1).Place = 3;
  const size_t routines = engine.routines().running_count();
  ASSERT_TRUE(arena.Play());
  EXPECT_EQ(arena.team(1).Place, 0);
  Run(90);
  EXPECT_EQ(arena.ui->Timer->text, "00:29");

  Meet(arena.follower(1, 0), arena.leaders[0], {0, 0, 0});
  ASSERT_EQ(rec.fins, std::vector<bool>{false});
  EXPECT_FALSE(arena.gm->StartRound);
  EXPECT_FALSE(arena.leaders[0]->gameObject().activeSelf());
  EXPECT_TRUE(arena.ui->LoseScene->activeSelf());
  EXPECT_FALSE(arena.winner->gameObject().activeSelf());
  EXPECT_EQ(arena.team(1).Place, 0);  // no places for a lost round
  EXPECT_EQ(arena.team(1).Kill, 0);   // reset with the round

  // The text is kept to show that the countdown stands still after a loss: one second lets the
  // routine end, and 40 more pass the full 120.
  const std::string shown = arena.ui->Timer->text;
  Run(1);
  EXPECT_EQ(engine.routines().running_count(), routines);
  Run(40);  // past the time the round would have run out
  EXPECT_EQ(arena.ui->Timer->text, shown);
  EXPECT_EQ(rec.fins.size(), 1u);
}

TEST_F(ArenaRoundTest, RoundEndRemovesFollowersAndCiviliansATenthOfASecondLaterAndParksTheLeaders) {
  Build({.teams = 3, .begin = {2, 1, 0}, .speed = 10, .time_round = 5});
  FinishRecorder rec;
  std::vector<Ref<AgentController>> civilians = {arena.SpawnCivilian({100, 0, 100}),
                                                 arena.SpawnCivilian({-100, 0, -100})};
  ASSERT_TRUE(civilians[0] && civilians[1]);
  ASSERT_TRUE(arena.Play());
  std::vector<Ref<AgentController>> followers;
  for (int t = 0; t < 3; ++t)
    for (auto& f : arena.team(t).ZombieList) followers.push_back(f);
  ASSERT_EQ(followers.size(), 3u);
  // Three followers and two civilians make five; the leaders are not in the registry.
  EXPECT_EQ(arena.registry->agents.size(), 5u);
  // A follower killed during the round is still in the followers list above, so this checks that a
  // body is cleared away with the living.
  Ref<AgentController> dead = arena.follower(0, 1);
  EXPECT_TRUE(dead->SetDamage(1000));

  Run(3);
  for (int t = 1; t < 3; ++t)  // the computer's leaders wander during the round
    EXPECT_GT(
        Vector3::Distance(arena.leaders[t]->transform().position(), arena.team(t).StartPosition), 1)
        << "team " << t;

  // Capturing starts only now, so the counts below cover the end of the round and not the death or
  // catches before it.
  LogCapture log;
  RunToEnd(rec, 5);
  ASSERT_EQ(rec.fins.size(), 1u);
  EXPECT_EQ(log.Count(LogLevel::Info, "RemoveFromList 0"), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "RemoveFromList 1"), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "RemoveFromList 2"), 0);  // its crowd was empty
  for (int t = 0; t < 3; ++t) {
    EXPECT_TRUE(arena.team(t).ZombieList.empty());
    EXPECT_FALSE(arena.leaders[t]->gameObject().activeSelf());
    EXPECT_EQ(arena.leaders[t]->transform().position(), arena.team(t).StartPosition)
        << "team " << t;
    EXPECT_FALSE(arena.team(t).MetaInfos->MetaInfos.RankVFX);
  }
  EXPECT_TRUE(arena.gm->PeopleSettings.PeopleListSum.empty());
  EXPECT_TRUE(arena.registry->agents.empty());

  const float end = rec.times[0];
  // The references turn false once their object is gone. Up to 0.09 seconds after the end they
  // must all hold; the run after the loop goes past 0.1, when they must all be empty.
  while (Now() < end + 0.09f) {
    for (auto& c : followers) EXPECT_TRUE(c) << "removed early, at " << Now() - end;
    for (auto& c : civilians) EXPECT_TRUE(c) << "removed early, at " << Now() - end;
    Frame();
  }
  Run(0.05);
  for (auto& c : followers) EXPECT_FALSE(c);
  for (auto& c : civilians) EXPECT_FALSE(c);
  EXPECT_FALSE(dead);
  // Leaders are switched off and moved back, not destroyed, since the next round uses them again.
  for (AgentController* l : arena.leaders) EXPECT_TRUE(Ref<AgentController>(l));
}

// The best score only rises: a crowd of 3 leaves 4 alone, 5 replaces 2, and 1 leaves 7 alone.
TEST_F(ArenaRoundTest, BestScoreTakesTheCrowdsAtTheEndForEveryTeamInPlay) {
  Build({.teams = 3, .begin = {3, 5, 1}, .time_round = 2});
  FinishRecorder rec;
  arena.team(0).BestScore = 4;
  arena.team(1).BestScore = 2;
  arena.team(2).BestScore = 7;
  ASSERT_TRUE(arena.Play());
  RunToEnd(rec, 4);
  ASSERT_EQ(rec.fins.size(), 1u);
  EXPECT_EQ(arena.team(0).BestScore, 4);
  EXPECT_EQ(arena.team(1).BestScore, 5);
  EXPECT_EQ(arena.team(2).BestScore, 7);
}

TEST_F(ArenaRoundTest, EdgeMarkersShowEachRivalsCrowdFromTheFirstFrameOfEveryRound) {
  Build({.teams = 3, .begin = {1, 4, 2}, .time_round = 2});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    // A new recorder for each round, because RunToEnd returns at once when the list already holds
    // a finish.
    FinishRecorder rec;
    ASSERT_TRUE(arena.Play());
    for (int i = 1; i < 3; ++i) {
      const ScreenEdgeIndicator* marker = arena.team(i).MetaInfos->MetaInfos.HUDElement.get();
      ASSERT_NE(marker, nullptr);
      EXPECT_EQ(marker->label, std::to_string(arena.crowd(i))) << "team " << i;
    }
    // One death takes the Reds from 4 to 3, and the label is checked without a frame in between.
    arena.follower(1, 0)->DeathZombie();  // the label follows the crowd within the round
    EXPECT_EQ(arena.team(1).MetaInfos->MetaInfos.HUDElement->label, "3");
    RunToEnd(rec, 4);
    // Half a second is enough for the delayed removal, a tenth of a second after the end, to be
    // done before the menu returns.
    Run(0.5);
    ASSERT_TRUE(arena.ui->Winnertable);
    arena.ui->RepeatGame(false);  // back to the menu; the next round starts from its table
    Run(0.2);
  }
}

TEST_F(ArenaRoundTest, RewardedBonusesLastExactlyOneRound) {
  Build({.teams = 2, .begin = {3, 1}, .speed = 10, .time_round = 2});
  FinishRecorder rec;
  arena.gm->SetAdsActions("AdditionalZombie");
  arena.gm->SetAdsActions("Speed");
  EXPECT_EQ(arena.gm->AdditionalZome, 0);  // only handed to the main thread so far
  Frame();
  EXPECT_EQ(arena.gm->AdditionalZome, 10);
  EXPECT_EQ(arena.gm->AdditionalSpeed, 2);

  ASSERT_TRUE(arena.Play());
  // 3 of its own and 10 from the bonus. Follower 12 below is the last of the 13, so the added ones
  // get the speed bonus too: 10 + 2.
  EXPECT_EQ(arena.crowd(0), 13);
  EXPECT_EQ(arena.kills(0), 13);
  EXPECT_EQ(arena.ui->Zombie->text, "13");
  EXPECT_FLOAT_EQ(arena.follower(0, 12)->agent->speed, 12);
  EXPECT_FLOAT_EQ(arena.leaders[0]->agent->speed, 10);  // the leader goes without the bonus
  EXPECT_FLOAT_EQ(arena.joystick->MoveSpeed, 10.5f);
  EXPECT_EQ(arena.crowd(1), 1);
  EXPECT_FLOAT_EQ(arena.follower(1, 0)->agent->speed, 10);

  RunToEnd(rec, 4);
  ASSERT_EQ(rec.fins.size(), 1u);
  EXPECT_EQ(arena.gm->AdditionalZome, 0);
  EXPECT_EQ(arena.gm->AdditionalSpeed, 0);
  // The bonuses never enter the team's own settings, or they would last beyond this round and
  // could be saved with the profile.
  EXPECT_EQ(arena.team(0).BeginCreaturesCount, 3);
  EXPECT_FLOAT_EQ(arena.team(0).SpeedMove, 10);

  Run(1.5);  // the old timer routine has ended
  arena.ui->RepeatGame(false);
  ASSERT_TRUE(arena.Play());
  EXPECT_EQ(arena.crowd(0), 3);
  EXPECT_FLOAT_EQ(arena.follower(0, 0)->agent->speed, 10);
  // Two less than in the bonus round, the same 2 that the speed reward added.
  EXPECT_FLOAT_EQ(arena.joystick->MoveSpeed, 8.5f);
}

TEST_F(ArenaRoundTest, RoundStartedWithinASecondOfTheLastCountsDownOnce) {
  Build({.teams = 2, .time_round = 3});
  FinishRecorder rec;
  const size_t routines = engine.routines().running_count();
  ASSERT_TRUE(arena.Play());
  RunToEnd(rec, 5);
  ASSERT_EQ(rec.fins.size(), 1u);
  arena.ui->RepeatGame(false);
  // A quarter of a second is shorter than one tick, so the old routine has not yet woken to notice
  // that its round is over.
  Run(0.25);  // the last round's timer is still waiting
  ASSERT_TRUE(arena.Play());
  EXPECT_EQ(arena.gm->CurrentTimeRound, 2);
  Run(1);
  // One tick takes 2 to 1. If the old routine counted as well, the value would drop further and a
  // second extra routine would be running.
  EXPECT_EQ(arena.gm->CurrentTimeRound, 1);
  EXPECT_EQ(engine.routines().running_count(), routines + 1);
  Run(2.5);
  EXPECT_EQ(rec.fins.size(), 2u);
}

// A round length and, for each pop-up, the countdown values at which it should appear.
struct PopupCase {
  float round;
  std::vector<float> s60, s10, s5;
};

class ArenaTimerTest : public ArenaRoundTest, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(ArenaTimerTest, TimerTextAndPopupsFollowTheExactTicks) {
  const PopupCase& c = GetParam();
  Build({.teams = 2, .time_round = c.round});
  FinishRecorder rec;
  UIManager::TimerInfo& pop = arena.ui->TimerReaction;
  std::vector<float> s60, s10, s5;
  bool was60 = false, was10 = false, was5 = false;
  // Records only the change from hidden to shown, since a pop-up stays up for many frames and
  // would otherwise be listed once for each.
  auto watch = [&](DisableObjectTimer* p, bool& was, std::vector<float>& at) {
    const bool on = p->gameObject().activeSelf();
    if (on && !was) at.push_back(arena.gm->CurrentTimeRound);
    was = on;
  };
  ASSERT_TRUE(arena.Play());
  float last = arena.gm->CurrentTimeRound;
  EXPECT_EQ(last, c.round - 1);
  // The 200 second cap lies well beyond the longest case, 65, and only stops a round that never
  // ends.
  while (rec.fins.empty() && Now() < 200) {
    watch(pop.Second60.get(), was60, s60);
    watch(pop.Second10.get(), was10, s10);
    watch(pop.Second5.get(), was5, s5);
    const float t = arena.gm->CurrentTimeRound;
    if (t != last) {
      // Each change must be exactly one, so a skipped or doubled tick fails here even if the final
      // text is right.
      EXPECT_EQ(t, last - 1);
      last = t;
    }
    if (t == 59) {
      EXPECT_EQ(arena.ui->Timer->text, "00:59");
    }
    if (t == 9) {
      EXPECT_EQ(arena.ui->Timer->text, "00:09");
    }
    // The text of the last pop-up stays blank down to 6 and follows the main timer from 5 on.
    if (t >= 6) {
      EXPECT_EQ(pop.TSecond5->text, "") << "at " << t;
    }
    // From the pop-up's first second on, never a value left from an earlier round.
    if (t <= 5) {
      EXPECT_EQ(pop.TSecond5->text, arena.ui->Timer->text) << "at " << t;
    }
    Frame();
  }
  EXPECT_EQ(arena.ui->Timer->text, "00:00");
  EXPECT_EQ(s60, c.s60);
  EXPECT_EQ(s10, c.s10);
  EXPECT_EQ(s5, c.s5);
}

// A round of 65 starts at 64 and passes all three marks. One of 30 starts at 29, already below 60,
// so the first pop-up must never show.
INSTANTIATE_TEST_SUITE_P(Rounds, ArenaTimerTest,
                         ::testing::Values(PopupCase{65, {60}, {10}, {5}},
                                           PopupCase{30, {}, {10}, {5}}));

}  // namespace
}  // namespace ht

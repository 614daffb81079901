// What happens when creatures touch: conversion by the larger crowd, catching a crowd-less leader,
// the pause after a contact, civilians, contacts outside a round, and the "kills" scores.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arena_fixture.hpp"
#include "platform/animation/animator.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/ui/screen_edge_indicator.hpp"

namespace ht {
namespace {

using arena_test::ArenaTest;
using arena_test::FinishRecorder;

// Puts two creatures side by side and checks what one physics contact does to teams, crowds,
// scores and labels. A test builds the arena, presses play where a round is needed, and picks
// followers only after that, since the crowds are dealt at round start. Meet places a pair one
// unit apart and runs one frame; Away then parts them so that the next contact is a new one. A
// creature that has just touched another is paused for half a second, so a test either uses a
// different creature or waits before the next step.
struct CrowdCase {
  const char* name;
  int player, reds;  // crowds before the contact
  int player_after, reds_after;
  int joins;  // team the touched follower of the other side now belongs to, -1: nobody moves
};

class ArenaCrowdContactTest : public ArenaTest, public ::testing::WithParamInterface<CrowdCase> {};

// The touching pair is the same in each case and only the crowd sizes differ. With 6 against 5 the
// player gains the Red (7 and 4), with 5 against 6 it loses its own follower (4 and 7), and with 5
// against 5 both sides keep what they have.
TEST_P(ArenaCrowdContactTest, OnlyAStrictlyLargerCrowdConverts) {
  const CrowdCase& c = GetParam();
  Build({.teams = 2, .begin = {c.player, c.reds}});
  // Radius and speed differ between the teams, so the values found on a converted creature show
  // whose settings it took: 4 and 1.5 from the player, 3 and 0.5 from the Reds.
  arena.team(0).DistanceTransformation = 4;
  arena.team(0).SpeedMove = 1.5f;
  arena.team(1).SpeedMove = 0.5f;
  ASSERT_TRUE(arena.Play());
  // Fetched before the contact, because a conversion moves a creature from one ZombieList to the
  // other and the same index would then name a different one.
  AgentController* mine = arena.follower(0, 0);
  AgentController* theirs = arena.follower(1, 0);
  Meet(mine, theirs, {0, 0, 0});

  EXPECT_EQ(arena.crowd(0), c.player_after);
  EXPECT_EQ(arena.crowd(1), c.reds_after);
  for (int t = 0; t < 2; ++t) {
    // The "kills" score holds the crowd size, not the number of leaders caught, which is counted
    // in the team's Kill field.
    EXPECT_EQ(arena.kills(t), arena.crowd(t));
    EXPECT_EQ(arena.billboard(t), std::to_string(arena.crowd(t)));
  }
  EXPECT_EQ(arena.ui->Zombie->text, std::to_string(c.player_after));
  if (c.joins != -1) {  // the screen-edge label is written when the crowd changes
    EXPECT_EQ(arena.team(1).MetaInfos->MetaInfos.HUDElement->label, std::to_string(c.reds_after));
  }

  if (c.joins == 0) {
    EXPECT_EQ(theirs->Team, 0);
    EXPECT_EQ(theirs->gameObject().layer(), arena.team(0).layer);
    EXPECT_EQ(theirs->IndexCreature, arena.team(0).ZombieIndex);
    // The animator in use has to change together with IndexCreature, or the creature would go on
    // animating its former look.
    EXPECT_EQ(theirs->AgentAnimator.get(),
              theirs->CreatureAnimator[static_cast<size_t>(arena.team(0).ZombieIndex)].get());
    EXPECT_FLOAT_EQ(theirs->TakePeople->radius, 4);
    EXPECT_FLOAT_EQ(theirs->agent->speed, 1.5f);
    // The player's followers walk to the leader object itself, while a Red follower, checked
    // below, shares its leader's own WalkTarget.
    EXPECT_EQ(theirs->WalkTarget.get(), &arena.leaders[0]->gameObject());
    EXPECT_TRUE(theirs->TextAddOne->gameObject().activeSelf());
    // A convert is appended, so the positions of the followers already in the crowd stay valid.
    EXPECT_EQ(arena.team(0).ZombieList.back().get(), theirs);
  } else if (c.joins == 1) {
    EXPECT_EQ(mine->Team, 1);
    EXPECT_EQ(mine->gameObject().layer(), arena.team(1).layer);
    EXPECT_EQ(mine->IndexCreature, arena.team(1).ZombieIndex);
    EXPECT_FLOAT_EQ(mine->TakePeople->radius, 3);
    EXPECT_FLOAT_EQ(mine->agent->speed, 0.5f);
    EXPECT_EQ(mine->WalkTarget.get(), arena.leaders[1]->WalkTarget.get());
    EXPECT_FALSE(mine->TextAddOne->gameObject().activeSelf());  // the plus-one is the player's
  } else {
    EXPECT_EQ(mine->Team, 0);
    EXPECT_EQ(theirs->Team, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Crowds, ArenaCrowdContactTest,
                         ::testing::Values(CrowdCase{"SixAgainstFive", 6, 5, 7, 4, 0},
                                           CrowdCase{"FiveAgainstFive", 5, 5, 5, 5, -1},
                                           CrowdCase{"FiveAgainstSix", 5, 6, 4, 7, 1}),
                         arena_test::CaseName());

// The pause belongs to a creature, not to its team: w can still take a civilian while x is paused.
// That makes the crowds 6 against 5, so x's second contact is held back by the pause alone and no
// longer by a tie.
TEST_F(ArenaTest, EveryContactActedOnOrNotStartsAHalfSecondPause) {
  Build({.teams = 2, .begin = {5, 5}});
  ASSERT_TRUE(arena.Play());
  AgentController* x = arena.follower(0, 0);
  AgentController* w = arena.follower(0, 1);
  AgentController* y = arena.follower(1, 0);
  AgentController* z = arena.follower(1, 1);

  Meet(x, y, {0, 0, 0});  // 5 against 5: nothing happens, but x pauses
  EXPECT_EQ(y->Team, 1);
  Away(y, {-100, 0, -110});
  AgentController* civilian = arena.SpawnCivilian({0, 0, 20});
  ASSERT_TRUE(civilian);
  Meet(w, civilian, {0, 0, 20});
  EXPECT_EQ(arena.crowd(0), 6);
  Away(civilian, {-90, 0, -110});

  // Four frames after x's first contact, which is 4/16 = 0.25 s and so inside the half second.
  Meet(x, z, {0, 0, 0});  // 6 against 5, but within x's pause
  EXPECT_EQ(z->Team, 1);
  EXPECT_EQ(arena.crowd(0), 6);
  Away(z, {-80, 0, -110});
  Run(0.5);
  // The same pair and the same crowds as before; only the time has changed, and now 6 and 5 become
  // 7 and 4.
  Meet(x, z, {0, 0, 0});
  EXPECT_EQ(z->Team, 0);
  EXPECT_EQ(arena.crowd(0), 7);
  EXPECT_EQ(arena.crowd(1), 4);
}

TEST_F(ArenaTest, CrowdlessLeaderIsCaughtByAnyEnemyEvenOneWithoutACrowd) {
  Build({.teams = 4, .begin = {4, 0, 0, 3}});
  // Subscribed before play is pressed, so that a round end at any later point of the test is
  // recorded.
  FinishRecorder rec;
  ASSERT_TRUE(arena.Play());
  EXPECT_EQ(arena.ui->Kills->text, "0");
  EXPECT_FALSE(arena.ui->KilledObj->gameObject().activeSelf());

  // Two leaders without followers: one of them catches the other.
  Meet(arena.leaders[1], arena.leaders[2], {0, 0, 0});
  // Neither leader has an advantage, so the test reads which one was caught instead of expecting a
  // fixed one.
  const int caught = arena.team(1).finishRound ? 1 : 2;
  // The two team numbers add up to 3: if 1 was caught the catcher is 2, and the other way round.
  const int catcher = 3 - caught;
  EXPECT_TRUE(arena.team(caught).finishRound);
  EXPECT_FALSE(arena.team(catcher).finishRound);
  EXPECT_FALSE(arena.leaders[caught]->gameObject().activeSelf());
  EXPECT_TRUE(arena.leaders[catcher]->gameObject().activeSelf());
  EXPECT_EQ(arena.team(catcher).Kill, 1);
  EXPECT_EQ(arena.ui->Kills->text, "0");  // the player caught nobody
  EXPECT_TRUE(arena.gm->StartRound);

  // A leader with followers is neither caught nor converted.
  AgentController* mine = arena.follower(0, 0);
  // 4 against 3 would be enough to convert a follower, so it is the leader's role and its
  // remaining crowd that protect it here.
  Meet(mine, arena.leaders[3], {0, 0, 30});
  EXPECT_FALSE(arena.team(3).finishRound);
  EXPECT_EQ(arena.leaders[3]->Team, 3);
  EXPECT_EQ(arena.crowd(3), 3);
  EXPECT_TRUE(arena.leaders[3]->gameObject().activeSelf());
  Away(arena.leaders[3], {-100, 0, -110});

  // The contact with the Greens' leader also paused this follower, although nothing came of it.
  Run(0.5);
  Meet(mine, arena.leaders[catcher], {0, 0, -20});
  EXPECT_TRUE(arena.team(catcher).finishRound);
  EXPECT_EQ(arena.team(0).Kill, 1);
  EXPECT_EQ(arena.ui->Kills->text, "1");
  EXPECT_TRUE(arena.ui->KilledObj->gameObject().activeSelf());
  EXPECT_EQ(arena.ui->KilledText->text, arena.team(catcher).Name);
  EXPECT_EQ(arena.ui->KilledText->color, arena.team(catcher).ColorTeam);
  EXPECT_TRUE(rec.fins.empty());  // only the player's own team ends the round early
}

TEST_F(ArenaTest, CiviliansNeverActButJoinTheFirstTeamCreatureThatTouchesThem) {
  Build({.teams = 2, .begin = {1, 0}});
  ASSERT_TRUE(arena.Play());
  AgentController* a = arena.SpawnCivilian({0, 0, 0});
  AgentController* b = arena.SpawnCivilian({0, 0, 10});
  ASSERT_TRUE(a && b);
  Meet(a, b, {0, 0, 0});
  EXPECT_EQ(a->Team, -1);
  EXPECT_EQ(b->Team, -1);
  EXPECT_EQ(arena.gm->PeopleSettings.PeopleListSum.size(), 2u);

  Run(0.5);
  // The Reds' leader has no followers; a civilian does not catch it, the leader takes it.
  Meet(a, arena.leaders[1], {0, 0, 20});
  EXPECT_FALSE(arena.team(1).finishRound);
  EXPECT_EQ(a->Team, 1);
  EXPECT_EQ(arena.crowd(1), 1);
  EXPECT_EQ(arena.kills(1), 1);
  EXPECT_EQ(a->gameObject().layer(), arena.team(1).layer);
  // Joining a team takes the civilian off the civilians' list, so only b is left there.
  EXPECT_EQ(arena.gm->PeopleSettings.PeopleListSum.size(), 1u);
}

// Play is not pressed here. In a round the first contact would catch a leader and the second would
// win the civilian.
TEST_F(ArenaTest, ContactsOutsideARoundChangeNothing) {
  Build({.teams = 2, .begin = {0, 0}});
  AgentController* c = arena.SpawnCivilian({0, 0, 20});
  ASSERT_TRUE(c);
  Meet(arena.leaders[0], arena.leaders[1], {0, 0, 0});  // both without followers
  // Waits out the pause from the first contact, so that the second one can only be ignored for
  // lack of a round.
  Run(0.5);
  Meet(arena.leaders[1], c, {0, 0, 20});
  EXPECT_FALSE(arena.team(0).finishRound);
  EXPECT_FALSE(arena.team(1).finishRound);
  EXPECT_TRUE(arena.leaders[0]->gameObject().activeSelf());
  EXPECT_TRUE(arena.leaders[1]->gameObject().activeSelf());
  EXPECT_EQ(arena.team(1).Kill + arena.team(0).Kill, 0);
  EXPECT_EQ(c->Team, -1);
  EXPECT_EQ(arena.gm->PeopleSettings.PeopleListSum.size(), 1u);
}

TEST_F(ArenaTest, KillsScoresFollowTheCrowdsThroughConversionsAndDeaths) {
  Build({.teams = 3, .begin = {3, 2, 1}});
  ASSERT_TRUE(arena.Play());
  // Compares score, billboard and HUD with the live crowd after each step. It proves only that
  // they agree, so the exact sizes are checked separately at the end.
  auto same = [&](const char* step) {
    for (int t = 0; t < 3; ++t) {
      EXPECT_EQ(arena.kills(t), arena.crowd(t)) << step << ", team " << t;
      EXPECT_EQ(arena.billboard(t), std::to_string(arena.crowd(t))) << step << ", team " << t;
    }
    EXPECT_EQ(arena.ui->Zombie->text, std::to_string(arena.crowd(0))) << step;
  };
  same("round start");
  // Held as pointers from the start, because indices into the crowds shift as creatures convert
  // and die.
  AgentController* p0 = arena.follower(0, 0);
  AgentController* p1 = arena.follower(0, 1);
  AgentController* r0 = arena.follower(1, 0);
  AgentController* r1 = arena.follower(1, 1);
  AgentController* b0 = arena.follower(2, 0);

  AgentController* civilian = arena.SpawnCivilian({0, 0, 0});
  ASSERT_TRUE(civilian);
  Meet(b0, civilian, {0, 0, 0});
  same("civilian joins the Blues");  // 3 2 2
  Away(civilian, {-100, 0, -110});
  Meet(p0, r0, {0, 0, 20});
  same("a Red joins the player");  // 4 1 2
  Away(r0, {-90, 0, -110});
  // SetDamage returns true once the creature is dead: 60 leaves it alive, 120 in total kills it.
  EXPECT_FALSE(p1->SetDamage(60));
  EXPECT_TRUE(p1->SetDamage(60));
  EXPECT_TRUE(p1->SetDamage(60));         // shot again after death: counted once
  same("a follower of the player dies");  // 3 1 2
  // b0 touched the civilian only a few frames ago and must be out of its pause to convert the last
  // Red, 2 against 1.
  Run(0.5);
  Meet(b0, r1, {0, 0, -20});
  same("the last Red joins the Blues");  // 3 0 3
  // The former Red now counts for the player, so its death lowers the player's crowd from 3 to 2
  // and leaves the Reds at 0.
  EXPECT_TRUE(r0->SetDamage(1000));
  same("the converted Red dies");  // 2 0 3
  AgentController* other = arena.SpawnCivilian({20, 0, 0});
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->SetDamage(1000));
  same("a civilian dies");
  EXPECT_EQ(arena.crowd(0), 2);
  EXPECT_EQ(arena.crowd(1), 0);
  EXPECT_EQ(arena.crowd(2), 3);
  EXPECT_EQ(arena.team(1).MetaInfos->MetaInfos.HUDElement->label, "0");
  EXPECT_EQ(arena.team(2).MetaInfos->MetaInfos.HUDElement->label, "3");
}

}  // namespace
}  // namespace ht

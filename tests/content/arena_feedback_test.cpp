// What the arena shows in answer to the game: captures pop and bounce, the horde counter bumps,
// a wiped-out team flashes, the first seconds count down, the first round hints, a win shows
// "1st place!" and a loss says who took the player and where they finished.

#include "content/arena_feedback.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arena/arena_fixture.hpp"
#include "content/scenes.hpp"
#include "platform/log.hpp"
#include "platform/render/looks.hpp"
#include "platform/render/screen.hpp"

namespace ht {
namespace {

using arena_content::ArenaFeedback;
using arena_test::CaseName;

// Base for the feedback tests: it reaches the feedback component, the creatures' figures and what
// is shown on screen. Build() has to come first, since the helpers use the Canvas and the arena's
// objects without checking for them.
class ArenaFeedbackTest : public arena_test::ArenaTest {
 protected:
  ArenaFeedback* feedback() const {
    return GameObject::Find("Canvas")->GetComponent<ArenaFeedback>();
  }
  static Figure* FigureOf(AgentController* c) { return c->gameObject().GetComponent<Figure>(); }
  /// The capture glows shown now, and where.
  std::vector<Vector3> ShownPops() const {
    std::vector<Vector3> at;
    // Entries may be null or idle, so only those active in the scene count as shown.
    for (const Ref<ShapeLook>& p : feedback()->Pops)
      if (p && p->gameObject().activeInHierarchy()) at.push_back(p->transform().position());
    return at;
  }
  float CounterScale() const { return arena.ui->Zombie->transform().localScale().x; }
  bool Shown(const Ref<GameObject>& o) const { return o && o->activeInHierarchy(); }
};

// ---------------------------------------------------------------------------------------------
// Captures

TEST(ArenaFeedbackCurve, ABounceRisesDipsAndComesBackToRest) {
  // Both ends must be exactly 1: the scale is multiplied back onto a figure that later has to
  // equal its resting size with no tolerance.
  EXPECT_EQ(ArenaFeedback::BounceScale(0), 1);
  EXPECT_EQ(ArenaFeedback::BounceScale(1), 1);
  EXPECT_GT(ArenaFeedback::BounceScale(0.2f), 1.15f);
  EXPECT_LT(ArenaFeedback::BounceScale(0.7f), 1);
  float top = 0;
  // Samples the whole curve in steps of 0.01, because the peak need not lie at the points checked
  // above.
  for (int i = 0; i <= 100; ++i) top = std::max(top, ArenaFeedback::BounceScale(i / 100.0f));
  // A follower (scale 1) bounces without reaching the renderer's largest figure.
  EXPECT_LE(top, Figure::kMaxScale);
}

struct CaptureCase {
  const char* name;
  // 0 is the player's team and 1 the rival's.
  int taker;       ///< the team whose creature touches
  bool fromRival;  ///< the captured one is a follower of the other team, not a civilian
};

class CaptureFeedbackTest : public ArenaFeedbackTest,
                            public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(CaptureFeedbackTest, TheCreatureThatChangesSidesBouncesUnderAPopInItsNewColour) {
  const CaptureCase& c = GetParam();
  // With two teams, 0 and 1 swap.
  const int other = 1 - c.taker;
  // The taker's crowd is larger, so it converts the other team's followers too.
  Build({.teams = 2, .begin = {c.taker == 0 ? 3 : 1, c.taker == 0 ? 1 : 3}});
  ASSERT_TRUE(arena.Play());
  Frame();
  // The civilian is made at a distance so that nobody captures it before its resting size has been
  // read.
  AgentController* victim =
      c.fromRival ? arena.follower(other, 0) : arena.SpawnCivilian({20, 0, 20});
  ASSERT_NE(victim, nullptr);
  Figure* figure = FigureOf(victim);
  ASSERT_NE(figure, nullptr);
  // Read before the capture; once the bounce runs, the scale no longer tells the figure's own
  // size.
  const float rest = figure->scale;
  EXPECT_FALSE(feedback()->Bouncing(figure));
  EXPECT_TRUE(ShownPops().empty());

  Meet(arena.follower(c.taker, 0), victim, {0, 0, 0});
  ASSERT_EQ(victim->Team, c.taker);
  EXPECT_TRUE(feedback()->Bouncing(figure));
  const std::vector<Vector3> pops = ShownPops();
  ASSERT_EQ(pops.size(), 1u);
  // Height is left out, since the pop may float above the creature; only the spot on the ground
  // has to match.
  EXPECT_LT(Vector3::Distance({pops[0].x, 0, pops[0].z}, victim->transform().position()), 1.5f);
  bool popColour = false;
  // The loop keeps the result of the last active pop, which is enough because exactly one is
  // shown.
  for (const Ref<ShapeLook>& p : feedback()->Pops)
    if (p && p->gameObject().activeSelf()) popColour = p->color == arena.team(c.taker).ColorTeam;
  EXPECT_TRUE(popColour);

  // The highest scale over a few frames is kept, so the test does not depend on which frame holds
  // the peak.
  float top = figure->scale;
  for (int i = 0; i < 3; ++i) {
    Frame();
    top = std::max(top, figure->scale);
  }
  EXPECT_GT(top, rest * 1.1f) << "the figure bounces";
  Run(0.5);
  // Compared exactly: a bounce that left a small remainder would let a creature captured often
  // drift in size.
  EXPECT_EQ(figure->scale, rest) << "and comes back to its own size";
  EXPECT_FALSE(feedback()->Bouncing(figure));
  EXPECT_TRUE(ShownPops().empty());
}

INSTANTIATE_TEST_SUITE_P(Captures, CaptureFeedbackTest,
                         ::testing::Values(CaptureCase{"CivilianJoinsThePlayer", 0, false},
                                           CaptureCase{"CivilianJoinsARival", 1, false},
                                           CaptureCase{"PlayerTakesARivalsFollower", 0, true},
                                           CaptureCase{"RivalTakesThePlayersFollower", 1, true}),
                         CaseName());

TEST_F(ArenaFeedbackTest, AMassCaptureBouncesEveryCreatureWithinTheLimitAndLeavesAllAtRest) {
  Build({.teams = 2, .begin = {1, 0}});
  ASSERT_TRUE(arena.Play());
  Frame();
  std::vector<Figure*> figures;
  // Twenty more than can bounce at once, so the limit is sure to be reached.
  for (int i = 0; i < ArenaFeedback::kMaxBounces + 20; ++i) {
    // Rows of 100, 1.5 units apart, with x from -100 to 48.5. The division by 100 is between
    // integers, so each full row moves z on by one: 80, then 81.
    AgentController* civ = arena.SpawnCivilian({-100 + 1.5f * (i % 100), 0, 80.0f + i / 100});
    ASSERT_NE(civ, nullptr);
    figures.push_back(FigureOf(civ));
  }
  Frame();
  std::vector<float> rest;
  for (Figure* f : figures) rest.push_back(f->scale);
  // Captured directly and with no frame in between, so all the bounces are asked for at the same
  // moment and none has ended before they are counted.
  for (Figure* f : figures)
    ASSERT_TRUE(f->gameObject().GetComponent<AgentController>()->CaptureUnit(0));
  int bouncing = 0;
  for (Figure* f : figures) bouncing += feedback()->Bouncing(f) ? 1 : 0;
  EXPECT_EQ(bouncing, ArenaFeedback::kMaxBounces);
  Run(1);
  // Holds for the 20 that got no bounce too: going over the limit must leave their size untouched.
  for (size_t i = 0; i < figures.size(); ++i) EXPECT_EQ(figures[i]->scale, rest[i]);
}

// ---------------------------------------------------------------------------------------------
// The horde counter

TEST_F(ArenaFeedbackTest, TheHordeCounterBumpsWhenTheCrowdGrowsAndOnlyThen) {
  Build({.teams = 2, .begin = {3, 1}});
  // The counter's resting colour, taken before the round so that no bump can have changed it.
  const Color rest = arena.ui->Zombie->color;
  ASSERT_TRUE(arena.Play());
  Frame();
  EXPECT_EQ(CounterScale(), 1) << "the starting crowd is no growth";

  AgentController* civ = arena.SpawnCivilian({20, 0, 20});
  ASSERT_NE(civ, nullptr);
  // The leader takes the civilian, so the crowd goes from 3 to 4 and the counter grows and changes
  // colour.
  Meet(arena.leaders[0], civ, {0, 0, 0});
  ASSERT_EQ(arena.crowd(0), 4);
  EXPECT_GT(CounterScale(), 1.2f);
  EXPECT_NE(arena.ui->Zombie->color, rest);
  Run(0.5);
  EXPECT_EQ(CounterScale(), 1);
  EXPECT_EQ(arena.ui->Zombie->color, rest);

  AgentController* lost = arena.follower(0, 0);
  // Moved far off before it changes sides, so that contact with its old crowd doesn't win it back
  // before the count is read.
  Away(lost, {100, 0, -100});
  ASSERT_TRUE(lost->CaptureUnit(1));  // the crowd shrinks
  Frame();
  ASSERT_EQ(arena.crowd(0), 3);
  EXPECT_EQ(CounterScale(), 1);
}

// ---------------------------------------------------------------------------------------------
// Wipe-outs and the lose screen

TEST_F(ArenaFeedbackTest, AWipedOutTeamFlashesTheScreenInItsColourForAMoment) {
  // Team 1 has a leader and no followers, so catching that leader ends the team at once, while
  // team 2 keeps the round going.
  Build({.teams = 3, .begin = {2, 0, 2}});
  ASSERT_TRUE(arena.Play());
  Frame();
  Image* flash = feedback()->Flash.get();
  ASSERT_NE(flash, nullptr);
  EXPECT_FALSE(flash->gameObject().activeInHierarchy());

  Meet(arena.follower(0, 0), arena.leaders[1], {0, 0, 0});
  ASSERT_TRUE(arena.team(1).finishRound);
  ASSERT_TRUE(flash->gameObject().activeInHierarchy());
  // Read right after the catch, before the flash has had time to fade.
  const Color shown = flash->color;
  const Color team = arena.team(1).ColorTeam;
  // Alpha is set to 1 on both sides because the flash is see-through; only the hue is compared
  // here, and its strength in the next check.
  EXPECT_EQ(Color(shown.r, shown.g, shown.b, 1), Color(team.r, team.g, team.b, 1));
  EXPECT_GT(shown.a, 0.1f);
  EXPECT_FALSE(flash->raycastTarget) << "a flash never takes a press";
  Run(1);
  EXPECT_FALSE(flash->gameObject().activeInHierarchy());
  EXPECT_TRUE(arena.gm->StartRound) << "a rival's end is not the round's";
}

struct LoseCase {
  const char* name;
  int teams;
  // Followers at the start, by team index with the player's first. A team with 0 has only its
  // leader and is out once that is caught.
  std::vector<int> begin;
  int takenBy;   ///< the team whose leader catches the player's; −1: no catch
  int outFirst;  ///< a rival wiped out before, by team 1; −1: none
  const char* takenText;
  // The place is the number of teams still in when the player goes, the player included: with four
  // teams and one rival out before, it is 3rd.
  const char* placeText;
};

class LoseScreenTest : public ArenaFeedbackTest, public ::testing::WithParamInterface<LoseCase> {};

TEST_P(LoseScreenTest, TheLoseScreenNamesWhoTookThePlayerAndThePlaceReached) {
  const LoseCase& c = GetParam();
  Build({.teams = c.teams, .begin = c.begin});
  ASSERT_TRUE(arena.Play());
  Frame();
  if (c.outFirst >= 0) {
    // Team 1's follower makes this catch, so a case that sets outFirst must give team 1 at least
    // one follower.
    Meet(arena.follower(1, 0), arena.leaders[static_cast<size_t>(c.outFirst)], {40, 0, 0});
    ASSERT_TRUE(arena.team(c.outFirst).finishRound);
    // The beaten leader is moved away so that it takes no part in the catch that follows.
    Away(arena.leaders[static_cast<size_t>(c.outFirst)], {200, 0, 200});
  }
  if (c.takenBy >= 0) {
    Meet(arena.leaders[static_cast<size_t>(c.takenBy)], arena.leaders[0], {-40, 0, 0});
  } else {
    // Ends the round as a loss with nobody to blame, so the "taken by" line must stay empty while
    // the place is still told.
    GameManager::FinishRoundEvent.Invoke(false);
  }
  ASSERT_FALSE(arena.gm->StartRound);
  ASSERT_TRUE(arena.ui->LoseScene->activeInHierarchy());
  EXPECT_EQ(feedback()->LoseTakenBy->text, c.takenText);
  EXPECT_EQ(feedback()->LosePlace->text, c.placeText);
  if (c.takenBy >= 0) {
    EXPECT_EQ(feedback()->LoseTakenBy->color, arena.team(c.takenBy).ColorTeam);
  }
  // The lose screen works out the place for its own text and must not write it to the teams.
  for (int i = 0; i < c.teams; ++i) EXPECT_EQ(arena.team(i).Place, 0) << "places stay unset";

  // The next loss is told afresh.
  ASSERT_TRUE(UISystem::Get().Click("ButtonLoseContinue"));
  // Both texts have to be empty once the next round runs, or a loss without a catch would still
  // show the old taker's name.
  Frame();
  ASSERT_TRUE(arena.Play());
  Frame();
  EXPECT_EQ(feedback()->LoseTakenBy->text, "");
  EXPECT_EQ(feedback()->LosePlace->text, "");
}

INSTANTIATE_TEST_SUITE_P(
    Losses, LoseScreenTest,
    ::testing::Values(
        LoseCase{"LastOfFour", 4, {0, 1, 1, 1}, 2, -1, "Taken by Blues", "You placed 4th of 4"},
        LoseCase{"ThirdOfFourOneRivalOutBefore",
                 4,
                 {0, 1, 1, 0},
                 1,
                 3,
                 "Taken by Reds",
                 "You placed 3rd of 4"},
        LoseCase{"SecondOfTwo", 2, {0, 1}, 1, -1, "Taken by Reds", "You placed 2nd of 2"},
        LoseCase{"EndedWithoutACatch", 3, {1, 1, 1}, -1, -1, "", "You placed 3rd of 3"}),
    CaseName());

TEST(ArenaFeedbackWords, PlacesReadAsOrdinals) {
  // 11, 12, 13 and 111 take "th" although they end in 1, 2 or 3, while 21, 22 and 101 follow their
  // last digit.
  const std::pair<int, const char*> cases[] = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {8, "8th"},     {11, "11th"},
      {12, "12th"}, {13, "13th"}, {21, "21st"}, {22, "22nd"}, {101, "101st"}, {111, "111th"}};
  for (const auto& [place, text] : cases) EXPECT_EQ(ArenaFeedback::Ordinal(place), text) << place;
}

// ---------------------------------------------------------------------------------------------
// The round's start and end

TEST_F(ArenaFeedbackTest, TheCountRunsOnTheRoundsOwnTicksAndLeavesTheClockAlone) {
  Build({.teams = 2});
  Text* count = feedback()->Countdown.get();
  ASSERT_NE(count, nullptr);
  EXPECT_FALSE(count->gameObject().activeInHierarchy());
  ASSERT_TRUE(arena.Play());
  // The clock reads 119 as soon as play begins, so the words run over the first seconds of the
  // round and do not delay it.
  EXPECT_EQ(arena.gm->CurrentTimeRound, 119) << "the round starts at once, as before";
  const char* expected[] = {"3", "2", "1", "GO!"};
  for (const char* text : expected) {
    // One frame plus the rest of a second makes each pass exactly one second long, with the check
    // just after the tick.
    Frame();
    EXPECT_TRUE(count->gameObject().activeInHierarchy()) << text;
    EXPECT_EQ(count->text, text);
    Run(1 - arena_test::kFrame);
  }
  Frame();
  EXPECT_FALSE(count->gameObject().activeInHierarchy());
  // Four words at one second each: 119 less 4 is 115, so the count has added no time to the round.
  EXPECT_EQ(arena.gm->CurrentTimeRound, 115);

  // Paused, the count holds with the round.
  GameManager::FinishRoundEvent.Invoke(true);
  ASSERT_TRUE(UISystem::Get().Click("ButtonCollect"));
  ASSERT_TRUE(arena.Play());
  Frame();
  ASSERT_EQ(count->text, "3");
  // The engine still runs for 3 s, but game time stands still, so a count driven by real time
  // would have moved on from "3".
  Time::SetTimeScale(0);
  engine.RunFor(3, arena_test::kFrame);
  EXPECT_EQ(count->text, "3");
  // The time scale is shared by the whole program, so it is put back for whatever runs next.
  Time::SetTimeScale(1);
}

TEST_F(ArenaFeedbackTest, TheHintIsShownInThePlayersFirstRoundOnly) {
  Build({.teams = 2, .time_round = 20});
  GameObject* hint = feedback()->Hint.get();
  ASSERT_NE(hint, nullptr);
  EXPECT_FALSE(hint->activeInHierarchy());
  ASSERT_TRUE(arena.Play());
  Frame();
  EXPECT_TRUE(hint->activeInHierarchy());
  // Half a second past the hint's own time, so its end doesn't fall on the very frame being
  // checked.
  Run(ArenaFeedback::kHintSeconds + 0.5);
  EXPECT_FALSE(hint->activeInHierarchy()) << "it goes once read";

  // The hint's time plus 15.5 s has to outlast the 20 s round. A much shorter kHintSeconds would
  // leave the round running and fail the next line.
  Run(15);
  ASSERT_FALSE(arena.gm->StartRound);
  ASSERT_TRUE(UISystem::Get().Click("ButtonCollect"));
  ASSERT_TRUE(arena.Play());
  Frame();
  EXPECT_FALSE(hint->activeInHierarchy());
}

TEST(ArenaFeedbackHint, AfterTheFirstRoundTheHintStaysAwayAcrossVisitsToTheArena) {
  Log::SetStderrEnabled(false);
  Engine engine;
  RegisterScenes(engine);
  // Each pass is a full visit: load the arena, play, lose, go back to the title. Only the first
  // may show the hint, so the memory of it has to outlive the scene.
  for (const bool expected : {true, false, false}) {
    engine.LoadScene("arena");
    engine.RunFrames(3, 1.0 / 60);
    ASSERT_TRUE(UISystem::Get().Click("ButtonPlay"));
    engine.RunFrames(3, 1.0 / 60);
    // Looked up by name in each visit, because loading the scene makes new objects and a pointer
    // from the last visit would be stale.
    GameObject* hint = GameObject::Find("FirstRoundHint");
    EXPECT_EQ(hint != nullptr, expected);
    GameManager::FinishRoundEvent.Invoke(false);
    // Leaving for another scene makes the next pass a real return to the arena and not just a
    // second round in it.
    engine.LoadScene("title");
    engine.RunFrames(3, 1.0 / 60);
  }
  Log::SetStderrEnabled(true);
}

struct WinCase {
  const char* name;
  // Followers at the start, the player's first; with no captures, the largest crowd wins.
  std::vector<int> begin;
  // Whether the player ends in first place and should see the banner.
  bool first;
};

class FirstPlaceTest : public ArenaFeedbackTest, public ::testing::WithParamInterface<WinCase> {};

TEST_P(FirstPlaceTest, TheWinnerTableCelebratesOnlyThePlayersFirstPlace) {
  const WinCase& c = GetParam();
  Build({.teams = 3, .begin = c.begin, .time_round = 2});
  ASSERT_TRUE(arena.Play());
  // Longer than the 2 s round, which leaves time for the winner table to open.
  Run(3.5);
  ASSERT_FALSE(arena.gm->StartRound);
  ASSERT_TRUE(arena.winner->gameObject().activeInHierarchy());
  // Places count from 0, so 0 is first. It is also the unset value, so it means a win only once
  // the table is up, as asserted just before.
  EXPECT_EQ(arena.team(0).Place == 0, c.first);
  GameObject* banner = feedback()->FirstPlace.get();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->activeInHierarchy(), c.first);
  if (c.first) {
    // The banner changes size as it comes in, so it gets a second to settle before its scale is
    // checked.
    Run(1);
    EXPECT_NEAR(banner->transform().localScale().x, 1, 0.05f) << "it has landed";
  }
  if (!c.first) return;
  // Won, then beaten: the next table shows no banner.
  ASSERT_TRUE(UISystem::Get().Click("ButtonCollect"));
  ASSERT_TRUE(arena.Play());
  Frame();
  // Ten extra kills put team 1 ahead of the player's crowd of five, so the same scene goes from a
  // win to a beaten place and the old banner has to go.
  arena.scores->ChangeScore(arena.team(1).Name, "kills", 10);  // a rival pulls ahead
  Run(3.5);
  ASSERT_TRUE(arena.winner->gameObject().activeInHierarchy());
  ASSERT_NE(arena.team(0).Place, 0);
  EXPECT_FALSE(banner->activeInHierarchy());
}

INSTANTIATE_TEST_SUITE_P(Places, FirstPlaceTest,
                         ::testing::Values(WinCase{"Largest", {5, 1, 2}, true},
                                           WinCase{"Second", {2, 5, 1}, false},
                                           WinCase{"Last", {0, 3, 2}, false}),
                         CaseName());

// ---------------------------------------------------------------------------------------------
// The shipped winner table reads well

/// WCAG relative luminance of an sRGB colour.
double Luminance(Color c) {
  // Undoes the sRGB curve for one channel: 0 stays 0, 1 stays 1, and 0.5 becomes about 0.21. Very
  // dark values use the straight part of the curve.
  auto lin = [](float v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  // The weights add up to 1, so white has luminance 1 and black 0.
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double Contrast(Color a, Color b) {
  const double la = Luminance(a), lb = Luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. White on black
  // gives 1.05 / 0.05 = 21, and two equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(WinnerTableContrast, EveryTeamsRowReadsAgainstItsBackground) {
  Log::SetStderrEnabled(false);
  Engine engine;
  SceneSettings eight;
  eight.teams = 8;
  RegisterScenes(engine, eight);
  engine.LoadScene("arena");
  engine.RunFrames(3, 1.0 / 60);
  ASSERT_TRUE(UISystem::Get().Click("ButtonPlay"));
  engine.RunFrames(3, 1.0 / 60);
  // Cuts the round down to its last second, so 2.5 s are enough to reach the winner table.
  GameManager::instance->CurrentTimeRound = 1;
  engine.RunFor(2.5, 1.0 / 60);
  ASSERT_FALSE(GameManager::instance->StartRound);
  const auto& rows = UIManager::instance->Winnertable->playerScoreEntry;
  int checked = 0;
  for (const Ref<PlayerScoreCell>& row : rows) {
    // The table may hold empty or unused rows; those are skipped, and the count at the end makes
    // sure the real ones were seen.
    if (!row || !row->gameObject().activeInHierarchy()) continue;
    // Adds the team's name to any failure below, since all the rows go through the same checks.
    SCOPED_TRACE(row->Username->text);
    const Color back = row->Back->color;
    // WCAG's large-text level: the rows' text is 24 reference pixels or more.
    for (Text* t : {row->Place.get(), row->Username.get(), row->Kills.get()}) {
      EXPECT_GE(t->fontSize, 24);
      EXPECT_GE(Contrast(t->color, back), 3.0);
    }
    // The awards text sits on a plate of its own, the image on its parent, so it is measured
    // against that and not against the row.
    const Image* plate = row->Awards->transform().parent()->gameObject().GetComponent<Image>();
    ASSERT_NE(plate, nullptr);
    // WCAG's stricter level for normal text, as the size of this text is not checked.
    EXPECT_GE(Contrast(row->Awards->color, plate->color), 4.5);
    ++checked;
  }
  // One row for each of the eight teams; without this, a table with no visible rows would pass.
  EXPECT_EQ(checked, 8);
  Log::SetStderrEnabled(true);
}

}  // namespace
}  // namespace ht

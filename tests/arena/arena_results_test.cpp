// After the round: places by crowd, the payout in money and ranks, skins unlocked by rank or by
// reward, the skin selector, the rank display and the scoreboard.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arena_fixture.hpp"
#include "platform/log.hpp"

namespace ht {
namespace {

using arena_test::ArenaTest;
using arena_test::FinishRecorder;

// Plays short rounds and checks what follows them: places, payout, ranks, skin locks and the two
// score tables. PlayRound presses play and steps frames until the recorder holds a finish; the
// payout test then goes back to the menu through RepeatGame or a queued reward, and reads teams,
// skins and UI. Locks and ShownModel reduce the skin list to plain values that one comparison can
// check. The selector, rank display and reward tests play no full round: they set ranks, money or
// indices by hand and call the manager or UI directly.
class ArenaResultsTest : public ArenaTest {
 protected:
  /// Plays a round of two seconds to its end.
  void PlayRound(FinishRecorder& rec) {
    ASSERT_TRUE(arena.Play());
    // The bound of 64 frames keeps a round that never ends from hanging the test; the comparison
    // below then fails on an empty list.
    for (int f = 0; rec.fins.empty() && f < 16 * 4; ++f) Frame();
    // Comparing the whole list checks two things at once: the round finished once, and it finished
    // with true.
    ASSERT_EQ(rec.fins, std::vector<bool>{true});
  }
  std::vector<bool> Locks() const {
    std::vector<bool> l;
    for (auto& z : arena.gm->ZombieSettings) l.push_back(z.Lock);
    return l;
  }
  /// Index of the one skin model shown, -1 when none or several are.
  int ShownModel() const {
    int shown = -1, count = 0;
    for (size_t k = 0; k < arena.gm->ZombieSettings.size(); ++k)
      if (arena.gm->ZombieSettings[k].Zombie->activeSelf()) {
        shown = static_cast<int>(k);
        ++count;
      }
    // Counting the models, not just finding one, makes a selector that forgets to hide the
    // previous skin show up as -1.
    return count == 1 ? shown : -1;
  }
};

// One row of the payout table: the state before the round, how the payout is triggered, and the
// state wanted after it. The Reds' starting rank is not a field, since the test leaves it as Build
// sets it.
struct PayoutCase {
  const char* name;
  int player_crowd, reds_crowd;
  int rank;
  float money;
  float reds_money;
  bool doubled;
  int want_rank;
  float want_money;
  int want_reds_rank;
  float want_reds_money;
  bool skin_unlocked;  // the rank-2 skin unlocks and is selected
  const char* rank_text;
};

class ArenaPayoutTest : public ArenaResultsTest,
                        public ::testing::WithParamInterface<PayoutCase> {};

TEST_P(ArenaPayoutTest, PlacesPayMoneyThatBuysRanksAndRankSkins) {
  const PayoutCase& c = GetParam();
  Build({.teams = 2, .begin = {c.player_crowd, c.reds_crowd}, .time_round = 2});
  FinishRecorder rec;
  arena.team(0).Rank = c.rank;
  arena.team(0).Money = c.money;
  arena.team(1).Money = c.reds_money;
  PlayRound(rec);
  // No case gives both teams the same crowd, so a plain comparison settles the places here; ties
  // are covered by the winner table test.
  const bool player_first = c.player_crowd > c.reds_crowd;
  EXPECT_EQ(arena.team(0).Place, player_first ? 0 : 1);
  EXPECT_EQ(arena.team(1).Place, player_first ? 1 : 0);

  if (c.doubled) {
    arena.gm->SetAdsActions("video");  // not a bonus zone: the doubled payout
    // The reward is only queued by the call, so the money must still be untouched; the next frame
    // applies it.
    EXPECT_EQ(arena.team(0).Money, c.money);
    Frame();
  } else {
    arena.ui->RepeatGame(true);
  }
  // In the first case 30 + 100 = 130 pays the 120 for rank 2 and leaves 10. Doubled, 30 + 200 =
  // 230 leaves 110, which is short of the next 150. At rank 3 nothing is bought, so 50 + 100 stays
  // 150.
  EXPECT_EQ(arena.team(0).Rank, c.want_rank);
  EXPECT_FLOAT_EQ(arena.team(0).Money, c.want_money);
  EXPECT_EQ(arena.team(1).Rank, c.want_reds_rank);
  EXPECT_FLOAT_EQ(arena.team(1).Money, c.want_reds_money);
  // Both flags must be down again after the payout, or they would carry over into the next one.
  EXPECT_FALSE(arena.gm->x2Rewarded);
  EXPECT_FALSE(arena.gm->NewRank);

  // Only the LockType 2 skin with NeedRank 2 goes; the reward skin never unlocks by rank.
  const std::vector<bool> locks = {false, !c.skin_unlocked, true, true};
  EXPECT_EQ(Locks(), locks);
  // ZombieIndex counts from 1 while ShownModel counts from 0, so the unlocked skin is 2 here and 1
  // in the next check.
  EXPECT_EQ(arena.team(0).ZombieIndex, c.skin_unlocked ? 2 : 1);
  EXPECT_EQ(ShownModel(), c.skin_unlocked ? 1 : 0);
  EXPECT_EQ(arena.ui->NewSkinVFX->activeSelf(), c.skin_unlocked);
  // The big effect belongs to the player's new rank and appears only along with a new skin. A rank
  // gained by the computer's team, as in the last case, must light none.
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(arena.gm->RankSettings[static_cast<size_t>(r)].RankVFXBig->activeSelf(),
              c.skin_unlocked && r == c.want_rank)
        << "rank effect " << r;

  EXPECT_TRUE(arena.ui->MainMenuUI->activeSelf());
  EXPECT_EQ(arena.ui->RankScore->text, c.rank_text);
  EXPECT_EQ(arena.ui->RankPlayer->text, std::to_string(c.want_rank));
}

// Ranks need 120 (rank 1) and 150 (rank 2); rank 3 is the top. Places pay 100 and 50.
INSTANTIATE_TEST_SUITE_P(Payouts, ArenaPayoutTest,
                         ::testing::Values(PayoutCase{"FirstPlaceRisesOneRank", 3, 1, 1, 30, 0,
                                                      false, 2, 10, 1, 50, true, "10/150"},
                                           PayoutCase{"DoubledPayoutPaysTwice", 3, 1, 1, 30, 0,
                                                      true, 2, 110, 1, 100, true, "110/150"},
                                           PayoutCase{"TopRankOnlyGainsMoney", 3, 1, 3, 50, 0,
                                                      false, 3, 150, 1, 50, false, "MAX"},
                                           PayoutCase{"ComputerRankUpUnlocksNothing", 1, 3, 1, 30,
                                                      100, false, 1, 80, 2, 80, false, "80/120"}),
                         arena_test::CaseName());

TEST_F(ArenaResultsTest, RankDisplayShowsMoneyAgainstNeedOrMaxAtTheTop) {
  Build({.teams = 2});
  struct Row {
    int rank;
    float money;
    const char* text;
    float fill;
  };
  // The top rank sits in the middle on purpose of coverage: the last row shows that text and bar
  // return from "MAX" and a full bar to ordinary values. 12.5 checks that a fraction is printed.
  for (const Row& r : {Row{2, 40, "40/150", 40.f / 150}, Row{3, 75, "MAX", 1},
                       Row{1, 12.5f, "12.5/120", 12.5f / 120}}) {
    arena.team(0).Rank = r.rank;
    arena.team(0).Money = r.money;
    arena.ui->RepeatGame(false);
    EXPECT_EQ(arena.ui->RankScore->text, r.text);
    EXPECT_FLOAT_EQ(arena.ui->ProgresBarScore->fillAmount(), r.fill) << r.text;
    EXPECT_EQ(arena.ui->RankPlayer->text, std::to_string(r.rank));
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(arena.ui->RankIcon[static_cast<size_t>(k)]->activeSelf(), k == r.rank) << r.text;
    EXPECT_EQ(arena.team(0).Money, r.money);  // no payout
  }
}

TEST_F(ArenaResultsTest, SkinSelectorWrapsToTheOppositeEndAndOffersTheRightControl) {
  Build({.teams = 2});
  struct Row {
    int from, step, shown;
    bool play, rank, ads;
    // Landing on skin 0 selects it, which is 1 in this one-based index; landing on a locked skin
    // must leave the 1 set before the move.
    int team_skin;  // the player's team's skin index after the move
  };
  // Skins: 0 free; 1 by rank 2; 2 by the "SkinVideo" reward; 3 by rank 3.
  for (const Row& r : {Row{3, 1, 0, true, false, false, 1}, Row{0, -1, 3, false, true, false, 1},
                       Row{2, 2, 0, true, false, false, 1}, Row{0, 2, 2, false, false, true, 1},
                       Row{1, -1, 0, true, false, false, 1}}) {
    arena.team(0).ZombieIndex = 1;
    // Only the index is written, so the model from the row before is still on show. In the third
    // row the index says 2 while model 3 is visible, and ZombieView has to hide that one too.
    arena.gm->ZombieIndexList = r.from;
    arena.gm->ZombieView(r.step);
    EXPECT_EQ(arena.gm->ZombieIndexList, r.shown) << r.from << " by " << r.step;
    EXPECT_EQ(ShownModel(), r.shown) << r.from << " by " << r.step;
    EXPECT_EQ(arena.ui->ButtonPlay->activeSelf(), r.play) << r.from << " by " << r.step;
    EXPECT_EQ(arena.ui->ButtonRank->activeSelf(), r.rank) << r.from << " by " << r.step;
    EXPECT_EQ(arena.ui->ButtonSkinAds->activeSelf(), r.ads) << r.from << " by " << r.step;
    EXPECT_EQ(arena.team(0).ZombieIndex, r.team_skin) << r.from << " by " << r.step;
    if (r.rank) {
      EXPECT_EQ(arena.ui->TextButtonRank->text, "3");
    }
  }
  // A locked skin on show: the play control cannot be pressed.
  arena.gm->ZombieView(1);
  ASSERT_TRUE(arena.gm->ZombieSettings[1].Zombie->activeSelf());
  EXPECT_FALSE(arena.Play());
  EXPECT_FALSE(arena.gm->StartRound);
}

TEST_F(ArenaResultsTest, SkinVideoRewardUnlocksTheSkinShownWhenItIsAppliedOneFrameLater) {
  Build({.teams = 2});
  // Setting 1 and stepping by 1 goes through ZombieView, so the controls are refreshed for skin 2
  // as well.
  arena.gm->ZombieIndexList = 1;
  arena.gm->ZombieView(1);  // the reward skin
  EXPECT_TRUE(arena.ui->ButtonSkinAds->activeSelf());
  LogCapture log;
  arena.gm->SetAdsActions("SkinVideo");
  arena.gm->ZombieView(1);  // the player browses on before the reward is applied
  EXPECT_EQ(Locks(), (std::vector<bool>{false, true, true, true}));
  EXPECT_FALSE(arena.ui->ButtonPlay->activeSelf());
  Frame();
  // The reward was requested at skin 2 but lands on skin 3, because the index is read when the
  // reward is applied. The team's one-based index therefore becomes 4.
  EXPECT_EQ(Locks(), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(arena.team(0).ZombieIndex, 4);
  EXPECT_EQ(ShownModel(), 3);
  EXPECT_TRUE(arena.ui->ButtonPlay->activeSelf());
  EXPECT_TRUE(arena.ui->NewSkinVFX->activeSelf());
  EXPECT_TRUE(log.Contains("SkinVideo"));
  EXPECT_TRUE(log.Contains("This is executed from the main thread"));
  // Applying the reward saves the profile once, with no call to Save from the test.
  EXPECT_EQ(log.Count(LogLevel::Info, "Data Saved"), 1);
  EXPECT_TRUE(arena.Play());
}

TEST_F(ArenaResultsTest, LiveScoreboardShowsTheTopThreeAndThePlayersRow) {
  // By crowd the order is 5, 4, 3, 2, 1, 0, which puts the player, with 1, in the fifth row. Row
  // four is hidden because it is neither in the top three nor the player's.
  Build({.teams = 6, .begin = {1, 5, 4, 3, 2, 0}});
  ASSERT_TRUE(arena.Play());
  Frame();
  auto visible = [&] {
    std::vector<bool> v;
    for (auto& row : arena.live->playerScoreEntry) v.push_back(row->gameObject().activeSelf());
    return v;
  };
  EXPECT_EQ(visible(), (std::vector<bool>{true, true, true, false, true, false}));
  PlayerScoreCell* mine = arena.live->playerScoreEntry[4].get();
  EXPECT_EQ(mine->Username->text, "Player");
  EXPECT_EQ(mine->Place->text, "#5");
  // The Kills column shows the size of the crowd, here the player's single follower.
  EXPECT_EQ(mine->Kills->text, "1");
  EXPECT_EQ(mine->Deaths->text, "0");
  EXPECT_EQ(mine->Assists->text, "0");
  // The player's row swaps the colours: team colour behind, default colour on the text. Other rows
  // do the reverse, as the top row shows below.
  EXPECT_EQ(mine->Back->color, arena.team(0).ColorTeam);
  EXPECT_EQ(mine->Username->color, mine->TextDefault);
  EXPECT_EQ(mine->Icon->color, mine->BackDefault);
  PlayerScoreCell* top = arena.live->playerScoreEntry[0].get();
  EXPECT_EQ(top->Username->text, "Reds");
  EXPECT_EQ(top->Username->color, arena.team(1).ColorTeam);
  EXPECT_EQ(top->Back->color, top->BackDefault);

  // Reds take a Yellow: 6 4 3 | Player 1, Yellows 1 (tie: team order), Purples 0.
  Meet(arena.follower(1, 0), arena.follower(4, 0), {0, 0, 0});
  ASSERT_EQ(arena.crowd(1), 6);
  // The table is read only after another frame, so that it has taken in the new crowds.
  Frame();
  EXPECT_EQ(visible(), (std::vector<bool>{true, true, true, true, false, false}));
  EXPECT_EQ(arena.live->playerScoreEntry[3]->Username->text, "Player");
  EXPECT_EQ(arena.live->playerScoreEntry[0]->Kills->text, "6");
}

TEST_F(ArenaResultsTest, WinnerTablePlacesTeamsByCrowdWithTiesInTeamOrder) {
  // Crowds 3 and 3 take places 0 and 1 for teams 1 and 3, then 2 and 2 take places 2 and 3 for
  // teams 0 and 2. Within a tie the lower team index comes first.
  Build({.teams = 4, .begin = {2, 3, 2, 3}, .time_round = 2});
  FinishRecorder rec;
  PlayRound(rec);
  EXPECT_EQ(arena.team(1).Place, 0);
  EXPECT_EQ(arena.team(3).Place, 1);
  EXPECT_EQ(arena.team(0).Place, 2);
  EXPECT_EQ(arena.team(2).Place, 3);
  EXPECT_TRUE(arena.winner->gameObject().activeSelf());
  EXPECT_EQ(arena.winner->PlayerWinScore->text, "x12.5");
  const std::vector<const char*> names = {"Reds", "Greens", "Player", "Blues"};
  const std::vector<const char*> awards = {"x100", "x50", "x12.5", "x5"};
  for (size_t i = 0; i < 4; ++i) {
    PlayerScoreCell* row = arena.winner->playerScoreEntry[i].get();
    EXPECT_EQ(row->Username->text, names[i]);
    EXPECT_EQ(row->Awards->text, awards[i]);
    // Place is stored from 0 but printed from 1, so the team with Place 0 reads "#1".
    EXPECT_EQ(row->Place->text, "#" + std::to_string(i + 1));
  }
  EXPECT_EQ(arena.winner->playerScoreEntry[2]->Back->color, arena.team(0).ColorTeam);
  EXPECT_EQ(arena.winner->playerScoreEntry[1]->Kills->color, arena.team(3).ColorTeam);
}

}  // namespace
}  // namespace ht

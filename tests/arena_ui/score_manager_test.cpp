// The score table: change counter, first-entry order, stable sorted listings, reset.

#include <gtest/gtest.h>

#include "arena_ui/score_manager.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace ht {
namespace {

using Names = std::vector<std::string>;

class ScoreManagerTest : public ::testing::Test {
 protected:
  Engine engine;
  ScoreManager* scores = GameObject::Create("scores")->AddComponent<ScoreManager>();
};

TEST_F(ScoreManagerTest, EveryWriteAndResetMovesTheCounterAndReadsNeverCreateEntries) {
  EXPECT_EQ(scores->GetScore("nobody", "kills"), 0);
  EXPECT_TRUE(scores->GetPlayerNames().empty());
  EXPECT_EQ(scores->GetChangeCounter(), 0);

  scores->SetScore("red", "kills", 5);
  scores->SetScore("red", "kills", 5);  // same value: still a write
  scores->ChangeScore("red", "kills", 0);
  EXPECT_EQ(scores->GetChangeCounter(), 3);
  scores->ChangeScore("blue", "kills", -2);  // missing entry: created with the amount
  EXPECT_EQ(scores->GetScore("blue", "kills"), -2);
  EXPECT_EQ(scores->GetScore("red", "assists"), 0);
  EXPECT_EQ(scores->GetPlayerNames(), (Names{"red", "blue"}));

  const int before = scores->GetChangeCounter();
  scores->Reset();
  EXPECT_EQ(scores->GetChangeCounter(), before + 1);
  EXPECT_FALSE(scores->playerScores.has_value());
  EXPECT_TRUE(scores->GetPlayerNames().empty());
  EXPECT_TRUE(scores->GetPlayerNames("kills").empty());
}

TEST_F(ScoreManagerTest, SortedListingKeepsFirstEntryOrderForTies) {
  engine.Frame(0.01);  // first frame: Init
  ASSERT_TRUE(scores->playerScores.has_value());
  // Round start: the table is emptied in place, then each team written in index order.
  scores->playerScores->Clear();
  const Names teams{"Player", "Reds", "Blues", "Greens"};
  for (int i = 0; i < 4; ++i) {
    scores->SetScore(teams[i], "kills", 1);
    scores->SetScore(teams[i], "Team", i);
  }
  EXPECT_EQ(scores->GetPlayerNames("kills"), teams);
  scores->ChangeScore("Greens", "kills", 1);  // strictly higher: moves ahead
  EXPECT_EQ(scores->GetPlayerNames("kills"), (Names{"Greens", "Player", "Reds", "Blues"}));
  scores->ChangeScore("Blues", "kills", 1);  // level with Greens: first-entry order decides
  EXPECT_EQ(scores->GetPlayerNames("kills"), (Names{"Blues", "Greens", "Player", "Reds"}));
  // A type nobody has counts as 0 for everyone: first-entry order.
  EXPECT_EQ(scores->GetPlayerNames("deaths"), teams);
}

TEST_F(ScoreManagerTest, TeamsWithTheSameNameShareOneEntry) {
  scores->SetScore("Zeds", "Team", 1);
  scores->SetScore("Zeds", "Team", 4);
  EXPECT_EQ(scores->GetPlayerNames(), (Names{"Zeds"}));
  EXPECT_EQ(scores->GetScore("Zeds", "Team"), 4);
}

TEST_F(ScoreManagerTest, DebugSetupListsByKills) {
  LogCapture log;
  scores->DEBUG_INITIAL_SETUP();
  EXPECT_EQ(scores->GetPlayerNames("kills"),
            (Names{"bob", "AAAAAA", "BBBBBB", "CCCCCC", "wren42"}));
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_EQ(log.Lines().back().text, "0");
  scores->DEBUG_ADD_KILL_TO_WREN();
  EXPECT_EQ(scores->GetScore("wren42", "kills"), 1);
}

TEST_F(ScoreManagerTest, OnlyTheFirstManagerIsTheInstance) {
  EXPECT_EQ(ScoreManager::instance.get(), scores);
  GameObject* second = GameObject::Create("scores2");
  Ref<GameObject> second_ref = second;
  second->AddComponent<ScoreManager>();
  engine.Frame(0.01);
  EXPECT_EQ(ScoreManager::instance.get(), scores);
  EXPECT_FALSE(second_ref);  // the later one removed its own object
  EXPECT_TRUE(scores->gameObject().survives_scene_load());
}

}  // namespace
}  // namespace ht

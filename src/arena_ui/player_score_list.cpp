/*
 * Copies the ranking from ScoreManager into the rows, where a team's index in the "kills" order is
 * its place. Update polls the change counter and redraws the live list while a round runs.
 * SetWinnerResult is called from outside, ignores the counter, and also writes places back to
 * GameManager.
 */
#include "arena_ui/player_score_list.hpp"

#include <string>

#include "arena/game_manager.hpp"
#include "arena_ui/general_number.hpp"
#include "arena_ui/player_score_cell.hpp"
#include "arena_ui/score_manager.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/ui/text.hpp"

namespace ht {

// Gives nullptr past the end of the list, so callers can loop over teams without comparing the two
// sizes.
PlayerScoreCell* PlayerScoreList::Row(size_t i) const {
  return i < playerScoreEntry.size() ? playerScoreEntry[i].get() : nullptr;
}

void PlayerScoreList::Start() {
  if (scoreManager) lastChangeCounter = scoreManager->GetChangeCounter();
}

void PlayerScoreList::Update() {
  ScoreManager* scores = scoreManager.get();
  if (!scores) {
    Log::Error("You forgot to add the score manager component to a game object!");
    return;
  }
  const GameManager* gm = GameManager::instance.get();
  const bool running = gm && gm->StartRound;
  bool first = false;  // a list switched on with the round has seen no change yet: fill it now
  if (!initscore) {
    if (!running) {
      // Keeping in step while waiting means that changes made before the round do not count as
      // news later.
      lastChangeCounter = scores->GetChangeCounter();
      return;
    }
    initscore = first = true;
    const size_t teams = scores->GetPlayerNames().size();
    // Hides the rows first; SetData then switches back on those that belong. With six teams and
    // the player fifth, rows 0, 1, 2 and 4 end up visible.
    for (size_t i = 0; i < teams; ++i)
      if (PlayerScoreCell* row = Row(i)) row->gameObject().SetActive(false);
  }
  if (running && (first || lastChangeCounter != scores->GetChangeCounter())) {
    const std::vector<std::string> names = scores->GetPlayerNames("kills");
    for (size_t i = 0; i < names.size(); ++i) {
      PlayerScoreCell* row = Row(i);
      if (!row) break;  // fewer rows than teams: the rest are not shown
      const std::string& n = names[i];
      row->SetData(n, std::to_string(scores->GetScore(n, "kills")),
                   std::to_string(scores->GetScore(n, "deaths")),
                   std::to_string(scores->GetScore(n, "assists")), scores->GetScore(n, "Team"),
                   static_cast<int>(i), false);
    }
  }
  // Stored even when no round is running, so a change seen then is dropped, not redrawn later.
  lastChangeCounter = scores->GetChangeCounter();
}

void PlayerScoreList::SetWinnerResult() {
  ScoreManager* scores = scoreManager.get();
  GameManager* gm = GameManager::instance.get();
  if (!scores || !gm) return;
  const std::vector<std::string> names = scores->GetPlayerNames("kills");
  // Only the teams that played have a row: the others would read "#1 ... 0".
  for (size_t i = 0; i < playerScoreEntry.size(); ++i)
    if (PlayerScoreCell* row = Row(i)) row->gameObject().SetActive(i < names.size());
  // Unlike the live loop, this one goes on when a row is absent, because the team's place must
  // still reach GameManager.
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    const int team = scores->GetScore(n, "Team");
    const int place = static_cast<int>(i);
    if (team >= 0 && team < static_cast<int>(gm->TeamSettings.size()))
      gm->TeamSettings[static_cast<size_t>(team)].Place = place;
    // The player's prize is picked by rank: second place (i = 1) reads TopPlacecScore[1]. Past the
    // end of that list the text is left alone.
    if (team == 0 && PlayerWinScore && i < gm->TopPlacecScore.size())
      PlayerWinScore->text = "x" + GeneralNumber(gm->TopPlacecScore[i]);
    if (PlayerScoreCell* row = Row(i))
      row->SetData(n, std::to_string(scores->GetScore(n, "kills")),
                   std::to_string(scores->GetScore(n, "deaths")),
                   std::to_string(scores->GetScore(n, "assists")), team, place, true);
  }
}

}  // namespace ht

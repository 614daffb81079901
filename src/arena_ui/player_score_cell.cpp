/*
 * Fills one scoreboard row from ready-made strings and picks its colours. The live list and the
 * winner table share this path: a live row may hide itself and stop early, while a winner row
 * leaves its visibility to the caller and may add an award. GameManager supplies awards and team
 * colours; without it the row still fills, using white.
 */
#include "arena_ui/player_score_cell.hpp"

#include "arena/game_manager.hpp"
#include "arena_ui/general_number.hpp"
#include "platform/game_object.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

namespace ht {

namespace {
void Write(const Ref<Text>& t, const std::string& s) {
  if (t) t->text = s;
}
void Tint(const Ref<Text>& t, Color c) {
  if (t) t->color = c;
}
void Tint(const Ref<Image>& i, Color c) {
  if (i) i->color = c;
}
}  // namespace

void PlayerScoreCell::SetData(const std::string& u, const std::string& k, const std::string& d,
                              const std::string& a, int team, int place, bool WinnerResult) {
  GameManager* gm = GameManager::instance.get();
  // With team 2 in place 3 the row hides and keeps its old text; team 0 in place 3 stays visible
  // as "#4".
  if (!WinnerResult) {
    // The live list shows the top three and the player's own row.
    if (place > 2 && team != 0) {
      gameObject().SetActive(false);
      return;
    }
    gameObject().SetActive(true);
  } else if (Awards && gm && place >= 0 && place < static_cast<int>(gm->TopPlacecScore.size())) {
    Awards->text = "x" + GeneralNumber(gm->TopPlacecScore[static_cast<size_t>(place)]);
  }
  Write(Username, u);
  Write(Kills, k);
  Write(Deaths, d);
  Write(Assists, a);
  Write(Place, "#" + std::to_string(place + 1));

  Color teamColor = Color::white();
  if (gm && team >= 0 && team < static_cast<int>(gm->TeamSettings.size()))
    teamColor = gm->TeamSettings[static_cast<size_t>(team)].ColorTeam;
  // The player's row inverts the scheme: default text on a team-coloured back, so it stands out.
  if (team != 0) {
    Tint(Place, teamColor);
    Tint(Username, teamColor);
    Tint(Kills, teamColor);
    Tint(Icon, teamColor);
    Tint(Back, BackDefault);
  } else {
    Tint(Place, TextDefault);
    Tint(Username, TextDefault);
    Tint(Kills, TextDefault);
    Tint(Icon, BackDefault);
    Tint(Back, teamColor);
  }
}

}  // namespace ht

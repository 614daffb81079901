#pragma once
// The scoreboard: teams ranked by crowd size. Live during a round (top three and the player's
// row, redrawn when the score table changes); at a round run to time it fills the winner table
// and writes every team's final place.

#include <vector>

#include "platform/component.hpp"
#include "platform/ref.hpp"

namespace ht {

class PlayerScoreCell;
class ScoreManager;
class Text;

class PlayerScoreList : public Component {
 public:
  Ref<Text> PlayerWinScore;
  std::vector<Ref<PlayerScoreCell>> playerScoreEntry;
  Ref<ScoreManager> scoreManager;
  int lastChangeCounter = 0;
  bool initscore = false;

  void Start() override;
  void Update() override;
  void SetWinnerResult();

 private:
  PlayerScoreCell* Row(size_t i) const;
};

}  // namespace ht

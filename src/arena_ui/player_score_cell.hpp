#pragma once
// One row of the scoreboard: place, team name and the three scores, coloured by team.

#include <string>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class Image;
class Text;

class PlayerScoreCell : public Component {
 public:
  Ref<Text> Place;
  Ref<Text> Username;
  Ref<Text> Kills;
  Ref<Text> Deaths;
  Ref<Text> Assists;
  Ref<Image> Back;
  Ref<Image> Icon;
  Color BackDefault = Color::white();
  Color TextDefault = Color::black();
  Ref<Text> Awards;  ///< on the winner table: the money the row's place earns; may be absent

  /// `place` is 0-based; `WinnerResult` is true for the winner table, false for the live list.
  void SetData(const std::string& u, const std::string& k, const std::string& d,
               const std::string& a, int team, int place, bool WinnerResult);
};

}  // namespace ht

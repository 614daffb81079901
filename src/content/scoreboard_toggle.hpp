#pragma once
// Developer key: Tab shows or hides the live scoreboard.

#include "platform/component.hpp"
#include "platform/ref.hpp"

namespace ht::arena_content {

class ScoreboardToggle : public Component {
 public:
  Ref<GameObject> scoreBoard;
  void Update() override;
};

}  // namespace ht::arena_content

/*
 * Flips the bound scoreboard object between shown and hidden on each press of Tab.
 */
#include "content/scoreboard_toggle.hpp"

#include "platform/engine.hpp"
#include "platform/game_object.hpp"

namespace ht::arena_content {

void ScoreboardToggle::Update() {
  if (!scoreBoard || !Input::GetKeyDown(Key::Tab)) return;
  scoreBoard->SetActive(!scoreBoard->activeSelf());
}

}  // namespace ht::arena_content

#pragma once
// The title screen: the game's name and three controls, Arena, Campaign and Quit. Campaign opens
// the campaign level's selection screen; Quit asks the engine to close, which the front end
// reads after the frame.

#include "platform/component.hpp"

namespace ht {

class Engine;

/// Registers the scene "title" with `engine`.
void RegisterTitleScene(Engine& engine);

/// The title screen's operations, bound to its buttons.
class TitleMenu : public Component {
 public:
  void Arena();
  void Campaign();
  void Quit();
};

namespace title_content {

/// Builds the title screen into the current engine (the scene's builder).
void BuildTitleScene();

}  // namespace title_content
}  // namespace ht

#pragma once
// The title screen: the town and a zombie behind the game's name and three controls, Arena,
// Campaign and Quit. Campaign opens the campaign level's selection screen; Quit asks the engine
// to close, which the front end reads after the frame.

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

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

/// The title's camera: it looks slowly from side to side along the town's avenue and keeps the
/// title's zombie in view whatever the window's shape.
class TitleBackdrop : public Component {
 public:
  Vector3 lookAt;            ///< where the camera looks at rest, world units
  float swayDegrees = 12;    ///< how far it turns either way
  float swaySeconds = 24;    ///< one look left and right, game seconds
  Ref<GameObject> zombie;    ///< a child of the camera
  float zombieDistance = 5;  ///< in front of the camera, world units
  float zombieSide = 2.3f;   ///< right of the middle at most, world units

  void LateUpdate() override;
};

namespace title_content {

/// Builds the title screen into the current engine (the scene's builder).
void BuildTitleScene();

}  // namespace title_content
}  // namespace ht

#pragma once
// The campaign level's screens: the in-level screen (time, coins, title, the two skill buttons
// with their cool-down overlays, pause, the rivals' list), the screen between levels (kind
// selection and play), the win and lose panels and the pause panel. Everything is bound to the
// level controller given, so a controller kept from the last level drives this scene's screens.

#include "platform/component.hpp"
#include "platform/ref.hpp"

namespace ht {

class Joystick;
class Text;
class Transform;

namespace campaign {
class gameManage;
class player;
}  // namespace campaign

namespace campaign_content {

/// Builds the canvas and binds `gm`'s widget fields; the kind previews stand in front of
/// `camera`. Returns the joystick, bound to the player's leader.
Joystick* BuildLevelScreens(campaign::gameManage& gm, campaign::player& leader, Transform* camera);

/// Stacks its active children from the top, one row each: the rivals' names, which the
/// controller places all at the template's own position.
class StackRows : public Component {
 public:
  float rowHeight = 34;  ///< reference pixels
  void LateUpdate() override;
};

/// Hides its object a while after every time it is shown (the level-1 hints).
class HideWhenShown : public Component {
 public:
  float seconds = 6;  ///< game seconds
  void OnEnable() override;
  void Update() override;

 private:
  float until_ = 0;
};

/// Shows or hides another object with its own: a kind's preview model goes with its entry.
class ShowAlong : public Component {
 public:
  Ref<GameObject> other;
  void OnEnable() override;
  void OnDisable() override;
};

/// The win panel also ends a level that ran out of time: its heading says which.
class WinPanelHeading : public Component {
 public:
  Ref<GameObject> cleared;
  Ref<GameObject> timeUp;
  void OnEnable() override;
};

/// The line over the selection: the level to play next and the coins, read when it is shown.
class ProgressLine : public Component {
 public:
  Ref<Text> text;
  void OnEnable() override;
};

}  // namespace campaign_content
}  // namespace ht

#pragma once
// Pausing a round, by any hand: Esc (or a gamepad's B / Start), the HUD's pause control, or the
// window losing the focus. The panel offers Resume, Menu (the round is given up and a fresh
// arena shows its menu) and Back to title, so a mouse, touch or pad player can leave a round
// too. On the arena's menu Esc goes back to the title.

#include <string>

#include "platform/component.hpp"
#include "platform/ref.hpp"

namespace ht {

class PausePanel : public Component {
 public:
  Ref<GameObject> Panel;        ///< shown while paused
  Ref<GameObject> PauseButton;  ///< the HUD's control that pauses
  /// The scene loaded by Back to title.
  std::string TitleScene = "title";
  /// The scene Menu loads anew.
  std::string MenuScene = "arena";

  bool paused() const { return paused_; }
  void Pause();
  void Resume();
  void BackToTitle();
  /// Gives the round up: nothing is paid or saved, the arena starts over at its menu.
  void BackToMenu();

  void Update() override;
  void OnDestroy() override;

 private:
  static bool RoundRunning();
  static bool AtMenu();
  void Show(bool on);
  void OfferPauseButton();

  bool paused_ = false;
  float scale_before_ = 1;
};

}  // namespace ht

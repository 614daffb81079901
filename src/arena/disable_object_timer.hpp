#pragma once
// Switches its own object off a while after it was shown (HUD banners and timer warnings).

#include "platform/component.hpp"

namespace ht {

class DisableObjectTimer : public Component {
 public:
  float TimerDisable = 5;  ///< seconds the object stays up
  float CurrentTime = 0;   ///< game time at which it switches itself off

  void Start() override;
  void Update() override;
  /// Shows the object; showing it again while up restarts the delay.
  void ShowObject();
};

}  // namespace ht

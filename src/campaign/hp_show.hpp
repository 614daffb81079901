#pragma once
// A unit's health bar, drawn with the immediate-mode GUI just above the unit for 3 seconds after
// it was hit or healed. It keeps its own health values.

#include <string>

#include "platform/component.hpp"
#include "platform/ref.hpp"
#include "platform/routine.hpp"

namespace ht::campaign {

class HPshow : public Component {
 public:
  float HP = 100;
  /// Fill texture: blood_red when set, blood_green otherwise.
  bool isPlayer = false;
  /// Full health: HP as it was 0.1 s after the first frame.
  float HPAll = 0;
  /// The bar is on screen.
  bool bloodPlayDO = false;
  /// The object tagged "MainCamera", found on the first frame; its camera places the bar.
  Ref<GameObject> cameraOBJ;
  std::string blood_red;
  std::string blood_green;
  std::string blood_black;  ///< the bar's background

  void Start() override;
  void OnGUI() override;

  /// Takes `HPdown` off HP; shows the bar while health stays above 0, hides it at 0.
  void hit(float HPdown);
  /// Shows the bar; HP does not change.
  void recover();

  Routine waitHP();
  Routine waitBloodPlay();
};

}  // namespace ht::campaign

#pragma once
// The cool-down overlay of a skill button: drawn full when the skill is used, it shrinks to
// nothing over the cool-down and then frees the skill on the level controller.

#include <string>

#include "platform/component.hpp"
#include "platform/ref.hpp"

namespace ht {
class Image;
}

namespace ht::campaign {

class gameManage;

class btnLock : public Component {
 public:
  /// Over the skill button: fill 1 covers it, 0 hides the overlay.
  Ref<Image> lockShow;
  /// Seconds of game time; set by the controller when the skill is used.
  float CD = 0;
  /// Which skill this overlay frees: "btnRecover" or "btnAddZombie".
  std::string btnName;
  bool coolingDown = false;
  /// The controller, found on the first frame on the object tagged "gameManage".
  Ref<gameManage> gm;

  void Start() override;
  void FixedUpdate() override;

  /// Starts a cool-down with the overlay full.
  void begin();

 private:
  float Fill() const;
  void SetFill(float fill);
};

}  // namespace ht::campaign

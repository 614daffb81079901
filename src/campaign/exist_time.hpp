#pragma once
// Removes its own object a fixed time after the object's first frame (effects, markers).

#include "platform/component.hpp"

namespace ht::campaign {

class existTime : public Component {
 public:
  float eTime = 2;  ///< seconds of game time

  void Start() override;
};

}  // namespace ht::campaign

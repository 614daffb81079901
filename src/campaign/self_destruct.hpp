#pragma once
// Removes its object a while after the object's first frame (effects, shots that hit nothing).

#include "platform/component.hpp"

namespace ht::campaign {

class SelfDestruct : public Component {
 public:
  float selfdestruct_in = 4;  ///< seconds of game time

  void Start() override;
};

}  // namespace ht::campaign

#pragma once
// A sound for an animation state: entering the state may play a named sound through the level's
// sound player. It belongs to the controller's state, so every animator of it shares one.

#include <string>

#include "platform/animation/animator.hpp"

namespace ht::campaign {

class sound : public StateMachineBehaviour {
 public:
  /// The sound's name under "sounds/".
  std::string str;
  /// Chance in percent that entering the state plays it: 100 always, 0 never.
  float gl = 100;

  void OnStateEnter(Animator& animator) override;
};

}  // namespace ht::campaign

#pragma once
// Notices a bot's leader pushing against a wall without getting anywhere, and sends it sideways
// for a moment: the bots steer straight at their goals and leave the way round to this.

#include "platform/math.hpp"
#include "platform/random.hpp"

namespace ht {

class StuckGuard {
 public:
  struct Tuning {
    float stuckSeconds;      ///< this long within stuckDistance while steering is being stuck
    float stuckDistance;     ///< world units
    float detourSeconds;     ///< how long a sideways detour lasts
    float decisionInterval;  ///< the bot's; a detour that did not free it tries the other side
  };

  /// The way to steer: `desired`, or a detour while one runs. `goalDistance` is how far the goal
  /// is; close to it the leader circles it, which is not being stuck.
  Vector3 Apply(Vector3 desired, Vector3 at, float now, float goalDistance, const Tuning& t,
                Random& random);
  /// A fresh start, as between rounds: no detour running, and the next steer starts a new watch.
  void Reset() {
    was_steering_ = false;
    detour_until_ = -1;
  }

 private:
  Vector3 anchor_;
  float anchor_time_ = 0;
  bool was_steering_ = false;
  Vector3 detour_;
  float detour_until_ = -1;
  int detour_side_ = 1;  ///< +1 right of the desired way, −1 left
};

}  // namespace ht

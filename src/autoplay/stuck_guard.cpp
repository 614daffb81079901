/*
 * Passes the wanted direction through while the leader makes headway, and swaps in a sideways one
 * for a while when it has stayed near its anchor point too long.
 */
#include "autoplay/stuck_guard.hpp"

namespace ht {

Vector3 StuckGuard::Apply(Vector3 desired, Vector3 at, float now, float goalDistance,
                          const Tuning& t, Random& random) {
  if (now < detour_until_) return detour_;
  const bool steering = desired.sqrMagnitude() > 0 && goalDistance > 2 * t.stuckDistance;
  const Vector3 moved{at.x - anchor_.x, 0, at.z - anchor_.z};
  // Real movement, or a pause in steering, restarts the watch from here.
  if (!steering || !was_steering_ || moved.magnitude() > t.stuckDistance) {
    was_steering_ = steering;
    anchor_ = at;
    anchor_time_ = now;
    return desired;
  }
  if (now - anchor_time_ < t.stuckSeconds) return desired;

  // Stuck: slide off sideways. When the last detour did not free us, try the other side.
  const bool again =
      detour_until_ >= 0 && now - detour_until_ < t.stuckSeconds + t.decisionInterval;
  // With stuckSeconds 1 and decisionInterval 0.5, getting stuck less than 1.5 s after the last
  // detour ended flips the side; later, the side is drawn at random.
  detour_side_ = again ? -detour_side_ : (random.Below(2) == 0 ? 1 : -1);
  detour_ = Vector3{desired.z, 0, -desired.x} * static_cast<float>(detour_side_);
  detour_until_ = now + t.detourSeconds;
  anchor_ = at;
  anchor_time_ = now;
  return detour_;
}

}  // namespace ht

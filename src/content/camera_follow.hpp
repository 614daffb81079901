#pragma once
// The arena camera: stays behind and above the player's leader, looking down at it, and pulls
// back a little as the player's crowd grows so the whole crowd stays in view.

#include <functional>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht::arena_content {

class CameraFollow : public Component {
 public:
  /// What to follow; when unset, the leader of GameManager's team 0.
  Ref<Transform> target;
  float height = 22;    ///< world units above the target with no crowd
  float distance = 16;  ///< world units behind the target (towards -z) with no crowd
  /// Extra height and distance per follower, scaled by the square root of the crowd size, so
  /// the first followers pull back most and a crowd of 100 about doubles the view.
  float pullBackPerSqrtFollower = 2.2f;
  /// The followed crowd's size; when unset, that of GameManager's team 0.
  std::function<int()> crowd;
  /// How fast the camera closes on where it should be (1/s); 0 snaps at once.
  float smoothing = 4;

  void LateUpdate() override;
  /// Puts the camera where it belongs now, without smoothing.
  void Snap();

 private:
  Transform* Followed() const;
  int Crowd() const;
  Vector3 Wanted(const Transform& t) const;
};

}  // namespace ht::arena_content

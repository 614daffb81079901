#pragma once
// The arena camera: in a round, high above and a little behind the player's leader, looking
// steeply down at it, and pulling back along its line of sight as the player's crowd grows, so
// the whole crowd stays in view; between rounds lower and nearer, for the menu's skin model in
// front of it, gliding from one view to the other. It also tells the renderer what to keep in sight
// (KeepInSight on its object), so scenery between the eye and the crowd is drawn see-through. The
// stick does not turn with the round's view but with the menu eye's heading (StickHeading on its
// object), which follows eased the same way: the view may change its height, aim and zoom without
// changing how a seeded round steered through the stick plays.

#include <functional>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {
class KeepInSight;
}

namespace ht::arena_content {

class CameraFollow : public Component {
 public:
  /// What to follow; when unset, the leader of GameManager's team 0.
  Ref<Transform> target;
  /// With no crowd the eye sits this far above (world units) and this far behind (towards -z)
  /// the target: about 67° down, so streets between buildings stay open to view.
  float height = 28;
  float distance = 12;
  /// Extra distance along the line of sight per follower, scaled by the square root of the
  /// crowd size: the view's width grows about as a crowd's spread does.
  float pullBackPerSqrtFollower = 1.25f;
  /// Vertical field of view the camera is given, degrees: narrower than a wide lens, so the
  /// figures read larger for the same view of the crowd.
  float fieldOfView = 42;
  /// Between rounds, degrees.
  float menuFieldOfView = 60;
  /// The followed crowd's size; when unset, that of GameManager's team 0.
  std::function<int()> crowdSize;
  /// Whether play is on (the high view) rather than a menu (the low one); when unset,
  /// GameManager's StartRound.
  std::function<bool()> playing;
  /// How fast the camera closes on where it should be (1/s); 0 snaps at once.
  float smoothing = 4;
  /// How fast the pull-back follows the crowd size (1/s), slower, so a capture glides the view
  /// out instead of jolting it; 0 snaps at once.
  float pullSmoothing = 1.5f;

  void LateUpdate() override;
  /// Puts the camera where it belongs now, without smoothing.
  void Snap();

  /// Distance from the eye to the target (world units) for a crowd of `crowd` on a screen
  /// `aspect` wide per unit of height. A tall screen sees less across, so it stands further off.
  float ViewDistance(int crowd, float aspect) const;
  /// World units round the leader that a crowd of `crowd` is kept in sight within.
  static float CrowdRadius(int crowd);

 private:
  Transform* Followed() const;
  int Crowd() const;
  float Aspect() const;
  Vector3 Eye(Vector3 target, float viewDistance) const;
  void Aim(Vector3 target, int crowd);

  bool InRound() const;
  /// Eases the menu eye after `target`; returns where it wants to be now.
  Vector3 Head(Vector3 target, int crowd, bool snap);

  float pulled_ = -1;    // the eased view distance, world units; < 0 until first placed
  Vector3 heading_eye_;  // the menu eye, eased, world units
  float play_ = 0;       // 0 the menu's view .. 1 the round's
};

}  // namespace ht::arena_content

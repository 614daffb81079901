#pragma once
// The on-screen joystick: turns a pointer drag (mouse or touch, starting anywhere but on a
// control), WASD / arrow keys or a gamepad stick into a direction, and moves the object it is
// bound to at MoveSpeed over the walkable surface, sliding along walls.

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class Graphic;

/// On the main camera's object: the heading the stick turns with, instead of the camera's own
/// forward. A follow camera sets it when its view turns in ways the stick should not follow.
class StickHeading : public Component {
 public:
  Vector3 forward = Vector3::forward();  ///< world direction; only x and z count
};

class Joystick : public Component {
 public:
  /// The object the joystick moves (the player's leader), bound in the scene.
  Ref<Transform> target;
  /// World units per second at full deflection.
  float MoveSpeed = 8;
  /// Drag length (reference pixels, 1280×720) that gives full deflection.
  float dragRadius = 90;
  /// Deflections below this length count as none.
  float deadZone = 0.12f;
  /// Turn the target to face where it moves.
  bool faceDirection = true;
  /// A ring that shows where the stick rests; hidden while a drag is under way, since the drag
  /// draws its own ring where it starts (two rings would read as two sticks).
  Ref<Graphic> restHint;

  /// Tests and bots steer with this; it wins over every input until cleared.
  void SetDirection(Vector2 direction);
  void ClearDirection() { has_override_ = false; }

  /// Deflection now: x right, y up on the screen (forward), length 0..1.
  Vector2 direction() const { return direction_; }
  /// The drag under way, in window pixels (y from the top), for drawing the stick.
  bool dragging() const { return dragging_; }
  Vector2 dragOrigin() const { return drag_origin_; }
  Vector2 dragPosition() const { return drag_position_; }

  void Update() override;
  void FixedUpdate() override;
  void OnDisable() override;

  /// The world direction (y = 0) for a deflection, turned with the main camera's heading (its
  /// StickHeading when it has one) so "up" on the screen is away from the camera.
  static Vector3 WorldDirection(Vector2 deflection);

 private:
  Vector2 ReadInput();

  Vector2 direction_;
  Vector2 override_;
  bool has_override_ = false;
  bool dragging_ = false;
  Vector2 drag_origin_, drag_position_;
};

}  // namespace ht

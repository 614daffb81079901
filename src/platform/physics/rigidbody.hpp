#pragma once
// Rigid bodies for cosmetic projectiles and shells: forces, torques, gravity and drag move the
// transform every physics step (semi-implicit Euler). Bodies do not push each other; they can
// bounce on the world's ground plane.

#include <cstdint>

#include "platform/component.hpp"
#include "platform/math.hpp"

namespace ht {

class PhysicsWorld;
struct GroundPlane;

enum class ForceMode {
  Force,           ///< newtons, spread over the next step: velocity += F / mass * dt
  Acceleration,    ///< m/s², spread over the next step, mass ignored: velocity += a * dt
  Impulse,         ///< newton-seconds, at once: velocity += J / mass
  VelocityChange,  ///< m/s, at once, mass ignored: velocity += dv
};

class Rigidbody : public Component {
 public:
  ~Rigidbody() override;

  float mass = 1;  ///< kilograms
  bool useGravity = true;
  /// Moved only by its transform: forces, torques and gravity are ignored.
  bool isKinematic = false;
  Vector3 velocity;         ///< world units per second
  Vector3 angularVelocity;  ///< radians per second about world axes
  float drag = 0;           ///< per second: velocity shrinks by 1 / (1 + drag * dt) each step
  float angularDrag = 0.05f;
  float maxAngularVelocity = 7;  ///< radians per second

  /// Adds a force (see ForceMode for units); applied at the next physics step.
  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  /// Adds a torque about world axes; the body turns like a solid ball (inertia 0.4 m r², r the
  /// radius of its SphereCollider, or 0.5 without one).
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);

  void OnEnable() final;
  void OnDisable() final;

 private:
  friend class PhysicsWorld;
  /// One step of `dt` seconds under `gravity`; clears what was added since the last one.
  void Integrate(float dt, Vector3 gravity, const GroundPlane& ground);
  /// A body that came down through the ground this step lands on it: it bounces, or rests.
  void Land(const GroundPlane& ground, float bottom_before, float radius);
  /// World radius of the body's SphereCollider, 0 without one.
  float SphereRadius() const;

  PhysicsWorld* world_ = nullptr;  // set while registered
  uint32_t slot_ = 0;
  // Added since the last step, by kind: spread over the step (per unit mass or not) or at once.
  Vector3 force_, acceleration_, impulse_, velocity_change_;
  Vector3 torque_, angular_acceleration_, angular_impulse_, angular_velocity_change_;
};

}  // namespace ht

#include "platform/physics/rigidbody.hpp"

#include "platform/game_object.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"

namespace ht {

namespace {
constexpr float kMinMass = 1e-7f;  // kilograms; lighter bodies are treated as this light
constexpr float kDefaultInertiaRadius = 0.5f;
// A body may start a step this far (world units) under the ground and still land on it: the
// last landing put it exactly on the plane, and rounding can leave it a hair below.
constexpr float kGroundSlop = 1e-3f;
// Bounces slower than this (world units per second) stop: the body rests on the ground.
constexpr float kRestSpeed = 0.5f;

void Add(ForceMode mode, Vector3 v, Vector3& spread, Vector3& spread_unit, Vector3& at_once,
         Vector3& at_once_unit) {
  switch (mode) {
    case ForceMode::Force:
      spread += v;
      break;
    case ForceMode::Acceleration:
      spread_unit += v;
      break;
    case ForceMode::Impulse:
      at_once += v;
      break;
    case ForceMode::VelocityChange:
      at_once_unit += v;
      break;
  }
}
}  // namespace

Rigidbody::~Rigidbody() {
  if (world_) world_->Unregister(*this);
}

void Rigidbody::OnEnable() { PhysicsWorld::Get().Register(*this); }

void Rigidbody::OnDisable() {
  if (world_) world_->Unregister(*this);
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  if (isKinematic) return;
  Add(mode, force, force_, acceleration_, impulse_, velocity_change_);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  if (isKinematic) return;
  Add(mode, torque, torque_, angular_acceleration_, angular_impulse_, angular_velocity_change_);
}

float Rigidbody::SphereRadius() const {
  const auto* sphere = GetComponent<SphereCollider>();
  const float r = sphere ? sphere->world_sphere().radius : 0;
  return r > 0 ? r : 0;
}

void Rigidbody::Integrate(float dt, Vector3 gravity, const GroundPlane& ground) {
  if (!isKinematic) {
    const float m = mass > kMinMass ? mass : kMinMass;
    const float radius = SphereRadius();
    const float r = radius > 0 ? radius : kDefaultInertiaRadius;
    const float inertia = 0.4f * m * r * r;

    // Velocities first, then positions from the new velocities (semi-implicit Euler).
    Vector3 accel = force_ / m + acceleration_;
    if (useGravity) accel += gravity;
    velocity += accel * dt + impulse_ / m + velocity_change_;
    velocity *= 1.0f / (1.0f + dt * (drag > 0 ? drag : 0));

    angularVelocity += (torque_ / inertia + angular_acceleration_) * dt +
                       angular_impulse_ / inertia + angular_velocity_change_;
    angularVelocity *= 1.0f / (1.0f + dt * (angularDrag > 0 ? angularDrag : 0));
    const float spin = angularVelocity.magnitude();
    if (spin > maxAngularVelocity && spin > 0)
      angularVelocity *= (maxAngularVelocity > 0 ? maxAngularVelocity : 0) / spin;

    Transform& t = transform();
    const float bottom_before = t.position().y - radius;
    t.SetPosition(t.position() + velocity * dt);
    const float turned = angularVelocity.magnitude() * dt;  // radians this step
    if (turned > 0)
      t.SetRotation((Quaternion::AngleAxis(turned * Mathf::Rad2Deg, angularVelocity) * t.rotation())
                        .normalized());
    if (ground.enabled) Land(ground, bottom_before, radius);
  }
  force_ = acceleration_ = impulse_ = velocity_change_ = Vector3::zero();
  torque_ = angular_acceleration_ = angular_impulse_ = angular_velocity_change_ = Vector3::zero();
}

void Rigidbody::Land(const GroundPlane& ground, float bottom_before, float radius) {
  Transform& t = transform();
  Vector3 p = t.position();
  // Only a body that was above the plane lands: one placed below it keeps falling.
  if (p.y - radius >= ground.height || bottom_before < ground.height - kGroundSlop) return;
  p.y = ground.height + radius;
  t.SetPosition(p);
  if (velocity.y < 0) velocity.y = -velocity.y * ground.bounciness;
  if (velocity.y < kRestSpeed) velocity.y = 0;
  const float keep = 1 - Mathf::Clamp01(ground.friction);
  velocity.x *= keep;
  velocity.z *= keep;
  angularVelocity *= keep;
}

}  // namespace ht

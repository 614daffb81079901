/*
 * Each frame either yaws the vehicle by its tracks' speed difference or moves it along a straight
 * patrol line. Arrival flips the direction and starts a turn timer, which holds the vehicle in
 * place until it runs out.
 */
#include "scene_props/vehicle_driver.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "scene_props/tank_tracks_controller.hpp"

namespace ht {

namespace {
constexpr float kRadToDeg = 57.29578f;

Quaternion Facing(Vector3 dir) { return Quaternion::LookRotation({dir.x, 0, dir.z}); }
}  // namespace

void VehicleDriver::Start() {
  if (mode == Mode::Patrol) {
    transform().SetPosition(from);
    transform().SetRotation(Facing(to - from));
  }
}

void VehicleDriver::Update() {
  const float dt = Time::deltaTime();
  Transform& t = transform();
  if (mode == Mode::Pivot) {
    const TankTracksController* c = tracks.get();
    // Speeds 1 and -1 over a gauge of 3.2 give 0.625 rad/s, about 35.8 degrees per second.
    if (!c || trackGauge <= 0) return;
    // Left track faster than the right turns the hull clockwise seen from above (+yaw).
    const float yawDeg = (c->leftSpeed - c->rightSpeed) / trackGauge * kRadToDeg * dt;
    t.SetRotation(t.rotation() * Quaternion::AngleAxis(yawDeg, Vector3::up()));
    return;
  }
  const Vector3 goal = outbound_ ? to : from;
  if (turn_left_ > 0) {
    // Swing round to face the other end, on the spot.
    const float step = std::min(dt, turn_left_);
    turn_left_ -= step;
    t.SetRotation(t.rotation() * Quaternion::AngleAxis(180.0f * step / turnSeconds, Vector3::up()));
    // Snapping to the exact heading drops the rounding error gathered over the steps.
    if (turn_left_ <= 0) t.SetRotation(Facing(goal - t.position()));
    return;
  }
  const Vector3 towards = goal - t.position();
  const float left = towards.magnitude();
  const float run = speed * dt;
  // Landing exactly on the goal prevents overshoot and, while speed is not negative, keeps the
  // division below from seeing zero distance.
  if (left <= run) {
    t.SetPosition(goal);
    outbound_ = !outbound_;
    turn_left_ = std::max(turnSeconds, 0.0f);
    if (turn_left_ <= 0) t.SetRotation(Facing((outbound_ ? to : from) - goal));
    return;
  }
  t.SetPosition(t.position() + towards * (run / left));
}

}  // namespace ht

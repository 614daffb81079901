/*
 * Turns a drag, a gamepad stick or keys into one deflection no longer than 1, and walks a target
 * with it. ReadInput tries the sources in that order. Update lets a set override win, drops what
 * lies inside the dead zone and leaves the result in direction_, which FixedUpdate turns into a
 * step relative to the camera's heading.
 */
#include "platform/joystick.hpp"

#include "platform/engine.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {

namespace {
Vector2 ClampLength(Vector2 v, float max) {
  const float m = v.magnitude();
  return m > max ? v * (max / m) : v;
}
}  // namespace

void Joystick::SetDirection(Vector2 d) {
  override_ = ClampLength(d, 1);
  has_override_ = true;
}

Vector2 Joystick::ReadInput() {
  const InputState& in = Engine::current().input();
  UISystem& ui = UISystem::Get();

  // A drag starts wherever the pointer goes down, unless it goes down on a control.
  if (in.pointerWentDown() && !ui.SelectableAt(in.pointerPosition())) {
    dragging_ = true;
    drag_origin_ = in.pointerPosition();
  }
  if (dragging_ && !in.pointerHeld()) dragging_ = false;
  if (dragging_) {
    drag_position_ = in.pointerPosition();
    const float radius = dragRadius * ui.referenceScale();
    // With a radius of 100, a drag 50 right and 100 up gives (0.5, 1), shortened to about (0.45,
    // 0.89). A drag hides the stick and keys even while it rests at its origin.
    const Vector2 d = drag_position_ - drag_origin_;
    // Screen y grows downward; forward is up.
    if (radius > 0) return ClampLength({d.x / radius, -d.y / radius}, 1);
  }

  const Vector2 stick = in.stick();
  if (stick.sqrMagnitude() > deadZone * deadZone) return ClampLength(stick, 1);

  Vector2 keys;
  if (in.GetKey(Key::A) || in.GetKey(Key::LeftArrow)) keys.x -= 1;
  if (in.GetKey(Key::D) || in.GetKey(Key::RightArrow)) keys.x += 1;
  if (in.GetKey(Key::S) || in.GetKey(Key::DownArrow)) keys.y -= 1;
  if (in.GetKey(Key::W) || in.GetKey(Key::UpArrow)) keys.y += 1;
  // Two keys at once give (1, 1), shortened to about (0.71, 0.71), so diagonals are no faster.
  return ClampLength(keys, 1);
}

void Joystick::Update() {
  // Input is read even under an override, so that dragging_ keeps following the pointer.
  const Vector2 input = ReadInput();
  direction_ = has_override_ ? override_ : input;
  if (direction_.sqrMagnitude() < deadZone * deadZone) direction_ = {};
  if (Graphic* hint = restHint.get(); hint && hint->enabled() == dragging_)
    hint->set_enabled(!dragging_);
}

void Joystick::OnDisable() {
  dragging_ = false;
  direction_ = {};
}

Vector3 Joystick::WorldDirection(Vector2 deflection) {
  Vector3 forward = Vector3::forward();
  if (Camera* cam = Camera::main()) {
    const StickHeading* heading = cam->GetComponent<StickHeading>();
    const Vector3 f =
        heading && heading->isActiveAndEnabled() ? heading->forward : cam->transform().forward();
    // The camera's tilt is dropped so that it does not shorten the step. A camera looking straight
    // down leaves almost nothing, and the world's forward is used.
    const Vector3 flat{f.x, 0, f.z};
    if (flat.sqrMagnitude() > 1e-6f) forward = flat.normalized();
  }
  const Vector3 right = Vector3::Cross(Vector3::up(), forward);
  return right * deflection.x + forward * deflection.y;
}

void Joystick::FixedUpdate() {
  Transform* t = target.get();
  if (!t || direction_.sqrMagnitude() == 0 || !t->gameObject().activeInHierarchy()) return;
  const Vector3 move = WorldDirection(direction_) * (MoveSpeed * Time::deltaTime());
  const Vector3 from = t->position();
  Vector3 to = from + move;
  NavigationSystem& nav = NavigationSystem::Get();
  // Keep the leader on the walkable surface: it slides along buildings instead of entering.
  if (nav.built()) to = nav.MoveAlongSurface(from, to);
  t->SetPosition(to);
  if (faceDirection) {
    // The facing follows the wanted move, not the one the surface allowed.
    const Vector3 heading{move.x, 0, move.z};
    if (heading.sqrMagnitude() > 1e-8f) t->SetRotation(Quaternion::LookRotation(heading));
  }
}

}  // namespace ht

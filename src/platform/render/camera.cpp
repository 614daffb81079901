/*
 * Projects points between world space and screen pixels and finds the scene's main camera. Both
 * projections go through camera-local space and share the tangent of half the vertical field of
 * view, with width following from the aspect ratio. Screen size is read on each call, so a resize
 * takes effect at once.
 */
#include "platform/render/camera.hpp"

#include <cmath>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/portable_math.hpp"
#include "platform/render/screen.hpp"

namespace ht {

namespace {

// A point in the camera's plane would divide by zero; it projects as if a hair in front.
constexpr float kMinDepth = 1e-6f;

}  // namespace

float Camera::aspect() const {
  return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
}

int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Transform& t = transform();
  const Vector3 local = t.rotation().inverse() * (world - t.position());
  float depth = local.z;
  // Only the divisor is clamped, keeping its sign; the returned z stays the true depth.
  if (std::fabs(depth) < kMinDepth) depth = depth < 0 ? -kMinDepth : kMinDepth;
  const float tan_half = pmath::Tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  // Dividing by the signed depth mirrors points behind the camera, as a projection does.
  const float ndc_x = local.x / (depth * tan_half * aspect());
  const float ndc_y = local.y / (depth * tan_half);
  const float w = static_cast<float>(pixelWidth());
  const float h = static_cast<float>(pixelHeight());
  // Maps -1..1 to pixels: with a 90 degree view, 720 pixels high, local y 5 at depth 10 gives 0.5,
  // then 540.
  return {(ndc_x + 1) * 0.5f * w, (ndc_y + 1) * 0.5f * h, local.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  const float w = static_cast<float>(pixelWidth());
  const float h = static_cast<float>(pixelHeight());
  const float tan_half = pmath::Tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
  const float ndc_x = screen.x / w * 2 - 1;
  const float ndc_y = screen.y / h * 2 - 1;
  // Multiplying by depth undoes the projection's divide, so at z = 0 every pixel gives the
  // camera's own position.
  const Vector3 local{ndc_x * screen.z * tan_half * aspect(), ndc_y * screen.z * tan_half,
                      screen.z};
  const Transform& t = transform();
  return t.position() + t.rotation() * local;
}

Camera* Camera::main() {
  Camera* found = nullptr;
  Engine::current().world().ForEachWithTag("MainCamera", [&](GameObject* o) {
    // The callback cannot end the walk, so later objects are skipped once a camera is found.
    if (found || !o->activeInHierarchy()) return;
    Camera* c = o->GetComponent<Camera>();
    if (c && c->enabled()) found = c;
  });
  return found;
}

}  // namespace ht

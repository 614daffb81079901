#include "platform/ui/screen_edge_indicator.hpp"

#include <cmath>
#include <limits>

#include "platform/engine.hpp"
#include "platform/portable_math.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {

EdgePlacement PlaceOnScreenEdge(Vector3 projected, Vector2 screen, float margin, float topMargin) {
  EdgePlacement out;
  const Vector2 centre = screen * 0.5f;
  Vector2 d{projected.x - centre.x, projected.y - centre.y};  // y up
  const bool inFront = projected.z > 0;
  if (inFront && projected.x >= 0 && projected.x <= screen.x && projected.y >= 0 &&
      projected.y <= screen.y) {
    out.onScreen = true;
    out.position = {projected.x, screen.y - projected.y};
    out.angle = pmath::Atan2(d.y, d.x) * Mathf::Rad2Deg;
    return out;
  }
  if (!inFront) d = Vector2{0, 0} - d;  // (not d * -1: a -0 would turn 180° into -180°)
  if (d.sqrMagnitude() < 1e-6f) d = {0, -1};
  // Slide out from the centre along d until the inset rectangle's edge.
  const float halfW = std::fmax(centre.x - margin, 0.0f);
  const float up = std::fmax(centre.y - topMargin, 0.0f), down = std::fmax(centre.y - margin, 0.0f);
  constexpr float kFar = std::numeric_limits<float>::max();
  const float tx = std::fabs(d.x) > 0 ? halfW / std::fabs(d.x) : kFar;
  const float ty = d.y > 0 ? up / d.y : d.y < 0 ? down / -d.y : kFar;
  const Vector2 edge = centre + d * std::fmin(tx, ty);
  out.position = {edge.x, screen.y - edge.y};
  out.angle = pmath::Atan2(d.y, d.x) * Mathf::Rad2Deg;
  return out;
}

void ScreenEdgeIndicator::Awake() {
  Engine::current().Service<UISystem>().RegisterIndicator(*this);
}

bool ScreenEdgeIndicator::hasTarget() const {
  const Transform* t = target.get();
  return t && t->gameObject().activeInHierarchy() && isActiveAndEnabled();
}

void ScreenEdgeIndicator::UpdateFromProjection(Vector3 projected, Vector2 screen) {
  const float scale = Engine::current().Service<UISystem>().referenceScale();
  placement_ = PlaceOnScreenEdge(projected, screen, edgeMargin * scale, edgeMarginTop * scale);
  placed_ = true;
}

void ScreenEdgeIndicator::Refresh() {
  const Camera* camera = Camera::main();
  if (!hasTarget() || !camera) {
    placed_ = false;
    return;
  }
  UpdateFromProjection(camera->WorldToScreenPoint(target->position() + worldOffset),
                       Engine::current().Service<UISystem>().screenSize());
}

}  // namespace ht

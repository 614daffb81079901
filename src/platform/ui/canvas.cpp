#include "platform/ui/canvas.hpp"

#include <cmath>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {

float CanvasScaleFactor(Vector2 screen, Vector2 reference, float match) {
  if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1;
  const float logWidth = std::log2(screen.x / reference.x);
  const float logHeight = std::log2(screen.y / reference.y);
  return std::exp2(Mathf::Lerp(logWidth, logHeight, match));
}

void Canvas::Awake() { Engine::current().Service<UISystem>().RegisterCanvas(*this); }

float Canvas::scaleFactor() const {
  return CanvasScaleFactor(Engine::current().Service<UISystem>().screenSize(), referenceResolution,
                           matchWidthOrHeight);
}

bool Canvas::isRootCanvas() const {
  for (const Transform* t = transform().parent(); t; t = t->parent())
    if (t->gameObject().GetComponent<Canvas>()) return false;
  return true;
}

}  // namespace ht

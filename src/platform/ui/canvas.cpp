/*
 * Computes where a canvas lays out and how many window pixels one reference pixel covers. Awake
 * registers the canvas with the UISystem, which also supplies the screen size and strip height.
 * Both are read afresh on each call, so nothing here needs updating after a resize.
 */
#include "platform/ui/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/portable_math.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {

float CanvasScaleFactor(Vector2 screen, Vector2 reference, float match) {
  if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1;
  const float logWidth = pmath::Log2(screen.x / reference.x);
  const float logHeight = pmath::Log2(screen.y / reference.y);
  // For 2560x720 against 1280x720 at match 0.5, the logs are 1 and 0, their blend 0.5, and the
  // factor about 1.41.
  return pmath::Exp2(Mathf::Lerp(logWidth, logHeight, match));
}

void Canvas::Awake() { Engine::current().Service<UISystem>().RegisterCanvas(*this); }

LayoutRect Canvas::areaRect() const {
  const UISystem& ui = Engine::current().Service<UISystem>();
  const Vector2 screen = ui.screenSize();
  // Clamped so that a strip taller than the screen leaves an area of zero height, not a negative
  // one.
  const float strip = std::min(ui.bottomStripHeight(), screen.y);
  switch (area) {
    case Area::AboveBottomStrip:
      return {{0, strip}, {screen.x, screen.y - strip}};
    case Area::BottomStrip:
      return {{0, 0}, {screen.x, strip}};
    case Area::Window:
      break;
  }
  return {{0, 0}, screen};
}

float Canvas::scaleFactor() const {
  const Vector2 screen = areaRect().size;
  // Sizes that are not positive fall through to CanvasScaleFactor, which returns 1.
  if (screenMatchMode == ScreenMatchMode::Shrink && screen.x > 0 && screen.y > 0 &&
      referenceResolution.x > 0 && referenceResolution.y > 0)
    return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
  return CanvasScaleFactor(screen, referenceResolution, matchWidthOrHeight);
}

bool Canvas::isRootCanvas() const {
  for (const Transform* t = transform().parent(); t; t = t->parent())
    if (t->gameObject().GetComponent<Canvas>()) return false;
  return true;
}

}  // namespace ht

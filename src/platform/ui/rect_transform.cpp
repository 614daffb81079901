/*
 * Turns a widget's anchors, pivot and offsets into a window rectangle. GetScreenRect starts
 * LayoutRectOf, which climbs the parents until a root canvas or the top of the hierarchy, then
 * applies one Layout step per RectTransform on the way back down, handing the growing scale along
 * by reference. The maths runs with y up and is flipped to y down once, at the end.
 */
#include "platform/ui/rect_transform.hpp"

#include <cmath>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/ui_system.hpp"

namespace ht {
namespace {

Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

}  // namespace

LayoutRect RectTransform::Layout(const LayoutRect& parent, Vector2& scale) const {
  const Vector2 anchorLo = parent.min + Mul(parent.size, anchorMin);
  const Vector2 anchorHi = parent.min + Mul(parent.size, anchorMax);
  const Vector2 span = anchorHi - anchorLo;
  Vector2 size = span + Mul(sizeDelta, scale);
  const Vector2 pivotAt = anchorLo + Mul(span, pivot) + Mul(anchoredPosition, scale);
  Vector2 min = pivotAt - Mul(size, pivot);
  // Local scale about the pivot (pop-in animations); a negative scale mirrors, the rectangle
  // itself stays the right way round.
  const Vector3 ls = transform().localScale();
  const Vector2 s{ls.x, ls.y};
  // Distances from the pivot shrink or grow, the pivot stays put: pivot at 400, min 300, size 200
  // and local scale 0.5 give min 350, size 100.
  min = pivotAt + Mul(min - pivotAt, s);
  size = Mul(size, s);
  scale = Mul(scale, s);
  // Mirroring leaves min on the right edge, so adding the negative width moves it back to the left
  // one.
  if (size.x < 0) {
    min.x += size.x;
    size.x = -size.x;
  }
  if (size.y < 0) {
    min.y += size.y;
    size.y = -size.y;
  }
  return {min, size};
}

LayoutRect LayoutRectOf(const GameObject& o, Vector2& scale) {
  if (const Canvas* c = o.GetComponent<Canvas>(); c && c->isRootCanvas()) {
    const float f = c->scaleFactor();
    scale = {f, f};
    return c->areaRect();
  }
  LayoutRect parent;
  if (const Transform* p = o.transform().parent()) {
    parent = LayoutRectOf(p->gameObject(), scale);
  } else {
    scale = {1, 1};
    parent = {{0, 0}, Engine::current().Service<UISystem>().screenSize()};
  }
  if (const RectTransform* rt = o.GetComponent<RectTransform>()) return rt->Layout(parent, scale);
  return parent;
}

Rect RectTransform::GetScreenRect() const {
  Vector2 scale{1, 1};
  const LayoutRect r = LayoutRectOf(gameObject(), scale);
  return r.ToScreen(Engine::current().Service<UISystem>().screenSize().y);
}

}  // namespace ht

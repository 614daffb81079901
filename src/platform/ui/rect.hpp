#pragma once
// Screen rectangles of the UI: window pixels, origin at the top-left corner, y growing downward
// (the same space as the immediate-mode GUI and the pointer the front end reports).

#include "platform/math.hpp"

namespace ht {

struct Rect {
  float x = 0, y = 0;           ///< left and top edge, pixels
  float width = 0, height = 0;  ///< pixels

  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}

  constexpr float xMin() const { return x; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMin() const { return y; }
  constexpr float yMax() const { return y + height; }
  constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  constexpr Vector2 size() const { return {width, height}; }
  /// Left and top edges inclusive, right and bottom exclusive, so two rectangles that share an
  /// edge never both contain a point on it.
  constexpr bool Contains(Vector2 p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
  /// Whether the two share any area; touching edges do not count.
  constexpr bool Overlaps(const Rect& o) const {
    return xMin() < o.xMax() && o.xMin() < xMax() && yMin() < o.yMax() && o.yMin() < yMax();
  }
};

}  // namespace ht

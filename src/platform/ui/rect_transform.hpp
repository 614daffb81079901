#pragma once
// Layout of a UI widget relative to its parent's rectangle, in reference pixels.
//
// The fields follow the usual UI-layout convention: anchors and pivot are fractions of the
// parent with (0, 0) at its lower-left corner, and anchoredPosition's y points up. Results
// (GetScreenRect) are in window pixels with y from the top, as everything the renderer, the GUI
// pass and hit-testing use (platform/ui/rect.hpp).

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ui/rect.hpp"

namespace ht {

class Canvas;

/// A rectangle in window pixels with y up (origin at the window's lower-left corner); the
/// layout maths runs in this space.
struct LayoutRect {
  Vector2 min;   ///< lower-left corner
  Vector2 size;  ///< width and height
  /// The same rectangle in the y-down screen space of Rect.
  Rect ToScreen(float screenHeight) const {
    return {min.x, screenHeight - (min.y + size.y), size.x, size.y};
  }
};

class RectTransform : public Component {
 public:
  Vector2 anchorMin{0.5f, 0.5f};   ///< fraction of the parent, (0, 0) lower-left
  Vector2 anchorMax{0.5f, 0.5f};   ///< fraction of the parent
  Vector2 pivot{0.5f, 0.5f};       ///< fraction of this rectangle that sits at the anchor point
  Vector2 anchoredPosition{0, 0};  ///< pivot offset from the anchors, reference pixels, y up
  Vector2 sizeDelta{100, 100};     ///< size beyond the anchors' span, reference pixels

  /// Sets both anchors to the same point (a fixed-size widget).
  void SetAnchor(Vector2 anchor) { anchorMin = anchorMax = anchor; }
  /// Anchors at the parent's corners with no margin: the widget fills its parent.
  void Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
  }

  /// This widget's rectangle on the window (pixels, y from the top), through every RectTransform
  /// above it up to the root canvas. The object's local scale (x, y) scales it about its pivot,
  /// and with it everything below it; rotation is not applied. A widget on no canvas lays out
  /// against the whole window at scale 1.
  Rect GetScreenRect() const;

  /// One layout step: this transform's rectangle inside `parent`. `scale` is window pixels per
  /// reference pixel for this transform's fields: the canvas's factor times the local scales of
  /// the objects above. On return it has this object's local scale folded in, for the children.
  LayoutRect Layout(const LayoutRect& parent, Vector2& scale) const;
};

/// The rectangle `o` occupies: the window for a root canvas, its own for a RectTransform, its
/// parent's for any other object (which passes the rectangle on unchanged). `scale` returns the
/// scale for o's children (see RectTransform::Layout); 1 above the root canvas.
LayoutRect LayoutRectOf(const GameObject& o, Vector2& scale);

}  // namespace ht

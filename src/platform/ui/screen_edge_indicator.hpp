#pragma once
// A marker that points toward a target off the screen from the screen's edge, with a short
// label (a rival team's crowd size). While the target is on screen the marker is hidden.

#include <string>

#include "platform/component.hpp"
#include "platform/game_object.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

/// Where an edge marker goes, in window pixels with y from the top.
struct EdgePlacement {
  bool onScreen = false;
  Vector2 position;  ///< the target itself when on screen, else the point on the inset edge
  /// Direction from the screen centre toward the target, degrees counter-clockwise from the
  /// screen's right with y up (0 right, 90 up, 180 left, -90 down).
  float angle = 0;
};

/// Pure placement. `projected` is the target as the camera projects it: x pixels from the left,
/// y pixels from the bottom, z the depth in front of the camera (negative behind it). `margin`
/// (pixels) insets the edge the marker slides along, `topMargin` its top side. A target behind
/// the camera projects mirrored, so its direction is turned round; one dead behind points down.
EdgePlacement PlaceOnScreenEdge(Vector3 projected, Vector2 screen, float margin, float topMargin);

class ScreenEdgeIndicator : public Component {
 public:
  Ref<Transform> target;
  /// Added to the target's position before projecting (world units), e.g. above a head.
  Vector3 worldOffset{0, 0, 0};
  /// Shown beside the marker while the target is off screen.
  std::string label;
  Color color = Color::white();
  /// Inset of the edge the marker slides along, reference pixels (scaled like a canvas).
  float edgeMargin = 40;
  /// The same for the top edge, where a HUD bar may stand.
  float edgeMarginTop = 40;

  void Awake() override;

  /// A target is set and alive, and this component is active.
  bool hasTarget() const;
  /// Marker to draw: the target exists and is off screen.
  bool visible() const { return hasTarget() && placed_ && !placement_.onScreen; }
  /// The last placement found the target off screen (or behind the camera).
  bool offScreen() const { return placed_ && !placement_.onScreen; }
  /// The last placement (window pixels, y from the top).
  const EdgePlacement& placement() const { return placement_; }

  /// Places the marker from the target's projected point (see PlaceOnScreenEdge) at this
  /// screen size. The UI system calls it every frame with the main camera's projection.
  void UpdateFromProjection(Vector3 projected, Vector2 screen);
  /// Places the marker from the camera's projection of the target, if there is a target.
  void Refresh();

 private:
  EdgePlacement placement_;
  bool placed_ = false;
};

}  // namespace ht

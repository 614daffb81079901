#pragma once
// A marker that points toward a target off the screen from the screen's edge, with a short
// label (a rival team's crowd size). While the target is on screen the marker is hidden; a
// target hidden behind a tall obstacle box can count as off screen too.
//
// Every frame the UI system places the markers, then slides each along its edge until it keeps
// clear of the widgets marked with ScreenEdgeKeepOut, of a joystick's drag ring and of the
// markers placed before it (in the order they woke).

#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/game_object.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"
#include "platform/ui/rect.hpp"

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
/// A `hidden` target goes to the edge even where it projects inside the screen.
EdgePlacement PlaceOnScreenEdge(Vector3 projected, Vector2 screen, float margin, float topMargin,
                                bool hidden = false);

/// A marker's footprint: a disc, window pixels, y from the top.
struct EdgeDisc {
  Vector2 centre;
  float radius = 0;
};

/// The inset edge a marker slides along: the window inset by `margin` pixels, `topMargin` at
/// the top, walked clockwise from the top-left corner.
struct EdgeLoop {
  Vector2 screen;
  float margin = 0, topMargin = 0;
};

/// Reused storage of ClearOnScreenEdge, so placing markers every frame allocates nothing.
struct EdgeClearScratch {
  struct Span {
    float from, to;  // along the loop, pixels
  };
  std::vector<Span> blocked;
};

/// The point of `loop` nearest to `at` (along the loop) where a disc of `radius` pixels overlaps
/// none of `keepOut` and none of `others`. `at` itself when it is free, or when no point is.
Vector2 ClearOnScreenEdge(Vector2 at, const EdgeLoop& loop, float radius,
                          const std::vector<Rect>& keepOut, const std::vector<EdgeDisc>& others,
                          EdgeClearScratch& scratch);

/// True when the segment from `from` to `to` passes through an active obstacle NavMeshSource
/// (a building) at least `minHeight` world units tall. A box that holds `from` (a camera
/// inside a tower the renderer cuts away) hides nothing.
bool ObstacleBetween(Vector3 from, Vector3 to, float minHeight);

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
  /// Half the marker's drawn size (disc and arrow), reference pixels: what keeps clear of the
  /// HUD and of other markers.
  float footprintRadius = 36;
  /// A target whose line of sight from the camera an obstacle box at least this tall (world
  /// units) cuts counts as off screen. 0: obstacles are ignored.
  float occluderMinHeight = 0;

  void Awake() override;

  /// A target is set and alive, and this component is active.
  bool hasTarget() const;
  /// Marker to draw: the target exists and is off screen.
  bool visible() const { return hasTarget() && placed_ && !placement_.onScreen; }
  /// The last placement found the target off screen (or behind the camera, or hidden).
  bool offScreen() const { return placed_ && !placement_.onScreen; }
  /// The last placement found the target behind an obstacle, though inside the screen.
  bool hidden() const { return placed_ && hidden_; }
  /// The last placement (window pixels, y from the top).
  const EdgePlacement& placement() const { return placement_; }

  /// Places the marker from the target's projected point (see PlaceOnScreenEdge) at this
  /// screen size. The UI system calls it every frame with the main camera's projection.
  void UpdateFromProjection(Vector3 projected, Vector2 screen, bool hidden = false);
  /// Places the marker from the camera's projection of the target, if there is a target.
  void Refresh();
  /// Moves a placed off-screen marker along its edge (window pixels); the UI system calls it
  /// to keep markers clear of the HUD and of each other.
  void MoveAlongEdge(Vector2 position) { placement_.position = position; }
  /// The edge this marker slides along at this screen size (window pixels).
  EdgeLoop loop(Vector2 screen) const;

 private:
  EdgePlacement placement_;
  bool placed_ = false;
  bool hidden_ = false;
};

/// Marks a widget (a HUD control, a score list) that edge markers keep clear of while it is
/// active in the hierarchy. Its rectangle is its RectTransform's.
class ScreenEdgeKeepOut : public Component {
 public:
  void Awake() override;
};

}  // namespace ht

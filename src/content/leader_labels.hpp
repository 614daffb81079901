#pragma once
// The billboards over the leaders (name, crowd size, plate and pointer) kept one size on the
// screen however far the camera has pulled back, standing just above their leader's head on the
// screen, and moved up past one another where two would overlap: the player's stays put, then
// the nearest leaders' keep their place. On the camera's object, after its follow, so it places
// the labels for the view this frame is drawn from.

#include <vector>

#include "platform/component.hpp"
#include "platform/math.hpp"

namespace ht {
class Camera;
class MetaDataTeam;
}  // namespace ht

namespace ht::arena_content {

class LeaderLabels : public Component {
 public:
  /// Height of a label's plate as a share of the screen's shorter side.
  float plateShare = 0.075f;
  /// Pixels kept free between two labels, and between a label and its leader's head.
  float gap = 4;

  void LateUpdate() override;

  /// Where a label sits on the screen this frame, window pixels from the bottom left.
  struct Placed {
    MetaDataTeam* board = nullptr;
    float depth = 0;                       ///< world units along the camera's forward
    float scale = 1;                       ///< the board's scale
    float perUnit = 1;                     ///< pixels per world unit at the head's depth
    Vector2 head;                          ///< the head's point
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;  ///< the label's box
    bool player = false;
  };
  /// This frame's labels, in the order they were placed.
  const std::vector<Placed>& placed() const { return placed_; }

 private:
  void Collect(const Camera& cam);
  void Separate();

  std::vector<Placed> placed_;  // keeps its capacity: no allocation once the teams are known
};

}  // namespace ht::arena_content

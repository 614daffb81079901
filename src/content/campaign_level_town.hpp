#pragma once
// The campaign level's district: an old harbour quarter of uneven blocks, warehouses and
// brick houses, cut east to west by a canal that the north-south streets cross on bridges, with
// a market square where the player's crowd gathers. Not the arena's town: its own street plan,
// its own buildings, its own points.

#include <vector>

#include "platform/math.hpp"

namespace ht {
class Transform;
}

namespace ht::campaign_content {

/// Half extents of the district's ground, world units.
inline constexpr float kDistrictHalfX = 110;
inline constexpr float kDistrictHalfZ = 90;

struct DistrictPoints {
  std::vector<Vector3> walk;   ///< crossings: rivals wander and start here, civilians walk here
  std::vector<Vector3> spawn;  ///< civilians appear here
  Vector3 playerStart;         ///< the middle of the market square
};

/// Where the points lie, without building anything (tests, benchmarks).
DistrictPoints DistrictLayout();

/// Builds the district's ground, buildings, canal and square under `parent`, as navigation
/// sources with their looks, and returns its points. The mesh is baked later, once they wake.
DistrictPoints BuildDistrict(Transform* parent);

/// A flat square of `side` world units with nothing on it: walk points on a ring of
/// `ringRadius` (`walkPoints` of them, evenly spaced), spawn points on a smaller ring and the
/// player in the middle. For tests that need open ground.
DistrictPoints BuildFlatGround(Transform* parent, float side, int walkPoints, float ringRadius);

}  // namespace ht::campaign_content

#pragma once
// A computed path on the navigation mesh: how far it gets, its corners, and the polygon
// corridor behind them (which NavMeshAgent::SetPath needs to follow it).

#include <cstdint>
#include <vector>

#include "platform/math.hpp"

namespace ht {

/// Opaque polygon id of the navigation mesh (Detour's dtPolyRef, 32 bits).
using NavPolyRef = uint32_t;
/// Longest polygon corridor a path or an agent keeps; a longer way is followed as partial.
inline constexpr int kNavMaxPathPolys = 256;

enum class NavMeshPathStatus : uint8_t {
  PathComplete,  ///< the path ends at the requested point
  PathPartial,   ///< the path ends at the reachable point nearest to it
  PathInvalid,   ///< no path: start or end is off the mesh, or nothing was computed
};

class NavMeshPath {
 public:
  NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
  /// Straight-line corners from the start to the end, both included (world units, on the surface).
  std::vector<Vector3> corners;

  /// The polygons the corners were pulled through, the start's first.
  const std::vector<NavPolyRef>& corridor() const { return polys_; }

  void ClearCorners() {
    status = NavMeshPathStatus::PathInvalid;
    corners.clear();
    polys_.clear();
  }

 private:
  friend class PathPlanner;
  friend class NavMeshAgent;
  std::vector<NavPolyRef> polys_;  // corridor, start polygon first
  Vector3 end_;                    // end point on the surface
  uint64_t mesh_version_ = 0;      // the mesh the corridor belongs to
};

/// Where a query met the surface.
struct NavMeshHit {
  Vector3 position;    ///< point on the surface (world units)
  float distance = 0;  ///< from the query point to `position` (world units)
  NavPolyRef poly = 0;
};

}  // namespace ht

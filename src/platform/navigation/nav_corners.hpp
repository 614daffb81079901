#pragma once
// The corners an agent steers by, and what decides whether they may be kept. Finding corners
// is a string-pull over the agent's corridor; most steps the answer would be the same, so the
// crowd keeps them while a cheap test says a new search would still find the first one. What
// those tests measured since the corners were found is NavCornerReuse, forgotten in one Reset
// whenever corners are found anew.

#include <cstdint>

#include "platform/math.hpp"
#include "platform/navigation/nav_mesh_path.hpp"

class dtNavMeshQuery;

namespace ht {

class NavCorridor;
struct NavGraph;

/// What was measured about the current corners since they were found.
struct NavCornerReuse {
  int age = 0;  ///< steps since the corners were found (or last held)
  // When the corners were found: which way the way turned at the first one (sign of a cross
  // product), and the way in, back from that corner to the agent (x, z, world units).
  float turn = 0;
  float from_x = 0, from_z = 0;
  // A strip round a level line (a point, a unit direction, a half-width in world units) in
  // which a straight way from the agent to its first corner (or, with one corner at the end,
  // to the path's end) stays inside the corridor, measured over the corridor as it was
  // (straight_last, straight_count): while both points stay inside it the corners hold. A
  // half-width below 0: not measured.
  float straight_x = 0, straight_z = 0, straight_dx = 0, straight_dz = 0;
  float straight_half = -1;
  NavPolyRef straight_last = 0;
  // A level direction from the first corner into what lies outside the corridor there (see
  // outside_state).
  float outside_x = 0, outside_z = 0;
  // A strip as above for the straight way from the first of two corners to the path's end
  // (the line starts at that corner); leg_polys is how many polygons, from the corner's last
  // one to the end, it was measured over.
  float leg_dx = 0, leg_dz = 0;
  float leg_half = -1;
  NavPolyRef leg_last = 0;
  // Polygon counts fit 16 bits (a corridor holds at most kNavMaxPathPolys): a crowd keeps one
  // of these per agent.
  int16_t straight_count = 0;
  int16_t leg_count = 0;
  int16_t leg_polys = 0;
  int8_t outside_state = -1;  ///< 1: outside_x/z known, 0: there is none, -1: not yet asked
  bool pushed = false;        ///< pushed by other agents since then
  bool end_moved = false;     ///< the last corner moved with the path's end, maybe off the way

  /// Forgets every measurement: the corners were found anew.
  void Reset() { *this = NavCornerReuse{}; }
  /// The corners were checked and still hold: count the steps and pushes from now.
  void Held() {
    age = 0;
    pushed = false;
  }
};

struct NavCorners {
  static constexpr int kMax = 4;
  float pts[kMax * 3] = {};  ///< x, y, z of each corner (world units)
  int8_t n = 0;              ///< up to kMax
  bool dirty = true;         ///< to be found again before they are used
  bool reach_end = false;    ///< the last corner is the path's end
  bool to_link = false;      ///< the last corner is an off-mesh link's start
  NavPolyRef link = 0;       ///< the link's polygon, when to_link
  NavCornerReuse reuse;

  Vector3 at(int i) const { return {pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]}; }
  void Set(int i, Vector3 p) {
    pts[i * 3] = p.x;
    pts[i * 3 + 1] = p.y;
    pts[i * 3 + 2] = p.z;
  }

  /// Finds the corners of `corridor` from its position, and forgets what was measured.
  /// `graph`, when given, is the planner's graph of the query's mesh (see FindCorners).
  void Find(const NavCorridor& corridor, const dtNavMeshQuery* query,
            const NavGraph* graph = nullptr);
  /// A new search from where the agent stands would find the first corner it has: the straight
  /// way to it stays in the corridor and the way still turns there the same way. With one
  /// corner at the end: the straight way to where the end is now stays in the corridor.
  bool Hold(const NavCorridor& corridor, bool onLink, const dtNavMeshQuery* query,
            const NavGraph* graph = nullptr);
  /// With two corners, the second at the path's end: the straight way from the first corner to
  /// where the end is now stays in the corridor, so a search would still end that way.
  bool LastLegHolds(const NavCorridor& corridor, const dtNavMeshQuery* query,
                    const NavGraph* graph = nullptr);
};

}  // namespace ht

#include "platform/navigation/nav_corners.hpp"

#include <DetourNavMeshQuery.h>

#include <cmath>

#include "platform/navigation/nav_corridor.hpp"
#include "platform/navigation/nav_tuning.hpp"

namespace ht {

using namespace nav_tuning;

namespace {

/// A straight way to the end counts as clear only this far (world units) inside its strip, so
/// rounding never lets it graze a portal's end.
constexpr float kStraightSlack = 1e-3f;
/// A way that turns less than this at its first corner (sine of the angle) may lose that
/// corner from a little aside: the corners are found again.
constexpr float kMinTurn = 1e-2f;

}  // namespace

void NavCorners::Find(const NavCorridor& c, const dtNavMeshQuery* query, const NavGraph* graph) {
  unsigned char flags[kMax];
  dtPolyRef refs[kMax];
  n = static_cast<int8_t>(c.FindCorners(pts, flags, refs, kMax, query, graph));
  reach_end = n == 0 || (flags[n - 1] & DT_STRAIGHTPATH_END) != 0;
  // The corridor's corners stop at the start of an off-mesh link.
  to_link = n > 0 && (flags[n - 1] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;
  link = to_link ? refs[n - 1] : 0;
  dirty = false;
  reuse.Reset();
  if (n >= 2) {
    const float* c0 = pts;
    const float* c1 = pts + 3;
    const float* p = c.pos();
    reuse.turn = (c0[0] - p[0]) * (c1[2] - c0[2]) - (c0[2] - p[2]) * (c1[0] - c0[0]);
    reuse.from_x = p[0] - c0[0];
    reuse.from_z = p[2] - c0[2];
  }
}

bool NavCorners::Hold(const NavCorridor& c, bool onLink, const dtNavMeshQuery* query,
                      const NavGraph* graph) {
  if (n < 1 || dirty || onLink) return false;
  const bool single = n == 1;
  if (single && (!reach_end || to_link)) return false;
  const Vector3 from = V(c.pos()), to = single ? V(c.target()) : at(0);
  // The first polygon with the corner's vertex, asked of the corridor at most once a call.
  int cornerPoly = -2;
  const auto firstWithCorner = [&] {
    if (cornerPoly == -2) cornerPoly = c.FirstWithVertex(F(to), query, graph);
    return cornerPoly;
  };
  const float len = HorizontalDistance(from, to);
  if (len <= kCornerReached) return false;  // a corner this near may be dropped
  if (!single) {
    if (reuse.end_moved) return false;
    // Still bending round the first corner's vertex the way it did, not short of it.
    const Vector3 next = at(1);
    const float in_x = (to.x - from.x) / len, in_z = (to.z - from.z) / len;
    const float out = HorizontalDistance(to, next);
    if (out <= kCornerReached) return false;
    const float turn = (in_x * (next.z - to.z) - in_z * (next.x - to.x)) / out;  // sine of the turn
    if (std::fabs(turn) < kMinTurn || reuse.turn == 0 || (turn > 0) != (reuse.turn > 0))
      return false;
    // What lies inside the bend (outside the corridor at the corner) lay between the way in,
    // from where the corners were found, and the way out: it still does while the way in has
    // not swung toward the way out.
    const float outSide = reuse.from_x * (next.z - to.z) - reuse.from_z * (next.x - to.x);
    const float atSide = reuse.from_x * (from.z - to.z) - reuse.from_z * (from.x - to.x);
    if (atSide != 0 && (atSide > 0) == (outSide > 0)) {
      // It has: then what lies outside the corridor at the corner must still be inside the bend.
      if (reuse.outside_state < 0) {
        const int j = firstWithCorner();
        float w[2] = {0, 0};
        reuse.outside_state = static_cast<int8_t>(
            j >= 0 && c.OutsideAt(F(to), j, c.LastWithVertex(F(to), j, query, graph), query, w));
        reuse.outside_x = w[0];
        reuse.outside_z = w[1];
      }
      if (reuse.outside_state == 0) return false;
      const float ux = from.x - to.x, uz = from.z - to.z;  // back to the agent
      const float ox = next.x - to.x, oz = next.z - to.z;  // on to the next corner
      const float bend = ux * oz - uz * ox;
      const float toOut = ux * reuse.outside_z - uz * reuse.outside_x;
      const float fromOut = reuse.outside_x * oz - reuse.outside_z * ox;
      if (bend == 0 || toOut == 0 || fromOut == 0 || (toOut > 0) != (bend > 0) ||
          (fromOut > 0) != (bend > 0))
        return false;
    }
  }
  const auto inside = [this](Vector3 p) {
    const float off =
        reuse.straight_dx * (p.z - reuse.straight_z) - reuse.straight_dz * (p.x - reuse.straight_x);
    return std::fabs(off) + kStraightSlack < reuse.straight_half;
  };
  // The strip was measured over this corridor or one it has since shrunk from.
  if (reuse.straight_half > 0 && c.last_poly() == reuse.straight_last &&
      c.path_count() <= reuse.straight_count && inside(from) && inside(to))
    return true;
  // Measure a new strip round the line the agent would walk now: up to the end, or up to the
  // first polygon the first corner (a polygon's vertex) belongs to.
  const int last = single ? c.path_count() - 1 : firstWithCorner();
  reuse.straight_x = from.x;
  reuse.straight_z = from.z;
  reuse.straight_dx = (to.x - from.x) / len;
  reuse.straight_dz = (to.z - from.z) / len;
  const float dir[3] = {reuse.straight_dx, 0, reuse.straight_dz};
  reuse.straight_half = c.StraightClearance(F(from), dir, 0, last, query, graph);
  reuse.straight_last = c.last_poly();
  reuse.straight_count = static_cast<int16_t>(c.path_count());
  return reuse.straight_half > kStraightSlack;
}

bool NavCorners::LastLegHolds(const NavCorridor& c, const dtNavMeshQuery* query,
                              const NavGraph* graph) {
  if (reuse.end_moved || n != 2) return false;
  const Vector3 from = at(0), to = V(c.target());
  const float len = HorizontalDistance(from, to);
  if (len <= kCornerReached) return false;
  // The strip was measured over this corridor, or one it has since shrunk from at its start
  // but not past the first corner's polygons.
  if (reuse.leg_half > 0 && c.last_poly() == reuse.leg_last && c.path_count() <= reuse.leg_count &&
      c.path_count() >= reuse.leg_polys) {
    const float off = reuse.leg_dx * (to.z - from.z) - reuse.leg_dz * (to.x - from.x);
    if (std::fabs(off) + kStraightSlack < reuse.leg_half) return true;
  }
  // From the last polygon round the corner (its vertex) on to the end.
  const int j = c.FirstWithVertex(F(from), query, graph);
  if (j < 0) return false;
  const int k = c.LastWithVertex(F(from), j, query, graph);
  reuse.leg_dx = (to.x - from.x) / len;
  reuse.leg_dz = (to.z - from.z) / len;
  const float dir[3] = {reuse.leg_dx, 0, reuse.leg_dz};
  reuse.leg_half = c.StraightClearance(F(from), dir, k, c.path_count() - 1, query, graph);
  reuse.leg_last = c.last_poly();
  reuse.leg_count = static_cast<int16_t>(c.path_count());
  reuse.leg_polys = static_cast<int16_t>(c.path_count() - k);
  return reuse.leg_half > kStraightSlack;
}

}  // namespace ht

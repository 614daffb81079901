#pragma once
// The path planner's polygon graph, read from the Detour mesh once per build: flat polygon
// indices, the crossings between polygons with their portals, and the backward edges the
// shared search walks. Plain arrays, so the search reads memory straight through instead of
// decoding Detour's tiles and links on every step.

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <vector>

#include "platform/math.hpp"
#include "platform/navigation/nav_corridor.hpp"
#include "platform/navigation/nav_mesh_path.hpp"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace ht {

struct NavGraph {
  /// Reads the graph of `mesh`, costed by `filter`. False when the mesh has no polygon.
  bool Build(const dtNavMesh& mesh, const dtQueryFilter& filter);
  void Clear();
  /// Whether this graph was read from the query's mesh, so it may stand in for the query.
  bool Mirrors(const dtNavMeshQuery& query) const;
  /// The flat index of `ref`; -1 when it is not a polygon of the mesh (or there is no mesh:
  /// then there are no polygons). Inline, over masks kept from the mesh: it is asked for
  /// several times per corridor and creature.
  int PolyIndex(NavPolyRef ref) const {
    if (!ref) return -1;
    const size_t it = (ref >> ref_poly_bits) & ref_tile_mask;
    if (it >= tile_base.size()) return -1;
    const size_t i = static_cast<size_t>(tile_base[it]) + (ref & ref_poly_mask);
    return i < poly_refs.size() && poly_refs[i] == ref ? static_cast<int>(i) : -1;
  }
  void BuildLoneLinks(const dtQueryFilter& filter);
  /// dtNavMeshQuery::findStraightPath without options, step for step, over the pull tables
  /// below: the same corners, flags, polygons and status (Detour's bits), without decoding
  /// tiles and links for every portal.
  unsigned int StraightPath(const float* startPos, const float* endPos, const NavPolyRef* path,
                            int pathSize, float* straightPath, unsigned char* straightPathFlags,
                            NavPolyRef* straightPathRefs, int* straightPathCount,
                            int maxStraightPath) const;

  // A crossing is one step from polygon cross_from into cross_into, over their shared edge
  // (cross_portal as Detour's portal, seen from cross_from) or onto / off an off-mesh link
  // (both ends of the portal at the link's end). The searches cost a crossing from cross_mid,
  // a point of its portal (one crossing per point of nav_tuning::kPortalPoints). Crossings are
  // grouped by the polygon they enter (in_begin), and listed by the polygon they leave
  // (out_begin / out_cross). One-way links appear only in the direction they may be crossed.
  // poly_cost is the filter's cost per world unit.
  struct Portal {
    Vector3 left, right;
  };
  // Edges of the backward search: crossing k leads back to steps[step_begin[k] ..
  // step_begin[k + 1]).
  struct TreeStep {
    int32_t to;
    float cost;
  };
  const dtNavMesh* mesh = nullptr;
  unsigned int ref_poly_bits = 0, ref_tile_mask = 0, ref_poly_mask = 0;
  std::vector<NavPolyRef> poly_refs;
  std::vector<float> poly_cost;
  std::vector<float> poly_level_y;  // height of a level polygon, NaN for others
  NavLevelHeights level;            // over poly_level_y, for the agents' moves
  std::vector<int> tile_base;       // tile -> flat index of its first polygon
  std::vector<int> in_begin;
  std::vector<int> out_begin;
  std::vector<int32_t> out_cross;
  std::vector<int32_t> cross_from;
  std::vector<int32_t> cross_into;
  std::vector<NavPolyRef> cross_into_ref;  // poly_refs[cross_into[k]], read once per corridor step
  std::vector<Vector3> cross_mid;
  std::vector<Portal> cross_portal;
  std::vector<int> step_begin;
  std::vector<TreeStep> steps;

  // For lone searches, Detour's A* over the same links: each polygon's links in the mesh's
  // order, without those the filter shuts out, each with the point where Detour puts the node
  // of a neighbour first reached from this polygon (its portal's midpoint).
  struct LoneLink {
    Vector3 mid;
    int32_t to;
  };
  std::vector<int> link_begin;
  std::vector<LoneLink> links;
  bool lone_ready = false;  // false: some link the lone search does not mirror (a tile border)

  // For string-pulling as Detour reads the tiles: each polygon's type and outline, and its links
  // in the mesh's order, each with the portal Detour's getPortalPoints gives toward its polygon
  // (ok false: it fails). Detour uses the first link to a polygon, as the lookup does.
  struct alignas(32) PullLink {  // one to a half cache line
    NavPolyRef ref;
    uint8_t to_type;
    bool ok;
    float left[3], right[3];
  };
  std::vector<uint8_t> poly_type;
  std::vector<int> outline_begin;  // polygon -> its vertices in outline (x, y, z each)
  std::vector<float> outline;
  std::vector<int> pull_begin;  // polygon -> its links in pull_links
  std::vector<PullLink> pull_links;

 private:
  void BuildPullTables();
  // dtNavMeshQuery::closestPointOnPolyBoundary for flat polygon `poly`.
  void ClosestOnBoundary(int poly, const float* pos, float* closest) const;
  // The link Detour's getPortalPoints reads from flat polygon `from` toward `to`; null when it
  // fails.
  const PullLink* PullPortal(int from, NavPolyRef to) const;

 public:
  /// Whether `ref` is a ground polygon of the mesh with a vertex at `v` (exactly).
  bool HasVertex(NavPolyRef ref, const float* v) const {
    const int i = PolyIndex(ref);
    if (i < 0 || poly_type[static_cast<size_t>(i)] != DT_POLYTYPE_GROUND) return false;
    const float* p = &outline[static_cast<size_t>(outline_begin[static_cast<size_t>(i)]) * 3];
    const float* const stop =
        &outline[static_cast<size_t>(outline_begin[static_cast<size_t>(i) + 1]) * 3];
    for (; p != stop; p += 3)
      if (p[0] == v[0] && p[1] == v[1] && p[2] == v[2]) return true;
    return false;
  }
  /// Asks for `ref`'s outline from memory, for a HasVertex soon after.
  void PrefetchOutline(NavPolyRef ref) const {
    const int i = PolyIndex(ref);
    if (i >= 0)
      __builtin_prefetch(&outline[static_cast<size_t>(outline_begin[static_cast<size_t>(i)]) * 3]);
  }
};

/// dtQueryFilter::passFilter, which the library defines in its own sources and does not export.
inline bool NavPassesFilter(const dtQueryFilter& filter, const dtPoly& poly) {
  return (poly.flags & filter.getIncludeFlags()) != 0 &&
         (poly.flags & filter.getExcludeFlags()) == 0;
}

/// A corridor's corners: the graph's string-pulling when `graph` was read from the query's
/// mesh (the same answer to the bit, over tables), Detour's otherwise.
unsigned int NavStraightPath(const NavGraph* graph, const dtNavMeshQuery& query,
                             const float* startPos, const float* endPos, const NavPolyRef* path,
                             int pathSize, float* straightPath, unsigned char* straightPathFlags,
                             NavPolyRef* straightPathRefs, int* straightPathCount,
                             int maxStraightPath);

}  // namespace ht

#pragma once
// Part of the path planner. Finds the polygon a point stands in without a search of the mesh,
// for the common cases: the point lies well inside the outline of exactly one walkable
// polygon, within a step's height of it, or on the border of one polygon with no other near (a
// body slid along a wall). There, Detour's findNearestPoly has one answer whatever order it
// visits polygons in (that polygon, nearer than any other can be), so this answer is the same
// to the bit. Anything else — a point near two polygons, over two stacked ones, off the mesh,
// too high — gets no answer, and the caller asks Detour.

#include <cstdint>
#include <vector>

#include "platform/math.hpp"
#include "platform/navigation/nav_mesh_path.hpp"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace ht {

class NavPolyLocator {
 public:
  /// Indexes every polygon of `mesh` that passes `filter` on a uniform grid. `climb` is the
  /// mesh's walkable climb (world units): Detour treats a point this close above or below a
  /// polygon as standing on it.
  void Build(const dtNavMesh& mesh, const dtQueryFilter& filter, float climb);
  void Clear();

  /// The polygon `p` stands in and the point of its surface under `p`, when the answer is
  /// certain (see above) and that polygon is within `halfHeight` of `p` vertically. `query`
  /// answers the height on polygons that are not level.
  bool Locate(Vector3 p, float halfHeight, const dtNavMeshQuery& query, NavPolyRef* ref,
              Vector3* onSurface) const;

 private:
  static constexpr float kCell = 4;            // world units
  static constexpr float kEdgeMargin = 1e-3f;  // closer than this to an edge: not certain

  void Refine();

  struct Poly {
    NavPolyRef ref;
    float level_y;   // NaN when not level
    int first_edge;  // into edges_
    int edges;
  };
  // An edge's inward unit normal and offset: inside where nx * x + nz * z > d.
  struct Edge {
    float nx, nz, d;
  };
  std::vector<Poly> polys_;
  std::vector<Edge> edges_;
  std::vector<int> cell_begin_;  // cell -> range of cell_polys_
  std::vector<int> cell_polys_;
  std::vector<uint8_t> cell_solo_;  // 1: the cell's one polygon holds all of it
  float min_x_ = 0, min_z_ = 0;
  int cols_ = 0, rows_ = 0;
  float climb_ = 0;
};

}  // namespace ht

#include "platform/navigation/nav_poly_locator.hpp"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ht {

void NavPolyLocator::Clear() {
  polys_.clear();
  edges_.clear();
  cell_begin_.clear();
  cell_polys_.clear();
  cell_solo_.clear();
  cols_ = rows_ = 0;
}

void NavPolyLocator::Build(const dtNavMesh& mesh, const dtQueryFilter& filter, float climb) {
  Clear();
  climb_ = climb;
  struct Box {
    float x0, z0, x1, z1;
  };
  std::vector<Box> boxes;
  float minX = std::numeric_limits<float>::infinity(), minZ = minX;
  float maxX = -minX, maxZ = -minX;
  for (int t = 0; t < mesh.getMaxTiles(); ++t) {
    const dtMeshTile* tile = mesh.getTile(t);
    if (!tile || !tile->header) continue;
    const dtPolyRef base = mesh.getPolyRefBase(tile);
    for (int i = 0; i < tile->header->polyCount; ++i) {
      const dtPoly& p = tile->polys[i];
      const dtPolyRef ref = base | static_cast<dtPolyRef>(i);
      // The filter's own test (its flags), which the library does not export.
      if (p.getType() != DT_POLYTYPE_GROUND || p.vertCount < 3 ||
          (p.flags & filter.getIncludeFlags()) == 0 || (p.flags & filter.getExcludeFlags()) != 0)
        continue;
      const float* v[DT_VERTS_PER_POLYGON];
      float area2 = 0;  // twice the signed area in x-z
      for (int k = 0; k < p.vertCount; ++k) v[k] = &tile->verts[p.verts[k] * 3];
      for (int k = 0; k < p.vertCount; ++k) {
        const float* a = v[k];
        const float* b = v[(k + 1) % p.vertCount];
        area2 += a[0] * b[2] - b[0] * a[2];
      }
      if (std::fabs(area2) < 1e-6f) continue;  // degenerate: never the only polygon under a point
      const float sign = area2 > 0 ? 1.0f : -1.0f;
      Poly poly{ref, std::numeric_limits<float>::quiet_NaN(), static_cast<int>(edges_.size()),
                p.vertCount};
      Box box{v[0][0], v[0][2], v[0][0], v[0][2]};
      for (int k = 0; k < p.vertCount; ++k) {
        const float* a = v[k];
        const float* b = v[(k + 1) % p.vertCount];
        const float ex = b[0] - a[0], ez = b[2] - a[2];
        const float len = std::sqrt(ex * ex + ez * ez);
        // Counter-clockwise (positive area) in x-z: the inside is to the left of each edge.
        float nx = -ez * sign, nz = ex * sign;
        if (len > 0) {
          nx /= len;
          nz /= len;
        }
        edges_.push_back({nx, nz, nx * a[0] + nz * a[2]});
        box.x0 = std::min(box.x0, a[0]);
        box.z0 = std::min(box.z0, a[2]);
        box.x1 = std::max(box.x1, a[0]);
        box.z1 = std::max(box.z1, a[2]);
      }
      // Level when every vertex, detail ones too, is at one height.
      const float y = v[0][1];
      bool level = true;
      for (int k = 1; k < p.vertCount && level; ++k) level = v[k][1] == y;
      if (level && tile->detailMeshes) {
        const dtPolyDetail& d = tile->detailMeshes[i];
        for (unsigned k = 0; k < d.vertCount && level; ++k)
          level = tile->detailVerts[(d.vertBase + k) * 3 + 1] == y;
      }
      if (level) poly.level_y = y;
      polys_.push_back(poly);
      boxes.push_back(box);
      minX = std::min(minX, box.x0);
      minZ = std::min(minZ, box.z0);
      maxX = std::max(maxX, box.x1);
      maxZ = std::max(maxZ, box.z1);
    }
  }
  if (polys_.empty()) return;
  min_x_ = minX;
  min_z_ = minZ;
  cols_ = static_cast<int>((maxX - minX) / kCell) + 1;
  rows_ = static_cast<int>((maxZ - minZ) / kCell) + 1;
  // A polygon is listed in every cell its box, grown by the margin, touches: then every
  // polygon within the margin of a point is listed in the point's cell.
  const auto cellsOf = [this](const Box& b, auto&& visit) {
    const float m = 2 * kEdgeMargin;
    const int c0 = std::clamp(static_cast<int>((b.x0 - m - min_x_) / kCell), 0, cols_ - 1);
    const int c1 = std::clamp(static_cast<int>((b.x1 + m - min_x_) / kCell), 0, cols_ - 1);
    const int r0 = std::clamp(static_cast<int>((b.z0 - m - min_z_) / kCell), 0, rows_ - 1);
    const int r1 = std::clamp(static_cast<int>((b.z1 + m - min_z_) / kCell), 0, rows_ - 1);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        visit(static_cast<size_t>(r) * static_cast<size_t>(cols_) + static_cast<size_t>(c));
  };
  cell_begin_.assign(static_cast<size_t>(cols_) * static_cast<size_t>(rows_) + 1, 0);
  for (const Box& b : boxes) cellsOf(b, [this](size_t cell) { ++cell_begin_[cell + 1]; });
  for (size_t c = 1; c < cell_begin_.size(); ++c) cell_begin_[c] += cell_begin_[c - 1];
  cell_polys_.resize(static_cast<size_t>(cell_begin_.back()));
  std::vector<int> fill(cell_begin_.begin(), cell_begin_.end() - 1);
  for (size_t i = 0; i < boxes.size(); ++i)
    cellsOf(boxes[i], [&](size_t cell) {
      cell_polys_[static_cast<size_t>(fill[cell]++)] = static_cast<int>(i);
    });
  Refine();
}

void NavPolyLocator::Refine() {
  // A polygon whose edge line leaves the whole cell (grown by the margin, so a point on its
  // border rounded into it counts) farther out than the margin is never near a point of the
  // cell: it leaves the cell's list. A cell whose one polygon holds it whole is solo.
  std::vector<int> begin(cell_begin_.size(), 0);
  std::vector<int> kept;
  kept.reserve(cell_polys_.size());
  cell_solo_.assign(cell_begin_.size() - 1, 0);
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) {
      const size_t cell =
          static_cast<size_t>(r) * static_cast<size_t>(cols_) + static_cast<size_t>(c);
      const float x0 = min_x_ + static_cast<float>(c) * kCell - kEdgeMargin;
      const float z0 = min_z_ + static_cast<float>(r) * kCell - kEdgeMargin;
      const float x1 = x0 + kCell + 2 * kEdgeMargin, z1 = z0 + kCell + 2 * kEdgeMargin;
      const float cx[4] = {x0, x1, x0, x1}, cz[4] = {z0, z0, z1, z1};
      bool holds = false;
      for (int j = cell_begin_[cell]; j < cell_begin_[cell + 1]; ++j) {
        const int index = cell_polys_[static_cast<size_t>(j)];
        const Poly& poly = polys_[static_cast<size_t>(index)];
        bool apart = false, whole = true;
        for (int e = 0; e < poly.edges; ++e) {
          const Edge& edge = edges_[static_cast<size_t>(poly.first_edge + e)];
          float lo = std::numeric_limits<float>::infinity(), hi = -lo;
          for (int k = 0; k < 4; ++k) {
            const float v = edge.nx * cx[k] + edge.nz * cz[k] - edge.d;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
          if (hi <= -2 * kEdgeMargin) apart = true;
          if (lo <= 2 * kEdgeMargin) whole = false;
        }
        if (apart) continue;
        kept.push_back(index);
        holds = whole;
      }
      begin[cell + 1] = static_cast<int>(kept.size());
      cell_solo_[cell] = holds && begin[cell + 1] - begin[cell] == 1;
    }
  cell_begin_ = std::move(begin);
  cell_polys_ = std::move(kept);
}

bool NavPolyLocator::Locate(Vector3 p, float halfHeight, const dtNavMeshQuery& query,
                            NavPolyRef* ref, Vector3* onSurface) const {
  if (cols_ == 0 || !std::isfinite(p.x) || !std::isfinite(p.z)) return false;
  const float fx = (p.x - min_x_) / kCell, fz = (p.z - min_z_) / kCell;
  if (fx < 0 || fz < 0 || fx >= static_cast<float>(cols_) || fz >= static_cast<float>(rows_))
    return false;
  const size_t cell =
      static_cast<size_t>(fz) * static_cast<size_t>(cols_) + static_cast<size_t>(fx);
  // Every polygon of the cell is either well outside the point (farther than the margin),
  // well around it, or near it (within the margin of its outline).
  const Poly* inside = nullptr;
  const Poly* near = nullptr;
  const int first = cell_begin_[cell], last = cell_begin_[cell + 1];
  if (cell_solo_[cell])
    inside = &polys_[static_cast<size_t>(cell_polys_[static_cast<size_t>(first)])];
  for (int j = inside ? last : first; j < last; ++j) {
    const Poly& poly = polys_[static_cast<size_t>(cell_polys_[static_cast<size_t>(j)])];
    // The least inside margin over the edges says both, without a branch per edge.
    float least = std::numeric_limits<float>::infinity();
    const Edge* const edges = edges_.data() + poly.first_edge;
    for (int e = 0; e < poly.edges; ++e) {
      const float s = edges[e].nx * p.x + edges[e].nz * p.z - edges[e].d;
      least = s < least ? s : least;
    }
    if (least <= -kEdgeMargin) continue;  // outside
    const bool around = least > kEdgeMargin;
    if (inside || near) return false;  // two polygons at the point: Detour's order decides
    (around ? inside : near) = &poly;
  }
  if (inside) {
    // Standing on it, at distance 0 to Detour, when within the climb of its surface; every
    // other polygon is at least the margin away.
    float y = inside->level_y;
    if (std::isnan(y) && dtStatusFailed(query.getPolyHeight(inside->ref, &p.x, &y))) return false;
    const float dy = std::fabs(p.y - y);
    if (!(dy < climb_ - kEdgeMargin) || !(dy < halfHeight)) return false;
    *ref = inside->ref;
    *onSurface = Vector3(p.x, y, p.z);
    return true;
  }
  if (!near) return false;
  // On the polygon's border (a point slid along a wall): Detour's own closest point, certain
  // when it is nearer than any other polygon can be.
  Vector3 closest;
  bool over = false;
  if (dtStatusFailed(query.closestPointOnPoly(near->ref, &p.x, &closest.x, &over))) return false;
  const float dy = std::fabs(p.y - closest.y);
  if (!(dy < halfHeight)) return false;
  if (over ? !(dy < climb_ - kEdgeMargin)
           : !((p - closest).sqrMagnitude() < kEdgeMargin * kEdgeMargin * 0.25f))
    return false;
  *ref = near->ref;
  *onSurface = closest;
  return true;
}

}  // namespace ht

/*
 * Turns a Detour mesh into flat arrays and pulls path corners from them. Build numbers the
 * polygons first, because PolyIndex, which the later passes use, needs the masks, tile_base and
 * poly_refs. From the links it makes crossings, from those the backward steps, and then
 * BuildLoneLinks and BuildPullTables walk the same polygons for the lone search and for
 * string-pulling. NavStraightPath answers from the pull tables when the graph mirrors the query's
 * mesh, and from Detour otherwise. The mesh is held by plain pointer, so it must outlive the
 * graph's use of it.
 */
#include "platform/navigation/nav_graph.hpp"

#include <bit>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <limits>

#include "platform/navigation/nav_tuning.hpp"

namespace ht {

using namespace nav_tuning;

namespace {

/// The height of polygon `i` of `tile` when all its vertices, detail ones too, are at one
/// height; NaN otherwise (and for off-mesh links).
float LevelHeight(const dtMeshTile& tile, int i) {
  const dtPoly& p = tile.polys[i];
  if (p.getType() != DT_POLYTYPE_GROUND || p.vertCount == 0)
    return std::numeric_limits<float>::quiet_NaN();
  // Heights are compared exactly, without tolerance: vertices at 1.0 and 1.0001 make the polygon
  // not level.
  const float y = tile.verts[p.verts[0] * 3 + 1];
  for (int k = 1; k < p.vertCount; ++k)
    if (tile.verts[p.verts[k] * 3 + 1] != y) return std::numeric_limits<float>::quiet_NaN();
  if (tile.detailMeshes) {
    // A detail mesh stores only the vertices added to the polygon's own, which is why both loops
    // are needed: a polygon with a level outline can still have a raised point inside.
    const dtPolyDetail& d = tile.detailMeshes[i];
    for (unsigned k = 0; k < d.vertCount; ++k)
      if (tile.detailVerts[(d.vertBase + k) * 3 + 1] != y)
        return std::numeric_limits<float>::quiet_NaN();
  }
  return y;
}

/// dtNavMeshQuery::getPortalPoints (private there), operation for operation.
bool PortalPoints(dtPolyRef from, const dtPoly& fp, const dtMeshTile& ft, dtPolyRef to,
                  const dtPoly& tp, const dtMeshTile& tt, float* left, float* right) {
  // Only the first link to `to` counts. A second link between the same two polygons gets the first
  // one's portal.
  const dtLink* link = nullptr;
  for (unsigned int i = fp.firstLink; i != DT_NULL_LINK; i = ft.links[i].next)
    if (ft.links[i].ref == to) {
      link = &ft.links[i];
      break;
    }
  if (!link) return false;
  const float* v = nullptr;
  if (fp.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
    // Leaving an off-mesh connection, link->edge names the connection's end vertex, and the portal
    // shrinks to that single point.
    v = &ft.verts[fp.verts[link->edge] * 3];
  } else if (tp.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
    // Going onto a connection, the link from the ground polygon does not say which end it touches.
    // The connection's link back to `from` does, so that one is searched for, and without it there
    // is no portal.
    for (unsigned int i = tp.firstLink; i != DT_NULL_LINK && !v; i = tt.links[i].next)
      if (tt.links[i].ref == from) v = &tt.verts[tp.verts[tt.links[i].edge] * 3];
    if (!v) return false;
  } else {
    const float* v0 = &ft.verts[fp.verts[link->edge] * 3];
    const float* v1 = &ft.verts[fp.verts[(link->edge + 1) % static_cast<int>(fp.vertCount)] * 3];
    dtVcopy(left, v0);
    dtVcopy(right, v1);
    // bmin and bmax are fractions of the edge in steps of 1/255. With bmin 51 and bmax 204 the
    // portal runs from 0.2 to 0.8 of the way from v0 to v1.
    if (link->side != 0xff && (link->bmin != 0 || link->bmax != 255)) {  // part of a tile's edge
      const float s = 1.0f / 255.0f;
      dtVlerp(left, v0, v1, link->bmin * s);
      dtVlerp(right, v0, v1, link->bmax * s);
    }
    return true;
  }
  dtVcopy(left, v);
  dtVcopy(right, v);
  return true;
}

/// Polygons of a corridor whose links the string-pulling asks for ahead of reading them.
constexpr int kPullAhead = 6;

/// dtNavMeshQuery::appendVertex.
dtStatus AppendVertex(const float* pos, unsigned char flags, dtPolyRef ref, float* path,
                      unsigned char* pathFlags, dtPolyRef* pathRefs, int* count, int most) {
  // A merged point does not raise the count and reports progress even with the end flag, so a path
  // whose start and end coincide comes out as one point flagged as the end.
  if (*count > 0 && dtVequal(&path[(*count - 1) * 3], pos)) {
    // The same point: it takes the new flags and polygon.
    if (pathFlags) pathFlags[*count - 1] = flags;
    if (pathRefs) pathRefs[*count - 1] = ref;
    return DT_IN_PROGRESS;
  }
  dtVcopy(&path[*count * 3], pos);
  if (pathFlags) pathFlags[*count] = flags;
  if (pathRefs) pathRefs[*count] = ref;
  ++*count;
  // The full buffer is tested before the end flag: an end point that exactly fills the last place
  // is still reported as too small a buffer.
  if (*count >= most) return DT_SUCCESS | DT_BUFFER_TOO_SMALL;
  if (flags == DT_STRAIGHTPATH_END) return DT_SUCCESS;
  return DT_IN_PROGRESS;
}

}  // namespace

// A cleared graph has no mesh and mirrors nothing, which sends callers to Detour.
bool NavGraph::Mirrors(const dtNavMeshQuery& query) const {
  return mesh && mesh == query.getAttachedNavMesh();
}

unsigned int NavStraightPath(const NavGraph* graph, const dtNavMeshQuery& query,
                             const float* startPos, const float* endPos, const NavPolyRef* path,
                             int pathSize, float* straightPath, unsigned char* straightPathFlags,
                             NavPolyRef* straightPathRefs, int* straightPathCount,
                             int maxStraightPath) {
  if (graph && graph->Mirrors(query))
    return graph->StraightPath(startPos, endPos, path, pathSize, straightPath, straightPathFlags,
                               straightPathRefs, straightPathCount, maxStraightPath);
  return query.findStraightPath(startPos, endPos, path, pathSize, straightPath, straightPathFlags,
                                straightPathRefs, straightPathCount, maxStraightPath);
}

// Emptying poly_refs is enough to make PolyIndex answer -1 for any reference, so the other arrays
// may keep their old contents. `level` holds raw pointers into them and is reset for that reason.
void NavGraph::Clear() {
  mesh = nullptr;
  poly_refs.clear();
  level = {};
  lone_ready = false;
}

bool NavGraph::Build(const dtNavMesh& m, const dtQueryFilter& filter) {
  poly_refs.clear();
  poly_cost.clear();
  poly_level_y.clear();
  level = {};
  tile_base.clear();
  in_begin.clear();
  out_begin.clear();
  out_cross.clear();
  cross_from.clear();
  cross_into.clear();
  cross_into_ref.clear();
  cross_mid.clear();
  cross_portal.clear();
  step_begin.clear();
  steps.clear();
  mesh = &m;
  // The mesh's split of a reference into tile and polygon, read once from its masks.
  unsigned int salt = 0, tileMask = 0, polyMask = 0;
  // Decoding a reference with all bits set gives the largest value of each field, which is its
  // mask. With 10 polygon bits polyMask is 1023 and its popcount, 10, is the shift down to the
  // tile field. The salt is not kept: PolyIndex compares the whole reference at the end, so a
  // stale salt fails there.
  m.decodePolyId(~NavPolyRef{0}, salt, tileMask, polyMask);
  ref_tile_mask = tileMask;
  ref_poly_mask = polyMask;
  ref_poly_bits = static_cast<unsigned int>(std::popcount(polyMask));
  // Flat polygon indices: tile_base[tile] + polygon index within the tile.
  for (int t = 0; t < m.getMaxTiles(); ++t) {
    // Empty tiles get an entry too, so that tile_base can be indexed by tile number. Such an entry
    // equals the base of the next tile, and PolyIndex's comparison of the full reference keeps the
    // two apart.
    tile_base.push_back(static_cast<int>(poly_refs.size()));
    const dtMeshTile* tile = m.getTile(t);
    if (!tile || !tile->header) continue;
    const dtPolyRef base = m.getPolyRefBase(tile);
    for (int i = 0; i < tile->header->polyCount; ++i) {
      poly_refs.push_back(base | static_cast<dtPolyRef>(i));
      // The area costs are copied here, so a later change to the filter's costs reaches the graph
      // only through another Build.
      poly_cost.push_back(filter.getAreaCost(tile->polys[i].getArea()));
      poly_level_y.push_back(LevelHeight(*tile, i));
    }
  }
  // The pointers are taken once the arrays have reached their full size, because growing them
  // could move their storage.
  level.mesh = mesh;
  level.tile_base = tile_base.data();
  level.tiles = tile_base.size();
  level.refs = poly_refs.data();
  level.y = poly_level_y.data();
  level.polys = poly_refs.size();
  // Every link from -> to as a crossing, with its portal.
  struct Entry {
    int to, from;
    Vector3 left, right;
    float at;
  };
  std::vector<Entry> entries;
  // This needs a second pass over the polygons: a link may lead to a tile with a higher number,
  // whose polygons PolyIndex could not find while the first pass was still running.
  for (size_t from = 0; from < poly_refs.size(); ++from) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    m.getTileAndPolyByRefUnsafe(poly_refs[from], &tile, &poly);
    for (unsigned int l = poly->firstLink; l != DT_NULL_LINK; l = tile->links[l].next) {
      const dtLink& link = tile->links[l];
      const int to = link.ref ? PolyIndex(link.ref) : -1;
      if (to < 0) continue;
      Vector3 a, b;
      if (poly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
        a = b = V(&tile->verts[poly->verts[link.edge] * 3]);  // the end the link steps off at
      } else if (link.edge == 0xff) {
        // Onto a link: at the link's end that this polygon holds.
        const dtMeshTile* ct = nullptr;
        // The connection's own link back to this polygon tells which end is meant, as in
        // PortalPoints. With no such link the crossing is left out.
        const dtPoly* con = nullptr;
        m.getTileAndPolyByRefUnsafe(link.ref, &ct, &con);
        unsigned int back = con->firstLink;
        while (back != DT_NULL_LINK && ct->links[back].ref != poly_refs[from])
          back = ct->links[back].next;
        if (back == DT_NULL_LINK) continue;
        a = b = V(&ct->verts[con->verts[ct->links[back].edge] * 3]);
      } else {
        a = V(&tile->verts[poly->verts[link.edge] * 3]);
        b = V(&tile->verts[poly->verts[(link.edge + 1) % poly->vertCount] * 3]);
        if (link.side != 0xff && (link.bmin != 0 || link.bmax != 255)) {
          // Tile border: the portal is only part of the edge.
          const Vector3 a0 = a;
          // a0 keeps the edge's first vertex, since `a` is overwritten before the second
          // interpolation needs it.
          a = Vector3::Lerp(a0, b, link.bmin / 255.0f);
          b = Vector3::Lerp(a0, b, link.bmax / 255.0f);
        }
      }
      // A portal of one point gets one crossing, as several would all lie at the same place. A
      // real edge gets one for each of kPortalPoints, all with the same portal but different
      // cross_mid.
      if (a == b) {
        entries.push_back({to, static_cast<int>(from), a, b, 0.5f});
      } else {
        for (const float at : kPortalPoints)
          entries.push_back({to, static_cast<int>(from), a, b, at});
      }
    }
  }
  // Grouped by `to`, keeping the order of the links within each group.
  const size_t np = poly_refs.size(), nc = entries.size();
  // A counting sort: counts go one place to the right, and the running sum turns them into group
  // starts. Three crossings into polygons 0, 2 and 2 of three give 0 1 0 2, then 0 1 1 3, so
  // polygon 1 has the empty range 1..1 and polygon 2 has 1..3.
  in_begin.assign(np + 1, 0);
  out_begin.assign(np + 1, 0);
  for (const Entry& e : entries) {
    ++in_begin[static_cast<size_t>(e.to) + 1];
    ++out_begin[static_cast<size_t>(e.from) + 1];
  }
  for (size_t i = 1; i <= np; ++i) {
    in_begin[i] += in_begin[i - 1];
    out_begin[i] += out_begin[i - 1];
  }
  cross_from.resize(nc);
  cross_into.resize(nc);
  cross_into_ref.resize(nc);
  cross_mid.resize(nc);
  cross_portal.resize(nc);
  out_cross.resize(nc);
  // Working copies of the group starts, moved on as the groups fill. in_begin and out_begin
  // themselves must stay as they are for the readers.
  std::vector<int> fill(in_begin.begin(), in_begin.end() - 1);
  std::vector<int> fillOut(out_begin.begin(), out_begin.end() - 1);
  for (const Entry& e : entries) {
    const auto k = static_cast<size_t>(fill[static_cast<size_t>(e.to)]++);
    cross_from[k] = e.from;
    cross_into[k] = e.to;
    cross_into_ref[k] = poly_refs[static_cast<size_t>(e.to)];
    cross_portal[k] = {e.left, e.right};
    cross_mid[k] = Vector3::Lerp(e.left, e.right, e.at);
    // The crossing data is stored once, in order of the polygon entered. The list by polygon left
    // holds only the numbers k into it.
    out_cross[static_cast<size_t>(fillOut[static_cast<size_t>(e.from)]++)] =
        static_cast<int32_t>(k);
  }
  // The tree's edges, fixed with the mesh: from crossing k back to every crossing m into the
  // polygon k leaves (not straight back out of the polygon k enters), costed over the stretch
  // from m's point to k's inside that polygon.
  step_begin.assign(nc + 1, 0);
  steps.clear();
  for (size_t k = 0; k < nc; ++k) {
    const auto from = static_cast<size_t>(cross_from[k]);
    for (int j = in_begin[from]; j < in_begin[from + 1]; ++j) {
      const auto um = static_cast<size_t>(j);
      // This drops the step for all portal points of the shared edge, and for any other link
      // between the same two polygons.
      if (cross_from[um] == cross_into[k]) continue;
      // The stretch lies inside polygon `from`, so its cost applies: 4 units at cost 2 make 8. The
      // walk into the polygon that k enters is not part of it.
      steps.push_back({j, Vector3::Distance(cross_mid[um], cross_mid[k]) * poly_cost[from]});
    }
    step_begin[k + 1] = static_cast<int>(steps.size());
  }
  // Both read poly_refs and `mesh`, so they run after the numbering above.
  BuildLoneLinks(filter);
  BuildPullTables();
  return !poly_refs.empty();
}

void NavGraph::BuildPullTables() {
  poly_type.clear();
  // The begin arrays start with 0 and gain one entry per polygon, so polygon p's range is always
  // [p] to [p + 1], the last one included.
  outline_begin.assign(1, 0);
  outline.clear();
  pull_begin.assign(1, 0);
  pull_links.clear();
  for (const dtPolyRef ref : poly_refs) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    mesh->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
    poly_type.push_back(poly->getType());
    for (int k = 0; k < poly->vertCount; ++k) {
      const float* v = &tile->verts[poly->verts[k] * 3];
      outline.insert(outline.end(), v, v + 3);
    }
    // Counted in vertices, not floats: readers multiply by 3 to reach the coordinates.
    outline_begin.push_back(static_cast<int>(outline.size() / 3));
    for (unsigned int l = poly->firstLink; l != DT_NULL_LINK; l = tile->links[l].next) {
      const dtPolyRef to = tile->links[l].ref;
      if (!to) continue;  // no corridor holds a polygon 0
      const dtMeshTile* tt = nullptr;
      const dtPoly* tp = nullptr;
      mesh->getTileAndPolyByRefUnsafe(to, &tt, &tp);
      // A link whose portal fails is kept with ok false instead of being dropped. Dropping it
      // would let PullPortal go on to a later link to the same polygon, where Detour gives up at
      // the first.
      PullLink p{to, tp->getType(), false, {}, {}};
      p.ok = PortalPoints(ref, *poly, *tile, to, *tp, *tt, p.left, p.right);
      pull_links.push_back(p);
    }
    pull_begin.push_back(static_cast<int>(pull_links.size()));
  }
}

// `poly` must be a valid flat index, as it is not checked here. A point inside the outline, seen
// from above, is returned unchanged with its own height. Otherwise the result lies on the nearest
// edge.
void NavGraph::ClosestOnBoundary(int poly, const float* pos, float* closest) const {
  const auto p = static_cast<size_t>(poly);
  const float* verts = &outline[static_cast<size_t>(outline_begin[p]) * 3];
  const int nv = outline_begin[p + 1] - outline_begin[p];
  float edged[DT_VERTS_PER_POLYGON], edget[DT_VERTS_PER_POLYGON];
  if (dtDistancePtPolyEdgesSqr(pos, verts, nv, edged, edget)) {
    dtVcopy(closest, pos);
    return;
  }
  float dmin = edged[0];
  int imin = 0;
  for (int i = 1; i < nv; ++i)
    if (edged[i] < dmin) {
      dmin = edged[i];
      imin = i;
    }
  // edget is the position along the edge: 0.25 is a quarter of the way from vertex imin to the
  // next, and the modulo closes the outline from the last vertex to the first.
  dtVlerp(closest, &verts[imin * 3], &verts[((imin + 1) % nv) * 3], edget[imin]);
}

// The pointer leads into pull_links and holds only until the next Build.
const NavGraph::PullLink* NavGraph::PullPortal(int from, NavPolyRef to) const {
  if (from < 0 || !to) return nullptr;
  const auto u = static_cast<size_t>(from);
  const PullLink* const stop = pull_links.data() + pull_begin[u + 1];
  for (const PullLink* l = pull_links.data() + pull_begin[u]; l != stop; ++l)
    if (l->ref == to) return l->ok ? l : nullptr;
  return nullptr;
}

// The funnel method: from the last corner (apex) two sides narrow portal by portal, and when one
// crosses the other, the crossed side's point becomes the next corner and the walk resumes behind
// it. straightPath needs room for maxStraightPath points; the flag and polygon arrays may be null.
unsigned int NavGraph::StraightPath(const float* startPos, const float* endPos,
                                    const NavPolyRef* path, int pathSize, float* straightPath,
                                    unsigned char* straightPathFlags, NavPolyRef* straightPathRefs,
                                    int* straightPathCount, int maxStraightPath) const {
  *straightPathCount = 0;
  if (!startPos || !dtVisfinite(startPos) || !endPos || !dtVisfinite(endPos) || !path ||
      pathSize <= 0 || !path[0] || maxStraightPath <= 0)
    return DT_FAILURE | DT_INVALID_PARAM;
  const int first = PolyIndex(path[0]), last = PolyIndex(path[pathSize - 1]);
  if (first < 0 || last < 0) return DT_FAILURE | DT_INVALID_PARAM;
  float start[3], end[3];
  ClosestOnBoundary(first, startPos, start);
  ClosestOnBoundary(last, endPos, end);
  const auto append = [&](const float* pos, unsigned char flags, dtPolyRef ref) {
    return AppendVertex(pos, flags, ref, straightPath, straightPathFlags, straightPathRefs,
                        straightPathCount, maxStraightPath);
  };
  // With room for a single point this already returns, holding just the start.
  dtStatus stat = append(start, DT_STRAIGHTPATH_START, path[0]);
  if (stat != DT_IN_PROGRESS) return stat;
  if (pathSize > 1) {
    float apex[3], portalLeft[3], portalRight[3];
    dtVcopy(apex, start);
    dtVcopy(portalLeft, apex);
    dtVcopy(portalRight, apex);
    int apexIndex = 0, leftIndex = 0, rightIndex = 0;
    unsigned char leftType = 0, rightType = 0;
    dtPolyRef leftRef = path[0], rightRef = path[0];
    // The funnel walks on through straight streets: the links of the polygons ahead are asked
    // for from memory before they are read.
    int ahead = 1;
    // Each turn walks back to the corner and reads the portals after it again: the polygons'
    // indices and portals found once are kept for that (the first kKept of them).
    constexpr int kKept = 256;
    int index[kKept];
    const PullLink* portal[kKept];
    index[0] = first;
    int known = 0;  // portal[0 .. known) are found
    for (int i = 0; i < pathSize; ++i) {
      for (; ahead < pathSize && ahead <= i + kPullAhead; ++ahead) {
        const int p = PolyIndex(path[ahead]);
        // Indices past kKept are looked up again when needed. The others are filled before they
        // are read, since `ahead` stays in front of i.
        if (ahead < kKept) index[ahead] = p;
        if (p >= 0) __builtin_prefetch(pull_links.data() + pull_begin[static_cast<size_t>(p)]);
      }
      // On the last polygon both sides stay at the end point, which closes the funnel on it.
      const float* left = end;
      const float* right = end;
      unsigned char toType = DT_POLYTYPE_GROUND;
      if (i + 1 < pathSize) {
        const PullLink* link = nullptr;
        // i rises by one from any turn, so it never skips past `known`, and the portals below that
        // mark have all been found.
        if (i < known) {
          link = portal[i];
        } else {
          link = PullPortal(i < kKept ? index[i] : PolyIndex(path[i]), path[i + 1]);
          if (i < kKept) {
            portal[i] = link;
            known = i + 1;
          }
        }
        if (!link) {
          const int at = PolyIndex(path[i]);
          // path[i + 1] is no neighbour: the path ends at the end's nearest point of path[i].
          if (at < 0) return DT_FAILURE | DT_INVALID_PARAM;
          ClosestOnBoundary(at, endPos, end);
          // The status is not needed, as the function returns at once. The count shows whether the
          // buffer filled up.
          append(end, 0, path[i]);
          return DT_SUCCESS | DT_PARTIAL_RESULT |
                 (*straightPathCount >= maxStraightPath ? DT_BUFFER_TOO_SMALL : 0);
        }
        left = link->left;
        right = link->right;
        toType = link->to_type;
        if (i == 0) {  // starting right on the first portal: skip it
          float t;
          if (dtDistancePtSegSqr2D(apex, left, right, t) < dtSqr(0.001f)) continue;
        }
      }
      // One side of the funnel becomes a corner, the apex the funnel starts again from.
      const auto turn = [&](const float* side, int sideIndex, dtPolyRef ref, unsigned char type) {
        // Example: the left side was set at i = 3 and the right crosses it at i = 7. The left
        // point becomes the corner, i goes back to 3, and the loop's increment continues at portal
        // 4 with both sides collapsed onto the new apex.
        dtVcopy(apex, side);
        apexIndex = sideIndex;
        // A side has polygon 0 only when it was set on the last turn, from the end point itself.
        const unsigned char flags = !ref ? DT_STRAIGHTPATH_END
                                    : type == DT_POLYTYPE_OFFMESH_CONNECTION
                                        ? DT_STRAIGHTPATH_OFFMESH_CONNECTION
                                        : 0;
        stat = append(apex, flags, ref);
        dtVcopy(portalLeft, apex);
        dtVcopy(portalRight, apex);
        leftIndex = rightIndex = apexIndex;
        i = apexIndex;
      };
      // The area test passes when the new right point does not widen the funnel. It then either
      // tightens the right side, or has crossed the left one, whose point becomes a corner. A side
      // equal to the apex is a fresh funnel and takes any point.
      if (dtTriArea2D(apex, portalRight, right) <= 0.0f) {
        if (dtVequal(apex, portalRight) || dtTriArea2D(apex, portalLeft, right) > 0.0f) {
          dtVcopy(portalRight, right);
          rightRef = i + 1 < pathSize ? path[i + 1] : 0;
          rightType = toType;
          rightIndex = i;
        } else {
          turn(portalLeft, leftIndex, leftRef, leftType);
          if (stat != DT_IN_PROGRESS) return stat;
          continue;
        }
      }
      // The mirror image for the left side, reached only if the right side made no corner at this
      // portal.
      if (dtTriArea2D(apex, portalLeft, left) >= 0.0f) {
        if (dtVequal(apex, portalLeft) || dtTriArea2D(apex, portalRight, left) < 0.0f) {
          dtVcopy(portalLeft, left);
          leftRef = i + 1 < pathSize ? path[i + 1] : 0;
          leftType = toType;
          leftIndex = i;
        } else {
          turn(portalRight, rightIndex, rightRef, rightType);
          if (stat != DT_IN_PROGRESS) return stat;
          continue;
        }
      }
    }
  }
  // If the last corner is already the end point, AppendVertex merges the two and just sets the end
  // flag.
  append(end, DT_STRAIGHTPATH_END, 0);
  return DT_SUCCESS | (*straightPathCount >= maxStraightPath ? DT_BUFFER_TOO_SMALL : 0);
}

// link_begin and links are complete only when lone_ready ends up true. After a stop they cover
// just part of the polygons and must not be searched.
void NavGraph::BuildLoneLinks(const dtQueryFilter& filter) {
  link_begin.assign(1, 0);
  links.clear();
  lone_ready = true;
  int tiles = 0;
  for (int t = 0; t < mesh->getMaxTiles(); ++t) {
    const dtMeshTile* tile = mesh->getTile(t);
    tiles += tile && tile->header ? 1 : 0;
  }
  if (tiles > 1) lone_ready = false;  // links across tiles keep a node per side
  for (size_t from = 0; from < poly_refs.size() && lone_ready; ++from) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    mesh->getTileAndPolyByRefUnsafe(poly_refs[from], &tile, &poly);
    for (unsigned int l = poly->firstLink; l != DT_NULL_LINK; l = tile->links[l].next) {
      const dtLink& link = tile->links[l];
      if (!link.ref) continue;
      const dtMeshTile* nt = nullptr;
      const dtPoly* np = nullptr;
      mesh->getTileAndPolyByRefUnsafe(link.ref, &nt, &np);
      // The filter's flags are applied here once, so changing them later calls for another Build.
      if (!NavPassesFilter(filter, *np)) continue;
      float left[3], right[3];
      const int to = PolyIndex(link.ref);
      if (link.side != 0xff || to < 0 ||
          !PortalPoints(poly_refs[from], *poly, *tile, link.ref, *np, *nt, left, right)) {
        lone_ready = false;
        break;
      }
      // Edge points (2, 0, 4) and (4, 0, 4) give the node position (3, 0, 4).
      links.push_back({Vector3((left[0] + right[0]) * 0.5f, (left[1] + right[1]) * 0.5f,
                               (left[2] + right[2]) * 0.5f),
                       to});
    }
    link_begin.push_back(static_cast<int>(links.size()));
  }
}

}  // namespace ht

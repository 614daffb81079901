#include "platform/navigation/nav_mesh_builder.hpp"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_tuning.hpp"

namespace ht {

using namespace nav_tuning;

namespace {

/// A box as 8 corners and the triangles of its top and sides, appended to a triangle soup.
void AppendBox(Vector3 c, Vector3 s, unsigned char topArea, std::vector<float>& verts,
               std::vector<int>& tris, std::vector<unsigned char>& areas) {
  const int base = static_cast<int>(verts.size() / 3);
  const Vector3 h = s * 0.5f;
  for (int i = 0; i < 8; ++i) {
    verts.push_back(c.x + ((i & 1) ? h.x : -h.x));
    verts.push_back(c.y + ((i & 4) ? h.y : -h.y));
    verts.push_back(c.z + ((i & 2) ? h.z : -h.z));
  }
  // Corner i: bit 0 = +x, bit 1 = +z, bit 2 = top. Top triangles wind so their normal is up.
  const int faces[][3] = {{4, 6, 7}, {4, 7, 5},                         // top
                          {0, 4, 5}, {0, 5, 1}, {2, 3, 7}, {2, 7, 6},   // -z, +z
                          {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};  // -x, +x
  for (int f = 0; f < 10; ++f) {
    for (int k = 0; k < 3; ++k) tris.push_back(base + faces[f][k]);
    areas.push_back(f < 2 ? topArea : RC_NULL_AREA);
  }
}

/// Frees what Recast allocated, whatever path Build leaves by.
struct RecastScratch {
  rcHeightfield* solid = nullptr;
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* cset = nullptr;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  ~RecastScratch() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};

// Links with their own cost get an area of their own (Detour's costs are per area): areas
// 1 .. 62, the ground being RC_WALKABLE_AREA (63).
constexpr unsigned char kFirstLinkArea = 1;
constexpr unsigned char kLastLinkArea = RC_WALKABLE_AREA - 1;

/// Appends every active, activated link to `in`, one off-mesh connection each.
void GatherLinks(LiveList<OffMeshLink>& linkList, NavMeshInputs& in) {
  linkList.Walk([&](OffMeshLink& link) {
    if (!link.isActiveAndEnabled() || !link.activated) return;
    unsigned char area = RC_WALKABLE_AREA;
    if (link.costOverride >= 0) {
      std::vector<float>& costs = in.linkCosts;
      auto it = std::find(costs.begin(), costs.end(), link.costOverride);
      if (it == costs.end() &&
          costs.size() <= static_cast<size_t>(kLastLinkArea - kFirstLinkArea)) {
        costs.push_back(link.costOverride);
        it = costs.end() - 1;
      }
      if (it != costs.end())
        area = static_cast<unsigned char>(kFirstLinkArea + (it - costs.begin()));
      else
        Log::Warning(fmt::format("NavigationSystem: too many link costs, '{}' costs as the ground",
                                 link.gameObject().name()));
    }
    const Vector3 a = link.startPosition(), b = link.endPosition();
    in.linkVerts.insert(in.linkVerts.end(), {a.x, a.y, a.z, b.x, b.y, b.z});
    in.linkRadii.push_back(kOffMeshLinkRadius);
    in.linkFlags.push_back(kNavWalkFlag);
    in.linkAreas.push_back(area);
    in.linkDirs.push_back(link.biDirectional ? DT_OFFMESH_CON_BIDIR : 0);
    in.linkIds.push_back(static_cast<unsigned int>(in.links.size()));
    in.links.emplace_back(&link);
  });
}

bool Fail(const char* what) {
  Log::Error(fmt::format("NavigationSystem: Recast failed to {}", what));
  return false;
}

}  // namespace

int NavMeshBuilder::CheckLinks(const dtNavMesh& mesh, const std::vector<Ref<OffMeshLink>>& links) {
  // A link joins the mesh when its connection polygon reaches the surface at both ends.
  std::vector<uint8_t> joined(links.size(), 0);
  const dtMeshTile* tile = mesh.getTile(0);
  for (int i = 0; tile && tile->header && i < tile->header->offMeshConCount; ++i) {
    const dtOffMeshConnection& con = tile->offMeshCons[i];
    const dtPoly& poly = tile->polys[con.poly];
    int ends = 0;
    for (unsigned int l = poly.firstLink; l != DT_NULL_LINK; l = tile->links[l].next)
      ends |= 1 << tile->links[l].edge;
    if (ends == 3 && con.userId < joined.size()) joined[con.userId] = 1;
  }
  int connected = 0;
  for (size_t i = 0; i < links.size(); ++i) {
    if (joined[i]) {
      ++connected;
    } else if (const OffMeshLink* link = links[i].get()) {
      Log::Warning(fmt::format("NavigationSystem: off-mesh link '{}' has an end off the surface",
                               link->gameObject().name()));
    }
  }
  return connected;
}

void NavMeshBuilder::Gather(LiveList<NavMeshSource>& sources, LiveList<OffMeshLink>& linkList,
                            NavMeshInputs& in) {
  in = NavMeshInputs{};
  // Ground first, so a roof merged onto it keeps its "not walkable".
  for (int pass = 0; pass < 2; ++pass)
    sources.Walk([&](NavMeshSource& src) {
      if (!src.isActiveAndEnabled()) return;
      const bool ground = src.kind == NavMeshSource::Kind::Ground;
      if (ground != (pass == 0)) return;
      AppendBox(src.center, src.size, ground ? RC_WALKABLE_AREA : RC_NULL_AREA, in.verts, in.tris,
                in.areas);
      if (!ground) in.obstacles.insert(in.obstacles.end(), {src.center, src.size});
    });
  GatherLinks(linkList, in);
}

void NavMeshBuilder::ApplyLinks(const NavMeshInputs& in, dtQueryFilter& filter,
                                std::vector<Ref<OffMeshLink>>& links) {
  for (int a = 0; a < DT_MAX_AREAS; ++a) filter.setAreaCost(a, 1.0f);
  for (size_t i = 0; i < in.linkCosts.size(); ++i)
    filter.setAreaCost(kFirstLinkArea + static_cast<int>(i), in.linkCosts[i]);
  links = in.links;
}

dtNavMesh* NavMeshBuilder::MeshFromData(const std::vector<unsigned char>& data) {
  // Detour keeps (and frees) the bytes it is given.
  auto* copy =
      data.empty() ? nullptr : static_cast<unsigned char*>(dtAlloc(data.size(), DT_ALLOC_PERM));
  dtNavMesh* m = copy ? dtAllocNavMesh() : nullptr;
  if (copy) std::memcpy(copy, data.data(), data.size());
  if (!m || dtStatusFailed(m->init(copy, static_cast<int>(data.size()), DT_TILE_FREE_DATA))) {
    dtFree(copy);
    dtFreeNavMesh(m);
    Fail("initialise the Detour mesh");
    return nullptr;
  }
  return m;
}

bool NavMeshBuilder::BuildData(const NavMeshBuildSettings& s, const NavMeshInputs& in,
                               std::vector<unsigned char>& out) {
  out.clear();
  // Phase 1: the triangle soup, as gathered (Recast marks the walkable faces in a copy).
  if (in.tris.empty()) {
    Log::Warning("NavigationSystem: no walkable NavMeshSource, no navigation mesh");
    return false;
  }
  const std::vector<float>& verts = in.verts;
  const std::vector<int>& tris = in.tris;
  std::vector<unsigned char> areas = in.areas;
  const int nverts = static_cast<int>(verts.size() / 3);
  const int ntris = static_cast<int>(areas.size());

  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLen / cfg.cs);
  cfg.maxSimplificationError = s.edgeMaxError;
  cfg.minRegionArea = s.regionMinSize * s.regionMinSize;
  cfg.mergeRegionArea = s.regionMergeSize * s.regionMergeSize;
  cfg.maxVertsPerPoly = s.vertsPerPoly;
  cfg.detailSampleDist = s.detailSampleDist * cfg.cs;
  cfg.detailSampleMaxError = s.detailSampleMaxError * cfg.ch;
  rcCalcBounds(verts.data(), nverts, cfg.bmin, cfg.bmax);
  // Recast rounds a span's top up to the next cell: start the columns a hair below a cell
  // boundary so that surfaces at multiples of cellHeight (the ground at 0) come out exact
  // instead of a cell high. Other heights may stand up to one cellHeight above the geometry.
  cfg.bmin[1] = std::floor(cfg.bmin[1] / cfg.ch) * cfg.ch - cfg.ch + 1e-3f * cfg.ch;
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  rcContext ctx(false);
  RecastScratch r;

  // Phase 2: rasterise and filter the voxel columns.
  r.solid = rcAllocHeightfield();
  if (!r.solid || !rcCreateHeightfield(&ctx, *r.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                       cfg.cs, cfg.ch)) {
    return Fail("create the heightfield");
  }
  // Walkable only where the face is flat enough (a ground box's top).
  for (int t = 0; t < ntris; ++t) {
    if (areas[static_cast<size_t>(t)] == RC_NULL_AREA) continue;
    unsigned char a = RC_NULL_AREA;
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nverts,
                            &tris[static_cast<size_t>(t) * 3], 1, &a);
    areas[static_cast<size_t>(t)] = a;
  }
  if (!rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(), ntris, *r.solid,
                            cfg.walkableClimb))
    return Fail("rasterise");
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.solid);

  // Phase 3: compact, cut the obstacles' footprints out (boxes are hollow to Recast: the ground
  // under a roof would stay walkable), keep agents a radius away from every wall.
  r.chf = rcAllocCompactHeightfield();
  if (!r.chf ||
      !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid, *r.chf))
    return Fail("compact the heightfield");
  for (size_t i = 0; i + 1 < in.obstacles.size(); i += 2) {
    const Vector3 h = in.obstacles[i + 1] * 0.5f;
    Vector3 lo = in.obstacles[i] - h, hi = in.obstacles[i] + h;
    lo.y -= cfg.ch;
    hi.y += 2 * cfg.ch;
    rcMarkBoxArea(&ctx, F(lo), F(hi), RC_NULL_AREA, *r.chf);
  }
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.chf)) return Fail("erode");

  // Phase 4: regions, contours, polygons and the detail mesh.
  if (!rcBuildDistanceField(&ctx, *r.chf)) return Fail("build the distance field");
  if (!rcBuildRegions(&ctx, *r.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    return Fail("build regions");
  r.cset = rcAllocContourSet();
  if (!r.cset ||
      !rcBuildContours(&ctx, *r.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *r.cset))
    return Fail("build contours");
  r.pmesh = rcAllocPolyMesh();
  if (!r.pmesh || !rcBuildPolyMesh(&ctx, *r.cset, cfg.maxVertsPerPoly, *r.pmesh))
    return Fail("build polygons");
  r.dmesh = rcAllocPolyMeshDetail();
  if (!r.dmesh || !rcBuildPolyMeshDetail(&ctx, *r.pmesh, *r.chf, cfg.detailSampleDist,
                                         cfg.detailSampleMaxError, *r.dmesh))
    return Fail("build the detail mesh");
  if (r.pmesh->npolys == 0) {
    Log::Warning("NavigationSystem: nothing walkable after erosion, no navigation mesh");
    return false;
  }
  for (int i = 0; i < r.pmesh->npolys; ++i)
    r.pmesh->flags[i] = r.pmesh->areas[i] == RC_WALKABLE_AREA ? kNavWalkFlag : 0;

  // Phase 5: Detour's tile data, links included.
  dtNavMeshCreateParams p{};
  p.verts = r.pmesh->verts;
  p.vertCount = r.pmesh->nverts;
  p.polys = r.pmesh->polys;
  p.polyAreas = r.pmesh->areas;
  p.polyFlags = r.pmesh->flags;
  p.polyCount = r.pmesh->npolys;
  p.nvp = r.pmesh->nvp;
  p.detailMeshes = r.dmesh->meshes;
  p.detailVerts = r.dmesh->verts;
  p.detailVertsCount = r.dmesh->nverts;
  p.detailTris = r.dmesh->tris;
  p.detailTriCount = r.dmesh->ntris;
  p.offMeshConVerts = in.linkVerts.data();
  p.offMeshConRad = in.linkRadii.data();
  p.offMeshConFlags = in.linkFlags.data();
  p.offMeshConAreas = in.linkAreas.data();
  p.offMeshConDir = in.linkDirs.data();
  p.offMeshConUserID = in.linkIds.data();
  p.offMeshConCount = static_cast<int>(in.linkIds.size());
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentMaxClimb;
  rcVcopy(p.bmin, r.pmesh->bmin);
  rcVcopy(p.bmax, r.pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) return Fail("create Detour data");
  out.assign(data, data + size);
  dtFree(data);
  return true;
}

}  // namespace ht

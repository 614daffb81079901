#include "platform/navigation/navigation_system.hpp"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_tuning.hpp"

namespace ht {

static_assert(std::is_same_v<NavPolyRef, dtPolyRef>, "NavPolyRef mirrors Detour's dtPolyRef");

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
  const int faces[][3] = {{4, 6, 7}, {4, 7, 5},                          // top
                          {0, 4, 5}, {0, 5, 1}, {2, 3, 7}, {2, 7, 6},    // -z, +z
                          {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};   // -x, +x
  for (int f = 0; f < 10; ++f) {
    for (int k = 0; k < 3; ++k) tris.push_back(base + faces[f][k]);
    areas.push_back(f < 2 ? topArea : RC_NULL_AREA);
  }
}

/// dtDistancePtSegSqr2D, operation for operation (the library's is not inlined): the squared
/// distance in x-z from `pt` to the segment p-q.
inline float DistancePtSegSqr2D(const Vector3& pt, const Vector3& p, const Vector3& q) {
  const float pqx = q.x - p.x, pqz = q.z - p.z;
  float dx = pt.x - p.x, dz = pt.z - p.z;
  const float d = pqx * pqx + pqz * pqz;
  float t = pqx * dx + pqz * dz;
  if (d > 0) t /= d;
  if (t < 0)
    t = 0;
  else if (t > 1)
    t = 1;
  dx = p.x + t * pqx - pt.x;
  dz = p.z + t * pqz - pt.z;
  return dx * dx + dz * dz;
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

/// The height of polygon `i` of `tile` when all its vertices, detail ones too, are at one
/// height; NaN otherwise (and for off-mesh links).
float LevelHeight(const dtMeshTile& tile, int i) {
  const dtPoly& p = tile.polys[i];
  if (p.getType() != DT_POLYTYPE_GROUND || p.vertCount == 0) return std::numeric_limits<float>::quiet_NaN();
  const float y = tile.verts[p.verts[0] * 3 + 1];
  for (int k = 1; k < p.vertCount; ++k)
    if (tile.verts[p.verts[k] * 3 + 1] != y) return std::numeric_limits<float>::quiet_NaN();
  if (tile.detailMeshes) {
    const dtPolyDetail& d = tile.detailMeshes[i];
    for (unsigned k = 0; k < d.vertCount; ++k)
      if (tile.detailVerts[(d.vertBase + k) * 3 + 1] != y) return std::numeric_limits<float>::quiet_NaN();
  }
  return y;
}

constexpr unsigned short kWalkFlag = 1;
// Links with their own cost get an area of their own (Detour's costs are per area): areas
// 1 .. 62, the ground being RC_WALKABLE_AREA (63).
constexpr unsigned char kFirstLinkArea = 1;
constexpr unsigned char kLastLinkArea = RC_WALKABLE_AREA - 1;

}  // namespace

// Dijkstra tree grown from a destination polygon over the graph's crossings, settled lazily:
// each request grows it only as far as its own start needs. A crossing's cost is the way from
// its point of the portal to the destination. Costs start infinite, so an offer needs one
// compare: a settled crossing's cost is never above an offer. The rest of the per-crossing
// state is stamped with an epoch, so a new tree need not clear it.
struct NavigationSystem::SearchTree {
  std::vector<float> cost;      // world units (times area costs) to the destination
  std::vector<int32_t> next;    // next crossing toward the destination, -1: into it
  std::vector<uint32_t> closed; // == epoch: settled
  uint32_t epoch = 0;
  bool Closed(size_t k) const { return closed[k] == epoch; }

  // Bucket queue: costs cut into slices of 1 / kBucketsPerUnit in a ring of buckets. Everything
  // queued costs between the last cost taken and that plus the dearest step, so a ring wider
  // than that never wraps onto itself (it grows when a step would). Settle() picks the least of
  // the first non-empty bucket, so the order is exact. Each queued crossing has one entry,
  // moved when its cost drops (`slot` finds it), so nothing stale is ever taken.
  static constexpr float kBucketsPerUnit = 64;
  struct Entry {
    float cost;
    int32_t k;
  };
  std::vector<std::vector<Entry>> ring;
  std::vector<uint32_t> slot;  // queued crossing -> its index in its bucket
  uint64_t current = 0;  // bucket number (unwrapped) that holds the cheapest entry
  size_t queued = 0;
  bool found = false;    // `best` is the least entry of the current bucket
  size_t best = 0;

  uint64_t BucketOf(float c) const { return std::max(static_cast<uint64_t>(c * kBucketsPerUnit), current); }
  std::vector<Entry>& Bucket(uint64_t b) { return ring[static_cast<size_t>(b) & (ring.size() - 1)]; }
  __attribute__((noinline)) void Grow(uint64_t reach) {
    size_t size = ring.size() * 2;
    while (size <= reach) size *= 2;
    std::vector<std::vector<Entry>> old(size);
    old.swap(ring);
    for (auto& bucket : old)
      for (const Entry& e : bucket) {
        auto& to = Bucket(BucketOf(e.cost));
        slot[static_cast<size_t>(e.k)] = static_cast<uint32_t>(to.size());
        to.push_back(e);
      }
    found = false;
  }
  void Push(float c, int32_t k) {
    const uint64_t b = BucketOf(c);
    if (b - current >= ring.size()) Grow(b - current);
    auto& bucket = Bucket(b);
    slot[static_cast<size_t>(k)] = static_cast<uint32_t>(bucket.size());
    bucket.push_back({c, k});
    if (b == current) found = false;
    ++queued;
  }
  // Takes entry i out of `bucket`, the last one filling its place.
  void Remove(std::vector<Entry>& bucket, size_t i) {
    bucket[i] = bucket.back();
    slot[static_cast<size_t>(bucket[i].k)] = static_cast<uint32_t>(i);
    bucket.pop_back();
    --queued;
  }
  /// The queued crossing k (at cost `was`) costs less now: its entry moves.
  void Lower(int32_t k, float was, float c) {
    const uint64_t from = BucketOf(was);
    auto& bucket = Bucket(from);
    Remove(bucket, slot[static_cast<size_t>(k)]);
    if (from == current) found = false;
    Push(c, k);
  }
  /// Finds the cheapest entry; false when nothing is queued.
  bool Settle() {
    if (queued == 0) return false;
    if (found) return true;
    while (Bucket(current).empty()) ++current;
    const auto& bucket = Bucket(current);
    best = 0;
    for (size_t i = 1; i < bucket.size(); ++i)
      if (bucket[i].cost < bucket[best].cost) best = i;
    found = true;
    return true;
  }
  float TopCost() { return Bucket(current)[best].cost; }
  Entry Pop() {
    auto& bucket = Bucket(current);
    const Entry e = bucket[best];
    Remove(bucket, best);
    found = false;
    return e;
  }
  int end = -1;  // destination polygon

  // A run of `count` items of a pool from `at`, valid in the epoch it was stamped with.
  struct Run {
    uint32_t stamp = 0;
    uint32_t at = 0;
    uint32_t count = 0;
  };
  // String-pulling memo. Once the funnel turns at one end of a crossing's portal, the corners
  // that follow depend only on that corner and the rest of the corridor, which is the tree's
  // chain from that crossing: every corridor that turns there shares them. Keyed by crossing x 2
  // + side (0: left end, 1: right end); runs of `memo_corners`.
  std::vector<Run> memo;
  std::vector<Vector3> memo_corners;
  // The same for the corridor itself: the crossings from a settled crossing to the destination,
  // as the first corridor through it read them, so later corridors copy instead of walking.
  std::vector<Run> chain;
  std::vector<int32_t> chain_pool;

  void Begin(int crossings, int endIndex) {
    if (static_cast<int>(cost.size()) != crossings || epoch == std::numeric_limits<uint32_t>::max()) {
      next.assign(static_cast<size_t>(crossings), -1);
      slot.assign(static_cast<size_t>(crossings), 0);
      closed.assign(static_cast<size_t>(crossings), 0);
      memo.assign(static_cast<size_t>(crossings) * 2, Run{});
      chain.assign(static_cast<size_t>(crossings), Run{});
      epoch = 0;
    }
    ++epoch;
    cost.assign(static_cast<size_t>(crossings), std::numeric_limits<float>::infinity());
    memo_corners.clear();
    chain_pool.clear();
    if (ring.empty()) ring.resize(1024);
    if (queued != 0)  // left over from a tree grown only part of the way
      for (auto& bucket : ring) bucket.clear();
    current = 0;
    queued = 0;
    found = false;
    end = endIndex;
  }
  __attribute__((always_inline)) void Offer(int32_t k, float c, int32_t toward) {
    const auto u = static_cast<size_t>(k);
    const float was = cost[u];
    if (c >= was) return;
    cost[u] = c;
    next[u] = toward;
    if (was == std::numeric_limits<float>::infinity())
      Push(c, k);
    else
      Lower(k, was, c);  // queued: a settled crossing never costs more than an offer
  }
};

NavigationSystem::NavigationSystem(Engine& engine)
    : engine_(engine),
      sources_(&NavMeshSource::live_slot_),
      agents_(&NavMeshAgent::live_slot_),
      links_(&OffMeshLink::live_slot_),
      filter_(std::make_unique<dtQueryFilter>()) {
  filter_->setIncludeFlags(kWalkFlag);
  engine_.AddSystem(Phase::NavigationStep,
                    [this] { Step(static_cast<float>(Clock::kFixedStep)); });
}

NavigationSystem::~NavigationSystem() { FreeMesh(); }

NavigationSystem& NavigationSystem::Get() { return Engine::current().Service<NavigationSystem>(); }

const dtQueryFilter& NavigationSystem::detour_filter() const { return *filter_; }

void NavigationSystem::FreeMesh() {
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
  query_ = nullptr;
  mesh_ = nullptr;
  poly_refs_.clear();
  level_ = {};
  locator_.Clear();
  offmesh_connected_ = 0;
}

void NavigationSystem::GatherLinks(std::vector<float>& verts, std::vector<float>& radii,
                                   std::vector<unsigned short>& flags,
                                   std::vector<unsigned char>& areas,
                                   std::vector<unsigned char>& dirs, std::vector<unsigned int>& ids) {
  built_links_.clear();
  for (int a = 0; a < DT_MAX_AREAS; ++a) filter_->setAreaCost(a, 1.0f);
  std::vector<float> costs;  // cost of area kFirstLinkArea + i
  links_.Walk([&](OffMeshLink& link) {
    if (!link.isActiveAndEnabled() || !link.activated) return;
    unsigned char area = RC_WALKABLE_AREA;
    if (link.costOverride >= 0) {
      auto it = std::find(costs.begin(), costs.end(), link.costOverride);
      if (it == costs.end() && costs.size() <= static_cast<size_t>(kLastLinkArea - kFirstLinkArea)) {
        costs.push_back(link.costOverride);
        it = costs.end() - 1;
        filter_->setAreaCost(kFirstLinkArea + static_cast<int>(costs.size()) - 1, link.costOverride);
      }
      if (it != costs.end())
        area = static_cast<unsigned char>(kFirstLinkArea + (it - costs.begin()));
      else
        Log::Warning(fmt::format("NavigationSystem: too many link costs, '{}' costs as the ground",
                                 link.gameObject().name()));
    }
    const Vector3 a = link.startPosition(), b = link.endPosition();
    verts.insert(verts.end(), {a.x, a.y, a.z, b.x, b.y, b.z});
    radii.push_back(kOffMeshLinkRadius);
    flags.push_back(kWalkFlag);
    areas.push_back(area);
    dirs.push_back(link.biDirectional ? DT_OFFMESH_CON_BIDIR : 0);
    ids.push_back(static_cast<unsigned int>(built_links_.size()));
    built_links_.emplace_back(&link);
  });
}

void NavigationSystem::CheckLinks() {
  // A link joins the mesh when its connection polygon reaches the surface at both ends.
  std::vector<uint8_t> joined(built_links_.size(), 0);
  const dtMeshTile* tile = static_cast<const dtNavMesh*>(mesh_)->getTile(0);
  for (int i = 0; tile && tile->header && i < tile->header->offMeshConCount; ++i) {
    const dtOffMeshConnection& con = tile->offMeshCons[i];
    const dtPoly& poly = tile->polys[con.poly];
    int ends = 0;
    for (unsigned int l = poly.firstLink; l != DT_NULL_LINK; l = tile->links[l].next)
      ends |= 1 << tile->links[l].edge;
    if (ends == 3 && con.userId < joined.size()) joined[con.userId] = 1;
  }
  for (size_t i = 0; i < built_links_.size(); ++i) {
    if (joined[i]) {
      ++offmesh_connected_;
    } else if (const OffMeshLink* link = built_links_[i].get()) {
      Log::Warning(fmt::format("NavigationSystem: off-mesh link '{}' has an end off the surface",
                               link->gameObject().name()));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Building

bool NavigationSystem::Build() {
  const auto t0 = std::chrono::steady_clock::now();
  const NavMeshBuildSettings& s = settings;

  // Phase 1: the triangle soup, ground first so a roof merged onto it keeps its "not walkable".
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> areas;
  std::vector<const NavMeshSource*> obstacles;
  for (int pass = 0; pass < 2; ++pass)
    sources_.Walk([&](NavMeshSource& src) {
      if (!src.isActiveAndEnabled()) return;
      const bool ground = src.kind == NavMeshSource::Kind::Ground;
      if (ground != (pass == 0)) return;
      AppendBox(src.center, src.size, ground ? RC_WALKABLE_AREA : RC_NULL_AREA, verts, tris, areas);
      if (!ground) obstacles.push_back(&src);
    });
  FreeMesh();
  if (tris.empty()) {
    Log::Warning("NavigationSystem: no walkable NavMeshSource, no navigation mesh");
    return false;
  }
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
  auto fail = [](const char* what) {
    Log::Error(fmt::format("NavigationSystem: Recast failed to {}", what));
    return false;
  };

  // Phase 2: rasterise and filter the voxel columns.
  r.solid = rcAllocHeightfield();
  if (!r.solid || !rcCreateHeightfield(&ctx, *r.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                       cfg.cs, cfg.ch))
    return fail("create the heightfield");
  // Walkable only where the face is flat enough (a ground box's top).
  for (int t = 0; t < ntris; ++t) {
    if (areas[static_cast<size_t>(t)] == RC_NULL_AREA) continue;
    unsigned char a = RC_NULL_AREA;
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nverts,
                            &tris[static_cast<size_t>(t) * 3], 1, &a);
    areas[static_cast<size_t>(t)] = a;
  }
  if (!rcRasterizeTriangles(&ctx, verts.data(), nverts, tris.data(), areas.data(), ntris,
                            *r.solid, cfg.walkableClimb))
    return fail("rasterise");
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *r.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *r.solid);

  // Phase 3: compact, cut the obstacles' footprints out (boxes are hollow to Recast: the ground
  // under a roof would stay walkable), keep agents a radius away from every wall.
  r.chf = rcAllocCompactHeightfield();
  if (!r.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *r.solid,
                                           *r.chf))
    return fail("compact the heightfield");
  for (const NavMeshSource* o : obstacles) {
    const Vector3 h = o->size * 0.5f;
    Vector3 lo = o->center - h, hi = o->center + h;
    lo.y -= cfg.ch;
    hi.y += 2 * cfg.ch;
    rcMarkBoxArea(&ctx, F(lo), F(hi), RC_NULL_AREA, *r.chf);
  }
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *r.chf)) return fail("erode");

  // Phase 4: regions, contours, polygons and the detail mesh.
  if (!rcBuildDistanceField(&ctx, *r.chf)) return fail("build the distance field");
  if (!rcBuildRegions(&ctx, *r.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    return fail("build regions");
  r.cset = rcAllocContourSet();
  if (!r.cset || !rcBuildContours(&ctx, *r.chf, cfg.maxSimplificationError, cfg.maxEdgeLen,
                                  *r.cset))
    return fail("build contours");
  r.pmesh = rcAllocPolyMesh();
  if (!r.pmesh || !rcBuildPolyMesh(&ctx, *r.cset, cfg.maxVertsPerPoly, *r.pmesh))
    return fail("build polygons");
  r.dmesh = rcAllocPolyMeshDetail();
  if (!r.dmesh || !rcBuildPolyMeshDetail(&ctx, *r.pmesh, *r.chf, cfg.detailSampleDist,
                                         cfg.detailSampleMaxError, *r.dmesh))
    return fail("build the detail mesh");
  if (r.pmesh->npolys == 0) {
    Log::Warning("NavigationSystem: nothing walkable after erosion, no navigation mesh");
    return false;
  }
  for (int i = 0; i < r.pmesh->npolys; ++i)
    r.pmesh->flags[i] = r.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
  std::vector<float> linkVerts, linkRadii;
  std::vector<unsigned short> linkFlags;
  std::vector<unsigned char> linkAreas, linkDirs;
  std::vector<unsigned int> linkIds;
  GatherLinks(linkVerts, linkRadii, linkFlags, linkAreas, linkDirs, linkIds);

  // Phase 5: the Detour mesh and its query object.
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
  p.offMeshConVerts = linkVerts.data();
  p.offMeshConRad = linkRadii.data();
  p.offMeshConFlags = linkFlags.data();
  p.offMeshConAreas = linkAreas.data();
  p.offMeshConDir = linkDirs.data();
  p.offMeshConUserID = linkIds.data();
  p.offMeshConCount = static_cast<int>(linkIds.size());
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
  if (!dtCreateNavMeshData(&p, &data, &size)) return fail("create Detour data");
  mesh_ = dtAllocNavMesh();
  if (!mesh_ || dtStatusFailed(mesh_->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);
    FreeMesh();
    return fail("initialise the Detour mesh");
  }
  query_ = dtAllocNavMeshQuery();
  if (!query_ || dtStatusFailed(query_->init(mesh_, kQueryNodes))) {
    FreeMesh();
    return fail("initialise the Detour query");
  }
  if (!BuildGraph()) {
    FreeMesh();
    return fail("read the polygon graph");
  }
  locator_.Build(*mesh_, *filter_, static_cast<const dtNavMesh*>(mesh_)->getTile(0)->header->walkableClimb);
  CheckLinks();
  ++mesh_version_;
  dests_.clear();
  trees_used_ = 0;
  last_build_seconds_ =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // Agents stand on polygons of the old mesh: put them on the new one and plan again.
  agents_.Walk([this](NavMeshAgent& a) {
    if (PlaceAgent(a, a.transform().position() - Vector3(0, a.baseOffset, 0))) WriteTransform(a);
  });
  return true;
}

bool NavigationSystem::BuildGraph() {
  poly_refs_.clear();
  poly_cost_.clear();
  poly_level_y_.clear();
  level_ = {};
  tile_base_.clear();
  in_begin_.clear();
  out_begin_.clear();
  out_cross_.clear();
  cross_from_.clear();
  cross_into_.clear();
  cross_mid_.clear();
  cross_portal_.clear();
  step_begin_.clear();
  steps_.clear();
  const dtNavMesh& m = *mesh_;
  // Flat polygon indices: tile_base_[tile] + polygon index within the tile.
  for (int t = 0; t < m.getMaxTiles(); ++t) {
    tile_base_.push_back(static_cast<int>(poly_refs_.size()));
    const dtMeshTile* tile = m.getTile(t);
    if (!tile || !tile->header) continue;
    const dtPolyRef base = m.getPolyRefBase(tile);
    for (int i = 0; i < tile->header->polyCount; ++i) {
      poly_refs_.push_back(base | static_cast<dtPolyRef>(i));
      poly_cost_.push_back(filter_->getAreaCost(tile->polys[i].getArea()));
      poly_level_y_.push_back(LevelHeight(*tile, i));
    }
  }
  level_.mesh = mesh_;
  level_.tile_base = tile_base_.data();
  level_.tiles = tile_base_.size();
  level_.refs = poly_refs_.data();
  level_.y = poly_level_y_.data();
  level_.polys = poly_refs_.size();
  // Every link from -> to as a crossing, with its portal.
  struct Entry {
    int to, from;
    Vector3 left, right;
    float at;
  };
  std::vector<Entry> entries;
  for (size_t from = 0; from < poly_refs_.size(); ++from) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    m.getTileAndPolyByRefUnsafe(poly_refs_[from], &tile, &poly);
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
        const dtPoly* con = nullptr;
        m.getTileAndPolyByRefUnsafe(link.ref, &ct, &con);
        unsigned int back = con->firstLink;
        while (back != DT_NULL_LINK && ct->links[back].ref != poly_refs_[from]) back = ct->links[back].next;
        if (back == DT_NULL_LINK) continue;
        a = b = V(&ct->verts[con->verts[ct->links[back].edge] * 3]);
      } else {
        a = V(&tile->verts[poly->verts[link.edge] * 3]);
        b = V(&tile->verts[poly->verts[(link.edge + 1) % poly->vertCount] * 3]);
        if (link.side != 0xff && (link.bmin != 0 || link.bmax != 255)) {
          // Tile border: the portal is only part of the edge.
          const Vector3 a0 = a;
          a = Vector3::Lerp(a0, b, link.bmin / 255.0f);
          b = Vector3::Lerp(a0, b, link.bmax / 255.0f);
        }
      }
      if (a == b) {
        entries.push_back({to, static_cast<int>(from), a, b, 0.5f});
      } else {
        for (const float at : kPortalPoints) entries.push_back({to, static_cast<int>(from), a, b, at});
      }
    }
  }
  // Grouped by `to`, keeping the order of the links within each group.
  const size_t np = poly_refs_.size(), nc = entries.size();
  in_begin_.assign(np + 1, 0);
  out_begin_.assign(np + 1, 0);
  for (const Entry& e : entries) {
    ++in_begin_[static_cast<size_t>(e.to) + 1];
    ++out_begin_[static_cast<size_t>(e.from) + 1];
  }
  for (size_t i = 1; i <= np; ++i) {
    in_begin_[i] += in_begin_[i - 1];
    out_begin_[i] += out_begin_[i - 1];
  }
  cross_from_.resize(nc);
  cross_into_.resize(nc);
  cross_mid_.resize(nc);
  cross_portal_.resize(nc);
  out_cross_.resize(nc);
  std::vector<int> fill(in_begin_.begin(), in_begin_.end() - 1);
  std::vector<int> fillOut(out_begin_.begin(), out_begin_.end() - 1);
  for (const Entry& e : entries) {
    const auto k = static_cast<size_t>(fill[static_cast<size_t>(e.to)]++);
    cross_from_[k] = e.from;
    cross_into_[k] = e.to;
    cross_portal_[k] = {e.left, e.right};
    cross_mid_[k] = Vector3::Lerp(e.left, e.right, e.at);
    out_cross_[static_cast<size_t>(fillOut[static_cast<size_t>(e.from)]++)] = static_cast<int32_t>(k);
  }
  // The tree's edges, fixed with the mesh: from crossing k back to every crossing m into the
  // polygon k leaves (not straight back out of the polygon k enters), costed over the stretch
  // from m's point to k's inside that polygon.
  step_begin_.assign(nc + 1, 0);
  steps_.clear();
  for (size_t k = 0; k < nc; ++k) {
    const auto from = static_cast<size_t>(cross_from_[k]);
    for (int j = in_begin_[from]; j < in_begin_[from + 1]; ++j) {
      const auto um = static_cast<size_t>(j);
      if (cross_from_[um] == cross_into_[k]) continue;
      steps_.push_back({j, Vector3::Distance(cross_mid_[um], cross_mid_[k]) * poly_cost_[from]});
    }
    step_begin_[k + 1] = static_cast<int>(steps_.size());
  }
  return !poly_refs_.empty();
}

int NavigationSystem::PolyIndex(NavPolyRef ref) const {
  if (!mesh_ || !ref) return -1;
  unsigned int salt = 0, it = 0, ip = 0;
  mesh_->decodePolyId(ref, salt, it, ip);
  if (it >= tile_base_.size()) return -1;
  const size_t i = static_cast<size_t>(tile_base_[it]) + ip;
  return i < poly_refs_.size() && poly_refs_[i] == ref ? static_cast<int>(i) : -1;
}

// ---------------------------------------------------------------------------------------------
// Queries

NavPolyRef NavigationSystem::FindNearest(Vector3 p, Vector3 halfExtents, Vector3* onSurface) const {
  if (!query_) return 0;
  dtPolyRef ref = 0;
  Vector3 on;
  if (locator_.Locate(p, halfExtents.y, *query_, &ref, &on)) {
    if (onSurface) *onSurface = on;
    return ref;
  }
  float nearest[3];
  if (dtStatusFailed(query_->findNearestPoly(F(p), F(halfExtents), filter_.get(), &ref, nearest)))
    return 0;
  if (ref && onSurface) *onSurface = V(nearest);
  return ref;
}

std::optional<NavMeshHit> NavigationSystem::SamplePosition(Vector3 point, float maxDistance) const {
  Vector3 on;
  const NavPolyRef ref = FindNearest(point, Vector3(maxDistance, maxDistance, maxDistance), &on);
  if (!ref) return std::nullopt;
  const float d = Vector3::Distance(point, on);
  if (d > maxDistance) return std::nullopt;
  return NavMeshHit{on, d, ref};
}

std::optional<NavMeshHit> NavigationSystem::Raycast(Vector3 from, Vector3 to) const {
  Vector3 start;
  const NavPolyRef ref =
      FindNearest(from, Vector3(kAgentSnapHorizontal, settings.agentHeight, kAgentSnapHorizontal), &start);
  if (!ref) return std::nullopt;
  float t = 0;
  float normal[3];
  dtPolyRef path[kNavMaxPathPolys];
  int n = 0;
  if (dtStatusFailed(query_->raycast(ref, F(start), F(to), filter_.get(), &t, normal, path, &n,
                                     kNavMaxPathPolys)))
    return std::nullopt;
  if (t > 1) return std::nullopt;  // FLT_MAX: nothing in the way
  Vector3 hit = start + (to - start) * t;
  if (n > 0) {
    float h = hit.y;
    if (dtStatusSucceed(query_->getPolyHeight(path[n - 1], F(hit), &h))) hit.y = h;
  }
  return NavMeshHit{hit, Vector3::Distance(start, hit), n > 0 ? path[n - 1] : ref};
}

Vector3 NavigationSystem::MoveAlongSurface(Vector3 from, Vector3 to) const {
  Vector3 start;
  const NavPolyRef ref =
      FindNearest(from, Vector3(kAgentSnapHorizontal, settings.agentHeight, kAgentSnapHorizontal), &start);
  if (!ref) return to;
  float result[3];
  dtPolyRef visited[16];
  int nvisited = 0;
  if (dtStatusFailed(query_->moveAlongSurface(ref, F(start), F(to), filter_.get(), result, visited,
                                              &nvisited, 16)))
    return to;
  Vector3 out = V(result);
  float h = out.y;
  if (nvisited > 0 && dtStatusSucceed(query_->getPolyHeight(visited[nvisited - 1], result, &h)))
    out.y = h;
  return out;
}

bool NavigationSystem::CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path) {
  path.ClearCorners();
  Vector3 start;
  const NavPolyRef ref =
      FindNearest(from, Vector3(kAgentSnapHorizontal, settings.agentHeight, kAgentSnapHorizontal), &start);
  if (!ref) return false;
  FillPath(ref, start, to, path);
  return path.status != NavMeshPathStatus::PathInvalid;
}

void NavigationSystem::FillPath(NavPolyRef startRef, Vector3 startPos, Vector3 to, NavMeshPath& path) {
  path.ClearCorners();
  scratch_polys_.resize(kNavMaxPathPolys);
  int n = 0;
  Vector3 end;
  bool shared = false;
  const PlanResult r = Plan(startRef, startPos, to, scratch_polys_.data(), &n, &end, &shared);
  if (r == PlanResult::Invalid) return;
  if (shared) {
    PullString(startPos, end, scratch_cross_.data(), static_cast<int>(scratch_cross_.size()),
               path.corners, scratch_tree_);
  } else if (!StraightPath(startPos, end, scratch_polys_.data(), n, path.corners)) {
    path.ClearCorners();
    return;
  }
  path.polys_.assign(scratch_polys_.begin(), scratch_polys_.begin() + n);
  path.end_ = end;
  path.mesh_version_ = mesh_version_;
  path.status = r == PlanResult::Complete ? NavMeshPathStatus::PathComplete
                                          : NavMeshPathStatus::PathPartial;
}

bool NavigationSystem::StraightPath(Vector3 start, Vector3 end, const NavPolyRef* polys, int npolys,
                                    std::vector<Vector3>& corners) const {
  float pts[kNavMaxPathPolys * 3];
  int n = 0;
  if (dtStatusFailed(query_->findStraightPath(F(start), F(end), polys, npolys, pts, nullptr,
                                              nullptr, &n, kNavMaxPathPolys)))
    return false;
  corners.clear();
  for (int i = 0; i < n; ++i) corners.push_back(V(&pts[i * 3]));
  return n > 0;
}

void NavigationSystem::PullString(Vector3 start, Vector3 end, const int32_t* crossings,
                                  int ncrossings, std::vector<Vector3>& corners, SearchTree* tree) {
  // dtNavMeshQuery::findStraightPath's funnel, step for step (so corners agree with a lone
  // search's to the bit), with the portals read from the graph instead of the tiles.
  corners.clear();
  const auto append = [&corners](const Vector3& p) __attribute__((always_inline)) {
    if (!corners.empty() && dtVequal(F(corners.back()), F(p))) return;
    if (corners.size() < static_cast<size_t>(kNavMaxPathPolys)) corners.push_back(p);
  };
  // The turns taken (memo key, corners up to and including the turn's corner), for the memo.
  auto& turns = scratch_turns_;
  turns.clear();
  bool replayed = false;
  // After a turn at one end of crossings[index]: the rest of the corners from the memo, when
  // another corridor turned there before.
  const auto turn = [&](const Vector3& at, int index, uint32_t side) __attribute__((always_inline)) {
    const Vector3& last = corners.back();  // the turn itself, unless it was dropped as a repeat
    if (!tree || index >= ncrossings || last.x != at.x || last.y != at.y || last.z != at.z)
      return false;
    const uint32_t key = static_cast<uint32_t>(crossings[index]) * 2 + side;
    const SearchTree::Run& m = tree->memo[key];
    if (m.stamp != tree->epoch) {
      turns.emplace_back(key, static_cast<uint32_t>(corners.size()));
      return false;
    }
    if (corners.size() + m.count > static_cast<size_t>(kNavMaxPathPolys)) return false;
    corners.insert(corners.end(), tree->memo_corners.begin() + m.at,
                   tree->memo_corners.begin() + m.at + m.count);
    replayed = true;
    return true;
  };
  corners.push_back(start);
  Vector3 apex = start, left = start, right = start;
  int apexIndex = 0, leftIndex = 0, rightIndex = 0;
  for (int i = 0; i <= ncrossings; ++i) {
    Vector3 l = end, r = end;
    if (i < ncrossings) {
      const auto k = static_cast<size_t>(crossings[i]);
      l = cross_portal_[k].left;
      r = cross_portal_[k].right;
      // Starting right on the first portal: skip it.
      if (i == 0 && DistancePtSegSqr2D(apex, l, r) < 0.001f * 0.001f) continue;
    }
    if (dtTriArea2D(F(apex), F(right), F(r)) <= 0.0f) {
      if (dtVequal(F(apex), F(right)) || dtTriArea2D(F(apex), F(left), F(r)) > 0.0f) {
        right = r;
        rightIndex = i;
      } else {
        apex = left;  // the left side becomes a corner: restart the funnel from it
        apexIndex = leftIndex;
        append(apex);
        if (turn(apex, apexIndex, 0)) break;
        left = right = apex;
        leftIndex = rightIndex = apexIndex;
        i = apexIndex;
        continue;
      }
    }
    if (dtTriArea2D(F(apex), F(left), F(l)) >= 0.0f) {
      if (dtVequal(F(apex), F(left)) || dtTriArea2D(F(apex), F(right), F(l)) < 0.0f) {
        left = l;
        leftIndex = i;
      } else {
        apex = right;
        apexIndex = rightIndex;
        append(apex);
        if (turn(apex, apexIndex, 1)) break;
        left = right = apex;
        leftIndex = rightIndex = apexIndex;
        i = apexIndex;
        continue;
      }
    }
  }
  if (!replayed) append(end);
  if (!tree || turns.empty()) return;
  // Each turn of this corridor now has its corners for the next corridor through it.
  const auto base = static_cast<uint32_t>(tree->memo_corners.size());
  tree->memo_corners.insert(tree->memo_corners.end(), corners.begin(), corners.end());
  const auto total = static_cast<uint32_t>(corners.size());
  for (const auto& [key, upTo] : turns) {
    SearchTree::Run& m = tree->memo[key];
    if (m.stamp == tree->epoch) continue;  // the same turn twice in one corridor
    m.stamp = tree->epoch;
    m.at = base + upTo;
    m.count = total - upTo;
  }
}

// ---------------------------------------------------------------------------------------------
// Shared planning

NavigationSystem::DestEntry* NavigationSystem::LookupDestination(Vector3 dest) {
  if (!query_) return nullptr;
  for (DestEntry& d : dests_)
    if ((d.point - dest).sqrMagnitude() < kSameDestination * kSameDestination) return &d;
  DestEntry e;
  e.point = dest;
  e.end_ref = FindNearest(dest, Vector3(kDestSnapHorizontal, settings.agentHeight, kDestSnapHorizontal),
                          &e.end_pos);
  if (dests_.size() >= kMaxDestinationsPerStep) {
    overflow_ = e;  // too many destinations this step: this one searches alone
    return &overflow_;
  }
  dests_.push_back(e);
  return &dests_.back();
}

NavigationSystem::PlanResult NavigationSystem::Plan(NavPolyRef startRef, Vector3 startPos,
                                                    Vector3 dest, NavPolyRef* polys, int* npolys,
                                                    Vector3* endPos, bool* shared) {
  *npolys = 0;
  scratch_tree_ = nullptr;
  if (shared) *shared = false;
  DestEntry* d = LookupDestination(dest);
  if (!d || !d->end_ref) return PlanResult::Invalid;
  ++d->requests;
  const Vector3 endTarget = d->end_pos;
  bool found = false;
  // The second request for one destination in a step starts a shared tree.
  if (d->requests >= 2 && d != &overflow_ && (d->tree >= 0 || trees_used_ < kMaxTreesPerStep)) {
    const int start = PolyIndex(startRef);
    SearchTree* tree = start >= 0 ? &TreeFor(*d) : nullptr;
    if (tree && ReadCorridor(*tree, start, startPos, polys, npolys)) {
      ++stats_.shared_corridors;
      found = true;
      if (shared) *shared = true;
      // The memo holds corners that end at the tree's destination: only whole corridors use it.
      scratch_tree_ = scratch_whole_ ? tree : nullptr;
    }
  }
  if (!found) {
    ++stats_.lone_searches;
    query_->findPath(startRef, d->end_ref, F(startPos), F(endTarget), filter_.get(), polys,
                     npolys, kNavMaxPathPolys);
  }
  if (*npolys == 0) return PlanResult::Invalid;
  const NavPolyRef last = polys[*npolys - 1];
  if (last == d->end_ref) {
    *endPos = endTarget;
  } else {
    float closest[3];
    if (dtStatusFailed(query_->closestPointOnPoly(last, F(endTarget), closest, nullptr)))
      return PlanResult::Invalid;
    *endPos = V(closest);
  }
  return last == d->end_ref && HorizontalDistance(*endPos, dest) <= kCompleteTolerance
             ? PlanResult::Complete
             : PlanResult::Partial;
}

NavigationSystem::SearchTree& NavigationSystem::TreeFor(DestEntry& d) {
  if (d.tree < 0) {
    if (trees_used_ == trees_.size()) trees_.push_back(std::make_unique<SearchTree>());
    d.tree = static_cast<int>(trees_used_++);
    SearchTree& t = *trees_[static_cast<size_t>(d.tree)];
    const int end = PolyIndex(d.end_ref);
    t.Begin(static_cast<int>(cross_from_.size()), end);
    // Seeds: every way into the destination polygon, costed straight to the destination.
    const auto e = static_cast<size_t>(end);
    for (int k = in_begin_[e]; k < in_begin_[e + 1]; ++k)
      t.Offer(k, Vector3::Distance(cross_mid_[static_cast<size_t>(k)], d.end_pos) * poly_cost_[e], -1);
    ++stats_.shared_trees;
  }
  return *trees_[static_cast<size_t>(d.tree)];
}

bool NavigationSystem::ReadCorridor(SearchTree& t, int startIndex, Vector3 startPos,
                                    NavPolyRef* polys, int* npolys) {
  scratch_cross_.clear();
  scratch_whole_ = false;
  const auto s = static_cast<size_t>(startIndex);
  if (startIndex == t.end) {  // convex: straight there
    polys[0] = poly_refs_[s];
    *npolys = 1;
    return true;
  }
  // The first step leaves the start polygon by the crossing with the least (way from the start
  // to its midpoint + its cost). Settled crossings have their final cost and the heap holds
  // nothing cheaper than its top, so the tree grows only until its top costs at least the best
  // first step found.
  const float startCost = poly_cost_[s];
  float best = std::numeric_limits<float>::infinity();
  int32_t first = -1;
  for (int o = out_begin_[s]; o < out_begin_[s + 1]; ++o) {
    const auto k = static_cast<size_t>(out_cross_[static_cast<size_t>(o)]);
    if (!t.Closed(k) || t.cost[k] >= best) continue;
    const float v = Vector3::Distance(startPos, cross_mid_[k]) * startCost + t.cost[k];
    if (v < best) {
      best = v;
      first = static_cast<int32_t>(k);
    }
  }
  while (t.Settle() && t.TopCost() < best) {
    const auto [c, k] = t.Pop();
    const auto uk = static_cast<size_t>(k);
    t.closed[uk] = t.epoch;
    ++stats_.tree_expansions;
    const auto from = static_cast<size_t>(cross_from_[uk]);
    if (from == s) {
      const float v = Vector3::Distance(startPos, cross_mid_[uk]) * startCost + c;
      if (v < best) {
        best = v;
        first = k;
      }
    }
    const TreeStep* e = steps_.data() + step_begin_[uk];
    const TreeStep* const stop = steps_.data() + step_begin_[uk + 1];
    for (; e != stop; ++e) t.Offer(e->to, c + e->cost, k);
  }
  if (first < 0) return false;  // not connected to the destination
  // The crossings from `first` down the tree, until one whose chain an earlier corridor read.
  const auto most = static_cast<size_t>(kNavMaxPathPolys - 1);
  int32_t k = first;
  while (k >= 0 && scratch_cross_.size() < most) {
    const SearchTree::Run& ch = t.chain[static_cast<size_t>(k)];
    if (ch.stamp == t.epoch) {
      const size_t take = std::min<size_t>(ch.count, most - scratch_cross_.size());
      const auto at = t.chain_pool.begin() + ch.at;
      scratch_cross_.insert(scratch_cross_.end(), at, at + static_cast<ptrdiff_t>(take));
      k = take == ch.count ? -1 : t.chain_pool[ch.at + take];
      break;
    }
    scratch_cross_.push_back(k);
    k = t.next[static_cast<size_t>(k)];
  }
  scratch_whole_ = k < 0;
  if (scratch_whole_) {
    // Every crossing walked now knows its chain.
    const auto base = static_cast<uint32_t>(t.chain_pool.size());
    const auto total = static_cast<uint32_t>(scratch_cross_.size());
    t.chain_pool.insert(t.chain_pool.end(), scratch_cross_.begin(), scratch_cross_.end());
    for (uint32_t i = 0; i < total; ++i) {
      SearchTree::Run& ch = t.chain[static_cast<size_t>(scratch_cross_[i])];
      if (ch.stamp == t.epoch) break;  // the copied rest
      ch = {t.epoch, base + i, total - i};
    }
  }
  int n = 0;
  polys[n++] = poly_refs_[s];
  for (const int32_t c : scratch_cross_)
    polys[n++] = poly_refs_[static_cast<size_t>(cross_into_[static_cast<size_t>(c)])];
  *npolys = n;
  return true;
}

}  // namespace ht

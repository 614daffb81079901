#include "platform/navigation/nav_corridor.hpp"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/navigation/nav_graph.hpp"
#include "platform/object_heap.hpp"

namespace ht {

namespace {

constexpr float kMinCornerDistance = 0.01f;  // corners this close to the position are dropped

void Copy3(float* to, const float* from) { std::memcpy(to, from, 3 * sizeof(float)); }

/// dtPointInPolygon, operation for operation: inlined, as every walking agent asks it each step.
inline bool PointInOutline(const float* pt, const float* verts, int nverts) {
  bool c = false;
  for (int i = 0, j = nverts - 1; i < nverts; j = i++) {
    const float* vi = &verts[i * 3];
    const float* vj = &verts[j * 3];
    if (((vi[2] > pt[2]) != (vj[2] > pt[2])) &&
        (pt[0] < (vj[0] - vi[0]) * (pt[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
      c = !c;
  }
  return c;
}

void CopyPolys(NavPolyRef* to, const NavPolyRef* from, int n) {
  if (n > 0) std::memmove(to, from, static_cast<size_t>(n) * sizeof(NavPolyRef));
}

}  // namespace

static_assert(sizeof(NavCorridor) == 128, "what a move reads should take two cache lines");

NavPolyRef* NavCorridor::NewBuffer(int cap) {
  return static_cast<NavPolyRef*>(
      object_heap::Allocate(static_cast<size_t>(cap) * sizeof(NavPolyRef)));
}

void NavCorridor::Adopt(NavPolyRef* buf, int16_t cap) noexcept {
  if (cap_ > 0) object_heap::Free(buf_, static_cast<size_t>(cap_) * sizeof(NavPolyRef));
  buf_ = buf;
  cap_ = cap;
}

NavCorridor::~NavCorridor() { Adopt(empty_, 0); }

void NavCorridor::CopyState(const NavCorridor& o) {
  Copy3(pos_, o.pos_);
  Copy3(target_, o.target_);
  first_ = o.first_;
  last_ = o.last_;
  begin_ = o.begin_;
  n_ = o.n_;
  outline_n_ = o.outline_n_;
  moved_along_ = o.moved_along_;
  outline_of_ = o.outline_of_;
  std::memcpy(outline_, o.outline_, sizeof outline_);
  level_y_ = o.level_y_;
}

NavCorridor::NavCorridor(const NavCorridor& o) { *this = o; }

NavCorridor& NavCorridor::operator=(const NavCorridor& o) {
  if (this == &o) return *this;
  if (o.cap_ == 0) {
    Adopt(empty_, 0);
  } else if (cap_ != o.cap_) {
    Adopt(NewBuffer(o.cap_), o.cap_);
  }
  CopyState(o);
  if (o.cap_ > 0) CopyPolys(buf_ + begin_, o.buf_ + o.begin_, n_);
  return *this;
}

NavCorridor::NavCorridor(NavCorridor&& o) noexcept { *this = std::move(o); }

NavCorridor& NavCorridor::operator=(NavCorridor&& o) noexcept {
  if (this == &o) return *this;
  Adopt(o.buf_, o.cap_);
  CopyState(o);
  o.buf_ = empty_;
  o.cap_ = 0;
  o.begin_ = kFront;
  o.n_ = 0;
  o.KeepEnds();
  return *this;
}

bool NavLevelHeights::Get(NavPolyRef ref, float* out) const {
  if (!mesh || !ref) return false;
  unsigned int salt = 0, it = 0, ip = 0;
  mesh->decodePolyId(ref, salt, it, ip);
  if (it >= tiles) return false;
  const size_t i = static_cast<size_t>(tile_base[it]) + ip;
  if (i >= polys || refs[i] != ref || std::isnan(y[i])) return false;
  *out = y[i];
  return true;
}

void NavCorridor::Reset(NavPolyRef ref, const float* pos) {
  outline_of_ = 0;  // a new mesh may reuse the polygon's id
  Copy3(pos_, pos);
  Copy3(target_, pos);
  moved_along_ = true;
  if (cap_ == 0) {  // a buffer from the first placement on: the corridor always has a polygon
    const int cap = CapacityFor(1);
    Adopt(NewBuffer(cap), static_cast<int16_t>(cap));
  }
  begin_ = kFront;
  buf_[begin_] = ref;
  n_ = 1;
  KeepEnds();
}

void NavCorridor::SetCorridor(const float* target, const NavPolyRef* polys, int n) {
  outline_of_ = 0;
  Copy3(target_, target);
  n = std::clamp(n, 0, kMaxPolys);
  // A new buffer when this one is too small, or over twice what the corridor wants (a long
  // way's buffer kept for good would soon make every buffer the longest). `polys` may lie in
  // the old one.
  const int want = CapacityFor(n);
  begin_ = kFront;
  if (cap_ < kFront + n || cap_ > 2 * want) {
    NavPolyRef* buf = NewBuffer(want);
    CopyPolys(buf + begin_, polys, n);
    Adopt(buf, static_cast<int16_t>(want));
  } else {
    CopyPolys(buf_ + begin_, polys, n);
  }
  n_ = static_cast<int16_t>(n);
  KeepEnds();
}

int NavCorridor::FindCorners(float* verts, unsigned char* flags, NavPolyRef* refs, int maxCorners,
                             const dtNavMeshQuery* query, const NavGraph* graph) const {
  if (n_ == 0) return 0;
  int n = 0;
  NavStraightPath(graph, *query, pos_, target_, path(), n_, verts, flags, refs, &n, maxCorners);
  // Corners on the position itself are no corners.
  int skip = 0;
  while (skip < n && !(flags[skip] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) &&
         dtVdist2DSqr(&verts[skip * 3], pos_) <= kMinCornerDistance * kMinCornerDistance)
    ++skip;
  if (skip > 0) {
    n -= skip;
    std::memmove(flags, flags + skip, static_cast<size_t>(n));
    std::memmove(refs, refs + skip, static_cast<size_t>(n) * sizeof(NavPolyRef));
    std::memmove(verts, verts + skip * 3, static_cast<size_t>(n) * 3 * sizeof(float));
  }
  // Nothing past an off-mesh link's start.
  for (int i = 0; i < n; ++i)
    if (flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) return i + 1;
  return n;
}

bool NavCorridor::InFirstPolygon(const float* p, const dtNavMeshQuery* query) {
  static_assert(kMaxOutline == DT_VERTS_PER_POLYGON);
  if (outline_of_ != first_) {  // entered another polygon: read its outline from the mesh once
    outline_of_ = first_;
    outline_n_ = 0;
    level_y_ = std::numeric_limits<float>::infinity();
    const dtNavMesh* mesh = query->getAttachedNavMesh();
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (mesh && dtStatusSucceed(mesh->getTileAndPolyByRef(first_, &tile, &poly)) &&
        poly->getType() == DT_POLYTYPE_GROUND) {
      outline_n_ = poly->vertCount;  // at most kMaxOutline
      for (int i = 0; i < outline_n_; ++i)
        Copy3(&outline_[i * 3], &tile->verts[poly->verts[i] * 3]);
    }
  }
  return outline_n_ > 0 && dtVisfinite(p) && PointInOutline(p, outline_, outline_n_);
}

int NavCorridor::FirstRound(const float* to, const dtNavMeshQuery* query,
                            const dtQueryFilter* filter, float* result, NavPolyRef* visited) const {
  // moveAlongSurface's first round, operation for operation: the walls of the first polygon
  // and the neighbours it queues. A crowd pressed against a building pushes its outer ring
  // into the wall every step; most other moves end in a neighbour.
  if (outline_n_ == 0 || outline_of_ != first_ || !filter || !dtVisfinite(pos_) || !dtVisfinite(to))
    return 0;
  const dtNavMesh* mesh = query->getAttachedNavMesh();
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  if (!mesh) return 0;
  mesh->getTileAndPolyByRefUnsafe(first_, &tile, &poly);
  float searchPos[3];
  dtVlerp(searchPos, pos_, to, 0.5f);
  const float searchRadSqr = dtSqr(dtVdist(pos_, to) / 2.0f + 0.001f);
  float bestDist = std::numeric_limits<float>::max();
  bool walled = false;
  // The queue Detour's search goes on with, in its order.
  constexpr int kMaxNeis = 8;  // Detour's, per edge
  constexpr int kMaxQueued = 12;
  struct Queued {
    NavPolyRef ref;
    const dtMeshTile* tile;
    const dtPoly* poly;
  };
  Queued queued[kMaxQueued];
  int nq = 0;
  const int n = outline_n_;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    Queued neis[kMaxNeis];
    int nneis = 0;
    if (poly->neis[j] & DT_EXT_LINK) {
      for (unsigned int k = poly->firstLink; k != DT_NULL_LINK; k = tile->links[k].next) {
        const dtLink& link = tile->links[k];
        if (link.edge != j || link.ref == 0) continue;
        Queued q{link.ref, nullptr, nullptr};
        mesh->getTileAndPolyByRefUnsafe(link.ref, &q.tile, &q.poly);
        if (NavPassesFilter(*filter, *q.poly) && nneis < kMaxNeis) neis[nneis++] = q;
      }
    } else if (poly->neis[j]) {
      const unsigned int idx = static_cast<unsigned int>(poly->neis[j] - 1);
      if (NavPassesFilter(*filter, tile->polys[idx]))
        neis[nneis++] = {mesh->getPolyRefBase(tile) | idx, tile, &tile->polys[idx]};
    }
    const float* vj = &outline_[j * 3];
    const float* vi = &outline_[i * 3];
    float tseg;
    if (nneis == 0) {
      const float distSqr = dtDistancePtSegSqr2D(to, vj, vi, tseg);
      if (distSqr < bestDist) {
        dtVlerp(result, vj, vi, tseg);
        bestDist = distSqr;
        walled = true;
      }
    } else if (dtDistancePtSegSqr2D(searchPos, vj, vi, tseg) <= searchRadSqr) {
      for (int k = 0; k < nneis; ++k) {
        if (neis[k].ref == first_) continue;  // already closed
        if (nq == kMaxQueued) return 0;
        queued[nq++] = neis[k];
      }
    }
  }
  if (nq == 0) {
    if (!walled) return 0;
    visited[0] = first_;
    return 1;
  }
  // The search pops the queued neighbours in turn, and stops at the first that holds `to`;
  // the ones they queue come after them all.
  for (int k = 0; k < nq; ++k) {
    const Queued& q = queued[k];
    const int nv = q.poly->vertCount;
    float verts[kMaxOutline * 3];
    for (int v = 0; v < nv; ++v) Copy3(&verts[v * 3], &q.tile->verts[q.poly->verts[v] * 3]);
    if (PointInOutline(to, verts, nv)) {
      Copy3(result, to);
      visited[0] = first_;
      visited[1] = q.ref;
      return 2;
    }
  }
  return 0;
}

bool NavCorridor::FirstPolygonLevel(const NavLevelHeights* level, float* out) {
  if (!level) return false;
  if (outline_of_ != first_) return level->Get(first_, out);
  if (std::isinf(level_y_)) {
    float y = 0;
    level_y_ = level->Get(first_, &y) ? y : std::numeric_limits<float>::quiet_NaN();
  }
  if (std::isnan(level_y_)) return false;
  *out = level_y_;
  return true;
}

bool NavCorridor::Mirrors(const NavGraph* graph, const dtNavMeshQuery* query) {
  return graph && graph->Mirrors(*query);
}

bool NavCorridor::HasVertex(int i, const float* v, const dtNavMeshQuery* query,
                            const NavGraph* graph) const {
  if (graph) return i >= 0 && i < n_ && graph->HasVertex(buf_[begin_ + i], v);
  const dtNavMesh* mesh = query->getAttachedNavMesh();
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  if (!mesh || i < 0 || i >= n_ ||
      dtStatusFailed(mesh->getTileAndPolyByRef(buf_[begin_ + i], &tile, &poly)) ||
      poly->getType() != DT_POLYTYPE_GROUND)
    return false;
  for (int k = 0; k < poly->vertCount; ++k) {
    const float* p = &tile->verts[poly->verts[k] * 3];
    if (p[0] == v[0] && p[1] == v[1] && p[2] == v[2]) return true;
  }
  return false;
}

int NavCorridor::FirstWithVertex(const float* v, const dtNavMeshQuery* query,
                                 const NavGraph* graph) const {
  if (!Mirrors(graph, query)) graph = nullptr;
  // A corner lies some way down a long corridor: the outlines ahead are asked for early.
  constexpr int kAhead = 6;
  for (int i = 0, ahead = 0; i < n_; ++i) {
    for (; graph && ahead < n_ && ahead <= i + kAhead; ++ahead)
      graph->PrefetchOutline(buf_[begin_ + ahead]);
    if (HasVertex(i, v, query, graph)) return i;
  }
  return -1;
}

int NavCorridor::LastWithVertex(const float* v, int from, const dtNavMeshQuery* query,
                                const NavGraph* graph) const {
  if (!Mirrors(graph, query)) graph = nullptr;
  int i = from;
  while (i + 1 < n_ && HasVertex(i + 1, v, query, graph)) ++i;
  return i;
}

bool NavCorridor::OutsideAt(const float* v, int first, int last, const dtNavMeshQuery* query,
                            float* out) const {
  const dtNavMesh* mesh = query->getAttachedNavMesh();
  if (!mesh || first < 0 || last < first || last >= n_) return false;
  // One polygon of the fan round v: its edges at v run from v to `before` and to `after`.
  struct Fan {
    const dtMeshTile* tile;
    const dtPoly* poly;
    int at;  // index of v among the polygon's vertices
    float before[2], after[2];
  };
  const auto load = [&](int i, Fan& f) {
    if (dtStatusFailed(mesh->getTileAndPolyByRef(buf_[begin_ + i], &f.tile, &f.poly)) ||
        f.poly->getType() != DT_POLYTYPE_GROUND)
      return false;
    const int n = f.poly->vertCount;
    f.at = -1;
    for (int k = 0; k < n && f.at < 0; ++k) {
      const float* p = &f.tile->verts[f.poly->verts[k] * 3];
      if (p[0] == v[0] && p[1] == v[1] && p[2] == v[2]) f.at = k;
    }
    if (f.at < 0) return false;
    const float* b = &f.tile->verts[f.poly->verts[(f.at + n - 1) % n] * 3];
    const float* a = &f.tile->verts[f.poly->verts[(f.at + 1) % n] * 3];
    f.before[0] = b[0] - v[0];
    f.before[1] = b[2] - v[2];
    f.after[0] = a[0] - v[0];
    f.after[1] = a[2] - v[2];
    return true;
  };
  // The edge of f at v that is not the portal to `other` (a polygon of the corridor).
  const auto outer = [&](const Fan& f, NavPolyRef other, const float*& e) {
    for (unsigned int k = f.poly->firstLink; k != DT_NULL_LINK; k = f.tile->links[k].next) {
      const dtLink& link = f.tile->links[k];
      if (link.ref != other) continue;
      if (link.side != 0xff && (link.bmin != 0 || link.bmax != 255)) return false;
      const int n = f.poly->vertCount;
      if (link.edge == f.at)
        e = f.before;  // the portal runs v -> after
      else if (link.edge == (f.at + n - 1) % n)
        e = f.after;  // the portal runs before -> v
      else
        return false;
      return true;
    }
    return false;
  };
  Fan a, b;
  if (!load(first, a) || !load(last, b)) return false;
  const float* e1 = a.before;
  const float* e2 = a.after;
  if (last > first &&
      (!outer(a, buf_[begin_ + first + 1], e1) || !outer(b, buf_[begin_ + last - 1], e2)))
    return false;
  const float l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1]);
  const float l2 = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1]);
  if (l1 <= 0 || l2 <= 0) return false;
  // Between two edges narrower than a half turn: inside them when the fan is wider.
  out[0] = e1[0] / l1 + e2[0] / l2;
  out[1] = e1[1] / l1 + e2[1] / l2;
  if (out[0] * out[0] + out[1] * out[1] < 1e-6f) return false;
  const auto cross = [](const float* p, const float* q) { return p[0] * q[1] - p[1] * q[0]; };
  for (int i = first; i <= last; ++i) {  // not in a polygon of the fan
    Fan f;
    if (!load(i, f)) return false;
    const float s = cross(f.before, f.after);
    const float sw = cross(f.before, out), ws = cross(out, f.after);
    if (s == 0 || ((sw > 0) == (s > 0) && (ws > 0) == (s > 0)) || sw == 0 || ws == 0) return false;
  }
  return true;
}

float NavCorridor::StraightClearance(const float* a, const float* dir, int first, int last,
                                     const dtNavMeshQuery* query, const NavGraph* graph) const {
  if (first < 0 || last < first || last >= n_) return 0;
  if (!Mirrors(graph, query)) graph = nullptr;
  const dtNavMesh* mesh = query->getAttachedNavMesh();
  if (!mesh && !graph) return 0;
  // Signed distance (x, z) of a point from the line.
  const auto side = [&](const float* p) { return dir[0] * (p[2] - a[2]) - dir[2] * (p[0] - a[0]); };
  float clear = std::numeric_limits<float>::max();
  // The portal from the polygon before `next` into it, as Detour's string-pulling sees it
  // (the graph keeps them in its pull tables): false when either is no ground polygon.
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  int flat = -1;
  const auto portal = [&](NavPolyRef next, float* left, float* right) {
    if (graph) {
      const int to = graph->PolyIndex(next);
      const auto u = static_cast<size_t>(flat);
      if (graph->poly_type[u] != DT_POLYTYPE_GROUND || to < 0 ||
          graph->poly_type[static_cast<size_t>(to)] != DT_POLYTYPE_GROUND)
        return false;
      const NavGraph::PullLink* link = nullptr;
      for (int k = graph->pull_begin[u]; k < graph->pull_begin[u + 1] && !link; ++k)
        if (graph->pull_links[static_cast<size_t>(k)].ref == next)
          link = &graph->pull_links[static_cast<size_t>(k)];
      if (!link || !link->ok) return false;
      Copy3(left, link->left);
      Copy3(right, link->right);
      flat = to;
      return true;
    }
    const dtMeshTile* nextTile = nullptr;
    const dtPoly* nextPoly = nullptr;
    if (poly->getType() != DT_POLYTYPE_GROUND ||
        dtStatusFailed(mesh->getTileAndPolyByRef(next, &nextTile, &nextPoly)) ||
        nextPoly->getType() != DT_POLYTYPE_GROUND)
      return false;
    const dtLink* link = nullptr;
    for (unsigned int k = poly->firstLink; k != DT_NULL_LINK; k = tile->links[k].next)
      if (tile->links[k].ref == next) {
        link = &tile->links[k];
        break;
      }
    if (!link) return false;
    const float* v0 = &tile->verts[poly->verts[link->edge] * 3];
    const float* v1 = &tile->verts[poly->verts[(link->edge + 1) % poly->vertCount] * 3];
    Copy3(left, v0);
    Copy3(right, v1);
    if (link->side != 0xff && (link->bmin != 0 || link->bmax != 255)) {  // part of a tile's edge
      const float s = 1.0f / 255.0f;
      dtVlerp(left, v0, v1, static_cast<float>(link->bmin) * s);
      dtVlerp(right, v0, v1, static_cast<float>(link->bmax) * s);
    }
    tile = nextTile;
    poly = nextPoly;
    return true;
  };
  if (graph) {
    flat = graph->PolyIndex(buf_[begin_ + first]);
    if (flat < 0) return 0;
  } else if (dtStatusFailed(mesh->getTileAndPolyByRef(buf_[begin_ + first], &tile, &poly))) {
    return 0;
  }
  for (int i = first + 1; i <= last; ++i) {
    float left[3], right[3];
    if (!portal(buf_[begin_ + i], left, right)) return 0;
    const float dl = side(left), dr = side(right);
    if (!((dl < 0 && dr > 0) || (dl > 0 && dr < 0))) return 0;  // the line misses the portal
    clear = std::min(clear, std::min(std::fabs(dl), std::fabs(dr)));
  }
  return clear;
}

bool NavCorridor::MovePosition(const float* to, const dtNavMeshQuery* query,
                               const dtQueryFilter* filter, const NavLevelHeights* level) {
  if (n_ == 0) return false;
  float result[3];
  NavPolyRef visited[kMaxVisited];
  int nv = 0;
  if (InFirstPolygon(to, query)) {
    // What moveAlongSurface answers for a move that ends in the polygon it starts in, without
    // its search: most steps of a walking agent stay in one polygon.
    Copy3(result, to);
    visited[0] = first_;
    nv = 1;
  } else if ((nv = FirstRound(to, query, filter, result, visited)) > 0) {
    // What moveAlongSurface would answer, found without its search.
  } else if (dtStatusFailed(query->moveAlongSurface(first_poly(), pos_, to, filter, result, visited,
                                                    &nv, kMaxVisited))) {
    return false;
  }
  // The corridor goes on from the furthest of its polygons the move went through (visited[0]
  // is where it started, visited[nv - 1] where it ended); the polygons of the move after that
  // one go in front. Polygons are unique, so the scan stops once every one is placed.
  const bool stayed = nv == 1 && visited[0] == first_;  // in the first polygon: no change
  int fp = -1, fv = -1;
  if (!stayed) LastVisited(visited, nv, false, &fp, &fv);
  moved_along_ = stayed || (fp >= 0 && fv == nv - 1);
  if (fp >= 0) {
    const int req = nv - fv;  // visited[fv .. nv) reversed, visited[fv] being path[fp]
    const int orig = fp + 1;
    int size = n_ - orig;
    if (req + size > kMaxPolys) size = kMaxPolys - req;
    int begin = begin_ + orig - req;
    if (begin < 0) {  // no room in front: move the rest back, into a larger buffer if need be
      begin = kFront;
      if (kFront + req + size <= cap_) {
        CopyPolys(buf_ + begin + req, buf_ + begin_ + orig, size);
      } else {
        const int cap = CapacityFor(req + size);
        NavPolyRef* buf = NewBuffer(cap);
        CopyPolys(buf + begin + req, buf_ + begin_ + orig, size);
        Adopt(buf, static_cast<int16_t>(cap));
      }
    }
    for (int i = 0; i < req; ++i) buf_[begin + i] = visited[nv - 1 - i];
    begin_ = static_cast<int16_t>(begin);
    n_ = static_cast<int16_t>(req + size);
    KeepEnds();
  }
  // Stay on the surface.
  float h = pos_[1];
  if (!FirstPolygonLevel(level, &h)) query->getPolyHeight(first_poly(), result, &h);
  result[1] = h;
  Copy3(pos_, result);
  return true;
}

void NavCorridor::LastVisited(const NavPolyRef* visited, int nv, bool fromBack, int* fp,
                              int* fv) const {
  int found = 0;
  for (int k = 0; k < n_ && found < nv; ++k) {
    const int i = fromBack ? n_ - 1 - k : k;
    const NavPolyRef p = buf_[begin_ + i];
    for (int j = 0; j < nv; ++j)
      if (visited[j] == p) {
        *fp = i;
        *fv = j;
        ++found;
        break;
      }
  }
}

void NavCorridor::ApplyTargetMove(const float* result, const NavPolyRef* visited, int nv) {
  if (n_ == 0) return;
  // The corridor is kept up to the first of its polygons the move went through; the move's
  // polygons after that one follow it. Scanned from the end, where the move starts.
  int fp = -1, fv = -1;
  if (!(nv == 1 && visited[0] == last_))  // stayed in the last polygon: no change
    LastVisited(visited, nv, true, &fp, &fv);
  if (fp >= 0) {
    const int ppos = fp + 1, vpos = fv + 1;
    const int count = std::min(nv - vpos, kMaxPolys - ppos);
    if (begin_ + ppos + count > cap_) {
      // No room behind: move the corridor forward, into a larger buffer if need be.
      if (kFront + ppos + count <= cap_) {
        CopyPolys(buf_ + kFront, buf_ + begin_, ppos);
      } else {
        const int cap = CapacityFor(ppos + count);
        NavPolyRef* buf = NewBuffer(cap);
        CopyPolys(buf + kFront, buf_ + begin_, ppos);
        Adopt(buf, static_cast<int16_t>(cap));
      }
      begin_ = kFront;
    }
    for (int i = 0; i < count; ++i) buf_[begin_ + ppos + i] = visited[vpos + i];
    n_ = static_cast<int16_t>(ppos + count);
    KeepEnds();
  }
  Copy3(target_, result);
}

bool NavCorridor::MoveOverOffMeshLink(NavPolyRef link, NavPolyRef* refs, float* start, float* end,
                                      const dtNavMeshQuery* query) {
  if (n_ == 0) return false;
  // As dtPathCorridor: walk up to and over the link.
  NavPolyRef prev = 0, poly = first_poly();
  int at = 0;
  while (at < n_ && poly != link) {
    prev = poly;
    poly = buf_[begin_ + at];
    ++at;
  }
  if (at == n_) return false;
  begin_ = static_cast<int16_t>(begin_ + at);
  n_ = static_cast<int16_t>(n_ - at);
  KeepEnds();
  refs[0] = prev;
  refs[1] = poly;
  const dtNavMesh* mesh = query->getAttachedNavMesh();
  if (!mesh ||
      dtStatusFailed(mesh->getOffMeshConnectionPolyEndPoints(refs[0], refs[1], start, end)))
    return false;
  Copy3(pos_, end);
  return true;
}

}  // namespace ht

#include "platform/navigation/path_planner.hpp"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/navigation/nav_search_tree.hpp"
#include "platform/navigation/nav_tuning.hpp"

namespace ht {

using namespace nav_tuning;

namespace {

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

bool SameBits(const Vector3& a, const Vector3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// A tree's memo pools are sized once, when it is first grown, so no step allocates for them:
/// one item of the corridor pool per kCrossingsPerChainItem crossings, one corner per
/// kCrossingsPerCorner, and no fewer than the floors (a small town's one tree reads a
/// few thousand corridors in a step). A step that would overfill a pool adds nothing to it;
/// a kept tree past three quarters of either starts over. Neither changes a corridor: a tree
/// reads the same however far grown, and the memos only spare reading it again.
constexpr size_t kCrossingsPerChainItem = 4;
constexpr size_t kCrossingsPerCorner = 16;
constexpr size_t kChainPoolFloor = 16384;
constexpr size_t kCornerPoolFloor = 4096;

bool OverThreeQuarters(size_t size, size_t capacity) { return size > capacity / 4 * 3; }

}  // namespace

PathPlanner::PathPlanner(const NavMeshBuildSettings& settings, NavStats& stats)
    : settings_(settings), stats_(&stats) {}

PathPlanner::~PathPlanner() = default;

bool PathPlanner::Attach(const dtNavMesh& mesh, dtNavMeshQuery& query,
                         const dtQueryFilter& filter) {
  query_ = &query;
  filter_ = &filter;
  if (!graph_.Build(mesh, filter)) return false;
  locator_.Build(mesh, filter, mesh.getTile(0)->header->walkableClimb);
  return true;
}

void PathPlanner::Detach() {
  query_ = nullptr;
  ForgetTrees();
  graph_.Clear();
  locator_.Clear();
}

void PathPlanner::EndStep() {
  dests_.clear();
  trees_used_ = 0;
  ++step_;
}

void PathPlanner::ForgetTrees() {
  for (KeptTree& k : trees_) k.valid = false;
}

NavPolyRef PathPlanner::FindNearest(Vector3 p, Vector3 halfExtents, Vector3* onSurface) const {
  if (!query_) return 0;
  dtPolyRef ref = 0;
  Vector3 on;
  if (locator_.Locate(p, halfExtents.y, *query_, &ref, &on)) {
    if (onSurface) *onSurface = on;
    return ref;
  }
  float nearest[3];
  if (dtStatusFailed(query_->findNearestPoly(F(p), F(halfExtents), filter_, &ref, nearest)))
    return 0;
  if (ref && onSurface) *onSurface = V(nearest);
  return ref;
}

void PathPlanner::FillPath(NavPolyRef startRef, Vector3 startPos, Vector3 to, uint64_t meshVersion,
                           NavMeshPath& path) {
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
  path.mesh_version_ = meshVersion;
  path.status =
      r == PlanResult::Complete ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
}

bool PathPlanner::StraightPath(Vector3 start, Vector3 end, const NavPolyRef* polys, int npolys,
                               std::vector<Vector3>& corners) const {
  float pts[kNavMaxPathPolys * 3];
  int n = 0;
  if (dtStatusFailed(NavStraightPath(&graph_, *query_, F(start), F(end), polys, npolys, pts,
                                     nullptr, nullptr, &n, kNavMaxPathPolys)))
    return false;
  corners.clear();
  for (int i = 0; i < n; ++i) corners.push_back(V(&pts[i * 3]));
  return n > 0;
}

void PathPlanner::PullString(Vector3 start, Vector3 end, const int32_t* crossings, int ncrossings,
                             std::vector<Vector3>& corners, NavSearchTree* tree) {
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
  const auto turn = [&](const Vector3& at, int index, uint32_t side)
      __attribute__((always_inline)) {
    const Vector3& last = corners.back();  // the turn itself, unless it was dropped as a repeat
    if (!tree || index >= ncrossings || last.x != at.x || last.y != at.y || last.z != at.z)
      return false;
    const uint32_t key = static_cast<uint32_t>(crossings[index]) * 2 + side;
    const NavSearchTree::Run& m = tree->memo[key];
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
  // The funnel's points are read where they lie (the portals, start, end), not copied: a step
  // that narrows the funnel moves a pointer. Each test is Detour's; where Detour asks
  // "equal to the apex, or inside", the inside test goes first, as it mostly holds and either
  // answer is the same.
  const NavGraph::Portal* const portals = graph_.cross_portal.data();
  const Vector3* apex = &start;
  const Vector3 *left = &start, *right = &start;
  int apexIndex = 0, leftIndex = 0, rightIndex = 0;
  for (int i = 0; i <= ncrossings; ++i) {
    const Vector3 *l = &end, *r = &end;
    if (i < ncrossings) {
      const NavGraph::Portal& p = portals[crossings[i]];
      l = &p.left;
      r = &p.right;
      // Starting right on the first portal: skip it.
      if (i == 0 && DistancePtSegSqr2D(*apex, *l, *r) < 0.001f * 0.001f) continue;
    }
    if (dtTriArea2D(F(*apex), F(*right), F(*r)) <= 0.0f) {
      if (dtTriArea2D(F(*apex), F(*left), F(*r)) > 0.0f || dtVequal(F(*apex), F(*right))) {
        right = r;
        rightIndex = i;
      } else {
        apex = left;  // the left side becomes a corner: restart the funnel from it
        apexIndex = leftIndex;
        append(*apex);
        if (turn(*apex, apexIndex, 0)) break;
        left = right = apex;
        leftIndex = rightIndex = apexIndex;
        i = apexIndex;
        continue;
      }
    }
    if (dtTriArea2D(F(*apex), F(*left), F(*l)) >= 0.0f) {
      if (dtTriArea2D(F(*apex), F(*right), F(*l)) < 0.0f || dtVequal(F(*apex), F(*left))) {
        left = l;
        leftIndex = i;
      } else {
        apex = right;
        apexIndex = rightIndex;
        append(*apex);
        if (turn(*apex, apexIndex, 1)) break;
        left = right = apex;
        leftIndex = rightIndex = apexIndex;
        i = apexIndex;
        continue;
      }
    }
  }
  if (!replayed) append(end);
  if (!tree || turns.empty()) return;
  if (tree->memo_corners.size() + corners.size() > tree->memo_corners.capacity()) {
    ++stats_->memo_full;
    return;
  }
  // Each turn of this corridor now has its corners for the next corridor through it.
  const auto base = static_cast<uint32_t>(tree->memo_corners.size());
  tree->memo_corners.insert(tree->memo_corners.end(), corners.begin(), corners.end());
  const auto total = static_cast<uint32_t>(corners.size());
  for (const auto& [key, upTo] : turns) {
    NavSearchTree::Run& m = tree->memo[key];
    if (m.stamp == tree->epoch) continue;  // the same turn twice in one corridor
    m.stamp = tree->epoch;
    m.at = base + upTo;
    m.count = total - upTo;
  }
}

// ---------------------------------------------------------------------------------------------
// Shared planning

PathPlanner::Destination* PathPlanner::LookupDestination(Vector3 dest) {
  if (!query_) return nullptr;
  for (Destination& d : dests_)
    if ((d.point - dest).sqrMagnitude() < kSameDestination * kSameDestination) return &d;
  Destination e;
  e.point = dest;
  e.end_ref = FindNearest(
      dest, Vector3(kDestSnapHorizontal, settings_.agentHeight, kDestSnapHorizontal), &e.end_pos);
  if (dests_.size() >= kMaxDestinationsPerStep) {
    overflow_ = e;  // too many destinations this step: this one searches alone
    return &overflow_;
  }
  dests_.push_back(e);
  return &dests_.back();
}

PathPlanner::PlanResult PathPlanner::Plan(NavPolyRef startRef, Vector3 startPos, Vector3 dest,
                                          NavPolyRef* polys, int* npolys, Vector3* endPos,
                                          bool* shared) {
  *npolys = 0;
  scratch_tree_ = nullptr;
  if (shared) *shared = false;
  Destination* d = LookupDestination(dest);
  if (!d || !d->end_ref) return PlanResult::Invalid;
  ++d->requests;
  const Vector3 endTarget = d->end_pos;
  bool found = false;
  // The second request for one destination in a step starts a shared tree.
  if (d->requests >= 2 && d != &overflow_ && (d->tree >= 0 || trees_used_ < kMaxTreesPerStep)) {
    const int start = graph_.PolyIndex(startRef);
    NavSearchTree* tree = start >= 0 ? &TreeFor(*d) : nullptr;
    if (tree && ReadCorridor(*tree, start, startPos, polys, npolys)) {
      ++stats_->shared_corridors;
      found = true;
      if (shared) *shared = true;
      // The memo holds corners that end at the tree's destination: only whole corridors use it.
      scratch_tree_ = scratch_whole_ ? tree : nullptr;
    }
  }
  if (!found) {
    ++stats_->lone_searches;
    const int from = graph_.lone_ready ? graph_.PolyIndex(startRef) : -1;
    const int to = from >= 0 ? graph_.PolyIndex(d->end_ref) : -1;
    if (to >= 0 && std::isfinite(startPos.x) && std::isfinite(startPos.y) &&
        std::isfinite(startPos.z)) {
      lone_.Find(graph_, from, to, startPos, endTarget, polys, npolys, kNavMaxPathPolys,
                 kQueryNodes);
    } else {
      query_->findPath(startRef, d->end_ref, F(startPos), F(endTarget), filter_, polys, npolys,
                       kNavMaxPathPolys);
    }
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

NavSearchTree& PathPlanner::TreeFor(Destination& d) {
  if (d.tree >= 0) return *trees_[static_cast<size_t>(d.tree)].tree;
  ++trees_used_;
  const size_t crossings = graph_.cross_from.size();
  // The same point in an earlier step: the same seeds, so the same tree.
  for (size_t i = 0; i < trees_.size(); ++i) {
    KeptTree& k = trees_[i];
    if (!k.valid || !SameBits(k.point, d.point)) continue;
    const NavSearchTree& t = *k.tree;
    if (OverThreeQuarters(t.chain_cross.size(), t.chain_cross.capacity()) ||
        OverThreeQuarters(t.memo_corners.size(), t.memo_corners.capacity()))
      break;  // its memos are nearly full: start it over below
    k.used = step_;
    d.tree = static_cast<int>(i);
    ++stats_->kept_trees;
    return *k.tree;
  }
  // Otherwise a slot no other destination of this step reads: a free one, a new one while
  // there is room, else the one unused longest. A slot for this point, stale, goes first.
  size_t slot = trees_.size();
  for (size_t i = 0; i < trees_.size(); ++i) {
    const KeptTree& k = trees_[i];
    if (k.used == step_) continue;
    if (!k.valid || SameBits(k.point, d.point)) {
      slot = i;
      break;
    }
    if (trees_.size() < kMaxTreesPerStep) continue;
    if (slot == trees_.size() || k.used < trees_[slot].used) slot = i;
  }
  if (slot == trees_.size()) trees_.push_back({std::make_unique<NavSearchTree>(), {}, false, 0});
  KeptTree& k = trees_[slot];
  k.point = d.point;
  k.valid = true;
  k.used = step_;
  d.tree = static_cast<int>(slot);
  NavSearchTree& t = *k.tree;
  const int end = graph_.PolyIndex(d.end_ref);
  t.Begin(static_cast<int>(crossings), end);
  t.chain_cross.reserve(std::max(kChainPoolFloor, crossings / kCrossingsPerChainItem));
  t.chain_into.reserve(t.chain_cross.capacity());
  t.memo_corners.reserve(std::max(kCornerPoolFloor, crossings / kCrossingsPerCorner));
  // Seeds: every way into the destination polygon, costed straight to the destination.
  const auto e = static_cast<size_t>(end);
  for (int c = graph_.in_begin[e]; c < graph_.in_begin[e + 1]; ++c)
    t.Offer(c,
            Vector3::Distance(graph_.cross_mid[static_cast<size_t>(c)], d.end_pos) *
                graph_.poly_cost[e],
            -1);
  ++stats_->shared_trees;
  return t;
}

bool PathPlanner::ReadCorridor(NavSearchTree& t, int startIndex, Vector3 startPos,
                               NavPolyRef* polys, int* npolys) {
  scratch_cross_.clear();
  scratch_whole_ = false;
  const auto s = static_cast<size_t>(startIndex);
  if (startIndex == t.end) {  // convex: straight there
    polys[0] = graph_.poly_refs[s];
    *npolys = 1;
    return true;
  }
  // The first step leaves the start polygon by the crossing with the least (way from the start
  // to its midpoint + its cost), the first in the polygon's order on a tie. Settled crossings
  // have their final cost and the heap holds nothing cheaper than its top, so the tree grows
  // only until its top costs more than the best first step found: then every crossing that
  // could tie is settled, and the choice is the same however far the tree had grown before.
  const float startCost = graph_.poly_cost[s];
  float best = std::numeric_limits<float>::infinity();
  int32_t first = -1;
  const auto pick = [&] {
    for (int o = graph_.out_begin[s]; o < graph_.out_begin[s + 1]; ++o) {
      const auto k = static_cast<size_t>(graph_.out_cross[static_cast<size_t>(o)]);
      if (!t.Closed(k) || t.Cost(k) >= best) continue;
      const float v = Vector3::Distance(startPos, graph_.cross_mid[k]) * startCost + t.Cost(k);
      if (v < best) {
        best = v;
        first = static_cast<int32_t>(k);
      }
    }
  };
  pick();
  // A crossing out of the start settled while growing is weighed as pick() would weigh it, so
  // pick() need not run again, unless one ties the best: then the polygon's order decides.
  bool tied = false;
  int64_t settled = 0;
  while (t.Settle() && t.TopCost() <= best) {
    const auto [c, k] = t.Pop();
    const auto uk = static_cast<size_t>(k);
    ++settled;
    if (static_cast<size_t>(graph_.cross_from[uk]) == s) {
      const float v = Vector3::Distance(startPos, graph_.cross_mid[uk]) * startCost + c;
      if (v < best) {
        best = v;
        first = k;
        tied = false;
      } else if (v == best) {
        tied = true;
      }
    }
    const NavGraph::TreeStep* e = graph_.steps.data() + graph_.step_begin[uk];
    const NavGraph::TreeStep* const stop = graph_.steps.data() + graph_.step_begin[uk + 1];
    // A crossing reached for the first time is settled a while later: its steps are asked
    // for from memory now.
    for (; e != stop; ++e)
      if (t.Offer(e->to, c + e->cost, k))
        __builtin_prefetch(graph_.steps.data() + graph_.step_begin[static_cast<size_t>(e->to)]);
  }
  stats_->tree_expansions += settled;
  if (tied) {
    best = std::numeric_limits<float>::infinity();
    first = -1;
    pick();
  }
  if (first < 0) return false;  // not connected to the destination
  // The crossings from `first` down the tree, until one whose chain an earlier corridor read;
  // the polygons they enter with them (a known chain's are copied whole).
  const auto most = static_cast<size_t>(kNavMaxPathPolys - 1);
  const NavPolyRef* const into = graph_.cross_into_ref.data();
  int n = 0;
  polys[n++] = graph_.poly_refs[s];
  int32_t k = first;
  while (k >= 0 && scratch_cross_.size() < most) {
    const NavSearchTree::Run& ch = t.chain[static_cast<size_t>(k)];
    if (ch.stamp == t.epoch) {
      const size_t take = std::min<size_t>(ch.count, most - scratch_cross_.size());
      const size_t was = scratch_cross_.size();
      scratch_cross_.resize(was + take);
      std::memcpy(scratch_cross_.data() + was, t.chain_cross.data() + ch.at,
                  take * sizeof(int32_t));
      std::memcpy(polys + n, t.chain_into.data() + ch.at, take * sizeof(NavPolyRef));
      n += static_cast<int>(take);
      k = take == ch.count ? -1 : t.chain_cross[ch.at + take];
      break;
    }
    scratch_cross_.push_back(k);
    polys[n++] = into[static_cast<size_t>(k)];
    k = t.Next(static_cast<size_t>(k));
  }
  scratch_whole_ = k < 0;
  // A corridor that starts on a known chain adds nothing to the memo.
  const auto total = static_cast<uint32_t>(scratch_cross_.size());
  const bool known = t.chain[static_cast<size_t>(first)].stamp == t.epoch;
  const bool fits = t.chain_cross.size() + total <= t.chain_cross.capacity();
  stats_->memo_full += scratch_whole_ && !known && !fits;
  if (scratch_whole_ && !known && fits) {
    // Every crossing walked now knows its chain.
    const auto base = static_cast<uint32_t>(t.chain_cross.size());
    t.chain_cross.insert(t.chain_cross.end(), scratch_cross_.begin(), scratch_cross_.end());
    t.chain_into.insert(t.chain_into.end(), polys + 1, polys + 1 + total);
    for (uint32_t i = 0; i < total; ++i) {
      NavSearchTree::Run& ch = t.chain[static_cast<size_t>(scratch_cross_[i])];
      if (ch.stamp == t.epoch) break;  // the copied rest
      ch = {t.epoch, base + i, total - i};
    }
  }
  *npolys = n;
  return true;
}

}  // namespace ht

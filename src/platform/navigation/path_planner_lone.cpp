/*
 * Runs A* over the graph's polygons for one request and writes the corridor from start to goal, or
 * towards the polygon nearest the goal when the goal is not reached. Find pops the cheapest entry
 * of a binary heap, offers its neighbours, and finally follows parent indices back. Nodes, heap
 * and slots persist between calls; an epoch in each node's mark makes old entries stale without
 * clearing them.
 */
#include "platform/navigation/path_planner_lone.hpp"

#include <cmath>
#include <limits>

namespace ht {

namespace {

constexpr float kHeuristicScale = 0.999f;  // Detour's H_SCALE

/// dtVdist, operation for operation.
inline float Dist(const Vector3& a, const Vector3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Moves a hole up from i and drops e into it, updating slot_ with each move so Find can later
// locate an open node. The strict comparison leaves equal totals where they are.
void NavLoneSearch::BubbleUp(int i, Entry e) {
  Entry* const h = heap_.data();
  int32_t* const slot = slot_.data();
  // (i - 1) / 2 for i > 0, as a shift; the parent of 0 is never read.
  const auto parentOf = [](int j) { return static_cast<int>(static_cast<unsigned>(j - 1) >> 1); };
  int parent = parentOf(i);
  while (i > 0 && h[parent].total > e.total) {
    h[i] = h[parent];
    slot[h[i].node] = i;
    i = parent;
    parent = parentOf(i);
  }
  h[i] = e;
  slot[e.node] = i;
}

// Sinks the hole to the bottom along the cheaper children without comparing e, then lets BubbleUp
// raise e to its place.
void NavLoneSearch::TrickleDown(int i, Entry e) {
  Entry* const h = heap_.data();
  int32_t* const slot = slot_.data();
  int child = i * 2 + 1;
  while (child < size_) {
    // Past the last entry stands kEnd, which no total exceeds: the lone child is taken.
    child += h[child].total > h[child + 1].total;
    h[i] = h[child];
    slot[h[i].node] = i;
    i = child;
    child = i * 2 + 1;
  }
  BubbleUp(i, e);
}

void NavLoneSearch::Find(const NavGraph& g, int start, int end, Vector3 startPos, Vector3 endPos,
                         NavPolyRef* path, int* npath, int maxPath, int maxNodes) {
  *npath = 0;
  if (start == end) {
    path[0] = g.poly_refs[static_cast<size_t>(start)];
    *npath = 1;
    return;
  }
  // Restarting before the counter could wrap keeps an old mark from matching a new epoch. Epochs
  // advance by kFlags + 1, which leaves the low bits free for the flags.
  if (nodes_.size() != g.poly_refs.size() || epoch_ >= UINT32_MAX - 2 * (kFlags + 1)) {
    nodes_.assign(g.poly_refs.size(), Node{});
    slot_.assign(g.poly_refs.size(), 0);
    epoch_ = 0;
  }
  epoch_ += kFlags + 1;
  const uint32_t epoch = epoch_;
  if (heap_.size() < static_cast<size_t>(maxNodes) + 1)
    heap_.resize(static_cast<size_t>(maxNodes) + 1);
  size_ = 0;
  heap_[0] = kEnd;
  int used = 0;
  Node* const nodes = nodes_.data();
  // dtNodePool::getNode: a node per polygon until the pool is spent.
  const auto node = [&](int32_t p) -> Node* {
    Node& n = nodes[p];
    if ((n.mark & ~kFlags) == epoch) return &n;
    if (used >= maxNodes) return nullptr;
    ++used;
    n.mark = epoch;
    n.parent = -1;
    n.cost = n.heuristic = 0;
    return &n;
  };
  const auto push = [&](int32_t p, float total) {
    ++size_;
    heap_[static_cast<size_t>(size_)] = kEnd;
    BubbleUp(size_ - 1, {total, p});
  };
  Node& first = *node(start);
  first.pos = startPos;
  first.heuristic = Dist(startPos, endPos) * kHeuristicScale;
  first.mark = epoch | kOpen;
  push(start, first.cost + first.heuristic);
  int32_t lastBest = start;
  float lastBestCost = first.heuristic;
  const NavGraph::LoneLink* const links = g.links.data();
  while (size_ > 0) {
    const int32_t best = heap_[0].node;
    --size_;
    const Entry last = heap_[static_cast<size_t>(size_)];
    heap_[static_cast<size_t>(size_)] = kEnd;
    TrickleDown(0, last);
    Node& b = nodes[best];
    b.mark = epoch | kClosed;
    // The goal ends the search when popped, not when first reached, so a cheaper way found in
    // between still counts.
    if (best == end) {
      lastBest = best;
      break;
    }
    const auto ub = static_cast<size_t>(best);
    const float areaCost = g.poly_cost[ub];
    const int32_t parent = b.parent;
    const Vector3 bpos = b.pos;
    const float bcost = b.cost;
    const NavGraph::LoneLink* const stop = links + g.link_begin[ub + 1];
    for (const NavGraph::LoneLink* l = links + g.link_begin[ub]; l != stop; ++l) {
      const int32_t nb = l->to;
      if (nb == parent) continue;  // not straight back
      Node* n = node(nb);
      if (!n) continue;  // out of nodes
      const uint32_t flags = n->mark & kFlags;
      // The position stays at the first portal's midpoint even if a cheaper way through another
      // portal is found later.
      if (flags == 0) {  // first reached: the node sits on this portal
        n->pos = l->mid;
        n->heuristic = nb == end ? 0.0f : Dist(n->pos, endPos) * kHeuristicScale;
      }
      const float heuristic = n->heuristic;
      const float step = Dist(bpos, n->pos) * areaCost;
      float cost = bcost + step;
      // The goal's cost includes the last leg: cost 10 at the portal, 3 units left at poly_cost 2,
      // gives 16.
      if (nb == end) cost = cost + Dist(n->pos, endPos) * g.poly_cost[static_cast<size_t>(nb)];
      const float total = cost + heuristic;
      // Closed nodes are compared too, and go back on the heap when the new total is lower.
      if (flags != 0 && total >= n->cost + n->heuristic) continue;
      n->parent = best;
      n->cost = cost;
      if (flags & kOpen) {
        n->mark = epoch | kOpen;
        BubbleUp(slot_[static_cast<size_t>(nb)], {total, nb});
      } else {
        n->mark = epoch | kOpen;
        push(nb, total);
      }
      if (heuristic < lastBestCost) {
        lastBestCost = heuristic;
        lastBest = nb;
      }
    }
  }
  // dtNavMeshQuery::getPathToNode: a path longer than maxPath keeps its first polygons.
  int length = 0;
  for (int32_t p = lastBest; p >= 0; p = nodes[p].parent) ++length;
  int32_t p = lastBest;
  int write = length;
  // Drops polygons from the goal side: with length 300 and maxPath 256, p steps back 44 parents
  // before writing starts.
  for (; write > maxPath; --write) p = nodes[p].parent;
  for (int i = write - 1; i >= 0; --i) {
    path[i] = g.poly_refs[static_cast<size_t>(p)];
    p = nodes[p].parent;
  }
  *npath = write;
}

}  // namespace ht

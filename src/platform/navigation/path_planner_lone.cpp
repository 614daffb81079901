#include "platform/navigation/path_planner_lone.hpp"

#include <cmath>

namespace ht {

namespace {

constexpr float kHeuristicScale = 0.999f;  // Detour's H_SCALE

/// dtVdist, operation for operation.
inline float Dist(const Vector3& a, const Vector3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void NavLoneSearch::BubbleUp(int i, Entry e) {
  Entry* const h = heap_.data();
  int parent = (i - 1) / 2;
  while (i > 0 && h[parent].total > e.total) {
    h[i] = h[parent];
    nodes_[static_cast<size_t>(h[i].node)].heap = i;
    i = parent;
    parent = (i - 1) / 2;
  }
  h[i] = e;
  nodes_[static_cast<size_t>(e.node)].heap = i;
}

void NavLoneSearch::TrickleDown(int i, Entry e) {
  Entry* const h = heap_.data();
  int child = i * 2 + 1;
  while (child < size_) {
    if (child + 1 < size_ && h[child].total > h[child + 1].total) ++child;
    h[i] = h[child];
    nodes_[static_cast<size_t>(h[i].node)].heap = i;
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
  if (nodes_.size() != g.poly_refs.size() || epoch_ >= UINT32_MAX - 2 * (kFlags + 1)) {
    nodes_.assign(g.poly_refs.size(), Node{});
    epoch_ = 0;
  }
  epoch_ += kFlags + 1;
  const uint32_t epoch = epoch_;
  if (heap_.size() < static_cast<size_t>(maxNodes) + 1)
    heap_.resize(static_cast<size_t>(maxNodes) + 1);
  size_ = 0;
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
    TrickleDown(0, heap_[static_cast<size_t>(size_)]);
    Node& b = nodes[best];
    b.mark = epoch | kClosed;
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
      if (flags == 0) {  // first reached: the node sits on this portal
        n->pos = l->mid;
        n->heuristic = nb == end ? 0.0f : Dist(n->pos, endPos) * kHeuristicScale;
      }
      const float heuristic = n->heuristic;
      const float step = Dist(bpos, n->pos) * areaCost;
      float cost = bcost + step;
      if (nb == end) cost = cost + Dist(n->pos, endPos) * g.poly_cost[static_cast<size_t>(nb)];
      const float total = cost + heuristic;
      if (flags != 0 && total >= n->cost + n->heuristic) continue;
      n->parent = best;
      n->cost = cost;
      if (flags & kOpen) {
        n->mark = epoch | kOpen;
        BubbleUp(n->heap, {total, nb});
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
  for (; write > maxPath; --write) p = nodes[p].parent;
  for (int i = write - 1; i >= 0; --i) {
    path[i] = g.poly_refs[static_cast<size_t>(p)];
    p = nodes[p].parent;
  }
  *npath = write;
}

}  // namespace ht

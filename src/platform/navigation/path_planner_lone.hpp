#pragma once
// The planner's lone search: Detour's findPath, step for step, over the planner's graph. The
// same nodes, costs, heap order and node budget give the very corridor Detour gives, without
// decoding tiles and links per step or scanning the open list to move a node in it.

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/math.hpp"
#include "platform/navigation/nav_graph.hpp"

namespace ht {

class NavLoneSearch {
 public:
  /// As dtNavMeshQuery::findPath from polygon `start` to `end` (flat indices of `g`, which must
  /// be lone_ready) with a pool of `maxNodes` nodes: `path` gets at most `maxPath` polygons.
  void Find(const NavGraph& g, int start, int end, Vector3 startPos, Vector3 endPos,
            NavPolyRef* path, int* npath, int maxPath, int maxNodes);

 private:
  static constexpr uint32_t kOpen = 1, kClosed = 2, kFlags = 3;
  // The total (cost + heuristic) is not kept: the heuristic is fixed once a node has its place,
  // so it is kept instead, worked out once rather than at every offer; the sum gives the very
  // total Detour keeps.
  struct Node {  // 32 bytes: two to a cache line
    Vector3 pos;
    float cost = 0, heuristic = 0;
    int32_t parent = -1;
    uint32_t mark = 0;  // search number x 4 + open / closed flags
    uint32_t pad = 0;   // keeps a node at 32 bytes, two to a cache line
  };
  // dtNodeQueue's binary heap, element for element; each entry carries its node's total so
  // the sifts compare without reading the nodes.
  struct Entry {
    float total;
    int32_t node;
  };
  static constexpr Entry kEnd{std::numeric_limits<float>::infinity(), -1};
  void BubbleUp(int i, Entry e);
  void TrickleDown(int i, Entry e);

  std::vector<Node> nodes_;  // one per polygon, valid when marked with this search
  // Each open node's place in the heap, apart from the nodes: the sifts write one per level,
  // and a dense array keeps those writes in a few cache lines.
  std::vector<int32_t> slot_;
  // heap_[size_] is always kEnd, so a sift need not ask whether a second child exists.
  std::vector<Entry> heap_;
  int size_ = 0;
  uint32_t epoch_ = 0;  // current search number x 4
};

}  // namespace ht

#pragma once
// A uniform grid over agent positions (x, z), rebuilt every step by a counting sort into hashed
// buckets: O(n) to build, no allocation once it has grown to the crowd's size. Neighbours are
// the points of the 3 x 3 cells around a position, so a cell must be at least as wide as the
// largest distance a caller asks about.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/math.hpp"

namespace ht {

class AgentGrid {
 public:
  /// Sorts `n` points into cells `cell` world units wide.
  void Build(const Vector3* points, size_t n, float cell) {
    inv_cell_ = 1.0f / cell;
    size_t buckets = 64;
    while (buckets < 2 * n) buckets *= 2;
    mask_ = static_cast<uint32_t>(buckets - 1);
    start_.assign(buckets + 1, 0);
    bucket_of_.resize(n);
    items_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      bucket_of_[i] = Bucket(Cell(points[i].x), Cell(points[i].z));
      ++start_[bucket_of_[i] + 1];
    }
    for (size_t b = 0; b < buckets; ++b) start_[b + 1] += start_[b];
    fill_.assign(start_.begin(), start_.end() - 1);
    for (size_t i = 0; i < n; ++i) items_[fill_[bucket_of_[i]]++] = static_cast<uint32_t>(i);
  }

  /// Calls f(index) for every point in the 3 x 3 cells around (x, z), each point once, in a
  /// fixed order (points of one bucket in ascending index).
  template <class F>
  void ForEachNear(float x, float z, F&& f) const {
    const int cx = Cell(x), cz = Cell(z);
    uint32_t seen[9];
    int nseen = 0;
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) {
        const uint32_t b = Bucket(cx + dx, cz + dz);
        bool dup = false;
        for (int k = 0; k < nseen; ++k) dup = dup || seen[k] == b;
        if (dup) continue;  // two cells hashed to one bucket: walk it once
        seen[nseen++] = b;
        for (uint32_t k = start_[b]; k < start_[b + 1]; ++k) f(items_[k]);
      }
  }

 private:
  int Cell(float v) const { return static_cast<int>(std::floor(v * inv_cell_)); }
  uint32_t Bucket(int cx, int cz) const {
    const uint32_t h = static_cast<uint32_t>(cx) * 73856093u ^ static_cast<uint32_t>(cz) * 19349663u;
    return h & mask_;
  }

  float inv_cell_ = 1;
  uint32_t mask_ = 0;
  std::vector<uint32_t> start_;      // bucket -> first entry of items_; one extra at the end
  std::vector<uint32_t> fill_;       // scratch of the sort
  std::vector<uint32_t> items_;      // point indices grouped by bucket
  std::vector<uint32_t> bucket_of_;  // point index -> bucket
};

}  // namespace ht

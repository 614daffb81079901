#pragma once
// A uniform grid over agent positions (x, z), rebuilt every step by a counting sort: O(n) to
// build, no allocation once it has grown to the crowd's size. Neighbours are the points of the
// 3 x 3 cells around a position, so a cell must be at least as wide as the largest distance a
// caller asks about.
//
// When the crowd's bounding box holds at most 16 cells per point the cells are stored row by
// row, so the three cells of a row are one run of points and points near in space are near in
// memory; a crowd spread wider (a few groups far apart) hashes its cells into buckets instead.

#include <algorithm>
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
    bucket_of_.resize(n);
    items_.resize(n);
    int x0 = 0, x1 = -1, z0 = 0, z1 = -1;
    for (size_t i = 0; i < n; ++i) {
      const int cx = Cell(points[i].x), cz = Cell(points[i].z);
      if (i == 0) {
        x0 = x1 = cx;
        z0 = z1 = cz;
      } else {
        x0 = std::min(x0, cx);
        x1 = std::max(x1, cx);
        z0 = std::min(z0, cz);
        z1 = std::max(z1, cz);
      }
    }
    const int64_t cells = (int64_t{x1} - x0 + 1) * (int64_t{z1} - z0 + 1);
    dense_ = n > 0 && cells <= static_cast<int64_t>(16 * n + 1024);
    size_t buckets;
    if (dense_) {
      x0_ = x0;
      z0_ = z0;
      width_ = x1 - x0 + 1;
      height_ = z1 - z0 + 1;
      buckets = static_cast<size_t>(cells);
    } else {
      buckets = 64;
      while (buckets < 2 * n) buckets *= 2;
      mask_ = static_cast<uint32_t>(buckets - 1);
    }
    start_.assign(buckets + 1, 0);
    for (size_t i = 0; i < n; ++i) {
      const int cx = Cell(points[i].x), cz = Cell(points[i].z);
      bucket_of_[i] = dense_ ? DenseBucket(cx, cz) : Bucket(cx, cz);
      ++start_[bucket_of_[i] + 1];
    }
    for (size_t b = 0; b < buckets; ++b) start_[b + 1] += start_[b];
    fill_.assign(start_.begin(), start_.end() - 1);
    for (size_t i = 0; i < n; ++i) items_[fill_[bucket_of_[i]]++] = static_cast<uint32_t>(i);
  }

  /// Calls f(index) for every point in the 3 x 3 cells around (x, z), each point once, in a
  /// fixed order (points of one cell in ascending index).
  template <class F>
  void ForEachNear(float x, float z, F&& f) const {
    ForEachNearRange(x, z, [&](uint32_t begin, uint32_t end) {
      for (uint32_t k = begin; k < end; ++k) f(items_[k]);
    });
  }

  /// As ForEachNear, but calls f(begin, end) with runs of sorted positions: items()[begin ..
  /// end) are the point indices. Callers that keep their points' data in sorted order read it
  /// straight through.
  template <class F>
  void ForEachNearRange(float x, float z, F&& f) const {
    const int cx = Cell(x), cz = Cell(z);
    if (dense_) {
      const int c0 = std::max(cx - 1 - x0_, 0), c1 = std::min(cx + 1 - x0_, width_ - 1);
      const int r0 = std::max(cz - 1 - z0_, 0), r1 = std::min(cz + 1 - z0_, height_ - 1);
      if (c0 > c1) return;
      for (int r = r0; r <= r1; ++r) {
        const size_t row = static_cast<size_t>(r) * static_cast<size_t>(width_);
        const uint32_t begin = start_[row + static_cast<size_t>(c0)];
        const uint32_t end = start_[row + static_cast<size_t>(c1) + 1];
        if (begin < end) f(begin, end);
      }
      return;
    }
    uint32_t seen[9];
    int nseen = 0;
    for (int dz = -1; dz <= 1; ++dz)
      for (int dx = -1; dx <= 1; ++dx) {
        const uint32_t b = Bucket(cx + dx, cz + dz);
        bool dup = false;
        for (int k = 0; k < nseen; ++k) dup = dup || seen[k] == b;
        if (dup) continue;  // two cells hashed to one bucket: walk it once
        seen[nseen++] = b;
        if (start_[b] < start_[b + 1]) f(start_[b], start_[b + 1]);
      }
  }

  /// Point indices sorted by cell (ascending index within one cell).
  const std::vector<uint32_t>& items() const { return items_; }

 private:
  // floor(v * inv_cell_) without the library call (the build has no SSE4.1 rounding).
  int Cell(float v) const {
    const float f = v * inv_cell_;
    const int i = static_cast<int>(f);
    return i - (static_cast<float>(i) > f);
  }
  uint32_t Bucket(int cx, int cz) const {
    const uint32_t h =
        static_cast<uint32_t>(cx) * 73856093u ^ static_cast<uint32_t>(cz) * 19349663u;
    return h & mask_;
  }
  uint32_t DenseBucket(int cx, int cz) const {
    return static_cast<uint32_t>((cz - z0_) * width_ + (cx - x0_));
  }

  float inv_cell_ = 1;
  bool dense_ = false;
  int x0_ = 0, z0_ = 0, width_ = 0, height_ = 0;  // dense: the cells of the bounding box
  uint32_t mask_ = 0;                             // hashed: buckets - 1
  std::vector<uint32_t> start_;      // bucket -> first entry of items_; one extra at the end
  std::vector<uint32_t> fill_;       // scratch of the sort
  std::vector<uint32_t> items_;      // point indices grouped by bucket
  std::vector<uint32_t> bucket_of_;  // point index -> bucket
};

}  // namespace ht

#pragma once
// A uniform grid over agent positions (x, z), rebuilt every step by a counting sort: O(n) to
// build, no allocation once it has grown to the crowd's size. Neighbours are the points of the
// 3 x 3 cells around a position, so a cell must be at least as wide as the largest distance a
// caller asks about.
//
// The cells of the crowd's bounding box are stored row by row, so the three cells of a row are
// one run of points and points near in space are near in memory. A crowd spread wider than 16
// cells per point (a town-wide crowd, a few groups far apart) folds the rows into 8 buckets per
// point, cell k into bucket k mod buckets: a row's cells stay side by side, and a bucket may
// also hold a far cell's points, which callers tell by distance.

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
    x0_ = x0;
    z0_ = z0;
    width_ = int64_t{x1} - x0 + 1;
    height_ = int64_t{z1} - z0 + 1;
    const int64_t cells = width_ * height_;
    folded_ = n > 0 && cells > static_cast<int64_t>(16 * n + 1024);
    size_t buckets;
    if (folded_) {
      buckets = 64;
      while (buckets < kBucketsPerPoint * n) buckets *= 2;
      mask_ = buckets - 1;
      // Rows one and two apart start this many buckets apart: when that leaves room for a
      // row's three cells both ways, no two rows of a neighbourhood share a bucket.
      const auto apart = [&](int64_t rows) {
        const uint64_t gap = static_cast<uint64_t>(rows * width_) & mask_;
        return gap >= 3 && gap <= buckets - 3;
      };
      rows_apart_ = apart(1) && apart(2);
    } else {
      buckets = static_cast<size_t>(std::max<int64_t>(cells, 0));
      mask_ = ~uint64_t{0};
    }
    // Counted two places up and summed, start_[b + 1] is where bucket b begins; it moves up
    // with each point put in the bucket, to where bucket b + 1 begins: start_ ends up right
    // without a copy to fill from.
    start_.assign(buckets + 2, 0);
    for (size_t i = 0; i < n; ++i) {
      bucket_of_[i] = Bucket(Cell(points[i].x), Cell(points[i].z));
      ++start_[bucket_of_[i] + 2];
    }
    uint32_t sum = 0;
    for (size_t b = 2; b < buckets + 2; ++b) start_[b] = sum += start_[b];
    for (size_t i = 0; i < n; ++i) {
      const uint32_t slot = start_[bucket_of_[i] + 1]++;
      items_[slot] = static_cast<uint32_t>(i);
      bucket_of_[i] = slot;  // from here on: the point's place in items_
    }
  }

  /// Calls f(index) for every point in the 3 x 3 cells around (x, z), each point once, in a
  /// fixed order (points of one cell in ascending index).
  template <class F>
  void ForEachNear(float x, float z, F&& f) const {
    Run runs[kMaxRuns];
    const int n = NearRuns(x, z, runs);
    for (int r = 0; r < n; ++r)
      for (uint32_t k = runs[r].begin; k < runs[r].end; ++k) f(items_[k]);
  }

  /// Runs of sorted positions holding the points of ForEachNear, at most 9 and in the same
  /// order: items()[begin .. end) are the point indices. Callers that keep their points' data
  /// in sorted order read it straight through.
  struct Run {
    uint32_t begin, end;
  };
  static constexpr int kMaxRuns = 9;
  /// Writes the runs around (x, z) to `out` and returns how many.
  int NearRuns(float x, float z, Run* out) const {
    const int64_t cx = int64_t{Cell(x)} - x0_, cz = int64_t{Cell(z)} - z0_;
    const int64_t c0 = std::max<int64_t>(cx - 1, 0), c1 = std::min(cx + 1, width_ - 1);
    const int64_t r0 = std::max<int64_t>(cz - 1, 0), r1 = std::min(cz + 1, height_ - 1);
    if (c0 > c1 || r0 > r1) return 0;
    int runs = 0;
    const auto add = [&](uint32_t begin, uint32_t end) {
      if (begin < end) out[runs++] = {begin, end};
    };
    if (!folded_) {
      for (int64_t r = r0; r <= r1; ++r) {
        const size_t row = static_cast<size_t>(r * width_);
        add(start_[row + static_cast<size_t>(c0)], start_[row + static_cast<size_t>(c1) + 1]);
      }
      return runs;
    }
    // Folded cells: each row's cells are one run of buckets, unless a run wraps past the last
    // bucket or two rows' runs share buckets (a bucket must be walked once).
    const uint64_t len = static_cast<uint64_t>(c1 - c0 + 1);
    uint64_t row_bucket[3];
    int rows = 0;
    bool simple = true;
    for (int64_t r = r0; r <= r1; ++r) {
      const uint64_t b = static_cast<uint64_t>(r * width_ + c0) & mask_;
      simple = simple && b + len <= mask_ + 1;
      if (!rows_apart_)
        for (int k = 0; k < rows; ++k) {
          const uint64_t gap = (b - row_bucket[k]) & mask_;
          simple = simple && gap >= len && gap <= mask_ + 1 - len;
        }
      row_bucket[rows++] = b;
    }
    if (simple) {
      for (int k = 0; k < rows; ++k) add(start_[row_bucket[k]], start_[row_bucket[k] + len]);
      return runs;
    }
    // Otherwise bucket by bucket, joining buckets that follow each other into one run.
    uint64_t seen[9];
    int nseen = 0;
    uint32_t run_begin = 0, run_end = 0;
    uint64_t last = ~uint64_t{0};
    for (int64_t r = r0; r <= r1; ++r)
      for (int64_t c = c0; c <= c1; ++c) {
        const uint64_t b = static_cast<uint64_t>(r * width_ + c) & mask_;
        bool dup = false;
        for (int k = 0; k < nseen; ++k) dup = dup || seen[k] == b;
        if (dup) continue;
        seen[nseen++] = b;
        if (b == last + 1) {
          run_end = start_[b + 1];
        } else {
          add(run_begin, run_end);
          run_begin = start_[b];
          run_end = start_[b + 1];
        }
        last = b;
      }
    add(run_begin, run_end);
    return runs;
  }

  /// The cell (x, z) lies in: positions in one cell have the same NearRuns.
  uint64_t CellKey(float x, float z) const {
    return static_cast<uint64_t>(static_cast<uint32_t>(Cell(x))) |
           static_cast<uint64_t>(static_cast<uint32_t>(Cell(z))) << 32;
  }

  /// Point indices sorted by cell (ascending index within one cell).
  const std::vector<uint32_t>& items() const { return items_; }
  /// Where point `i` is in items(): callers copy their points' data into sorted order by
  /// writing it there, reading their own arrays straight through.
  uint32_t place(size_t i) const { return bucket_of_[i]; }

 private:
  /// Buckets per point when the cells are folded: few enough that clearing them each step costs
  /// little, many enough that a bucket seldom holds a far cell's points too.
  static constexpr size_t kBucketsPerPoint = 8;

  // floor(v * inv_cell_) without the library call (the build has no SSE4.1 rounding).
  int Cell(float v) const {
    const float f = v * inv_cell_;
    const int i = static_cast<int>(f);
    return i - (static_cast<float>(i) > f);
  }
  uint32_t Bucket(int cx, int cz) const {
    const int64_t key = (int64_t{cz} - z0_) * width_ + (int64_t{cx} - x0_);
    return static_cast<uint32_t>(static_cast<uint64_t>(key) & mask_);
  }

  float inv_cell_ = 1;
  // The cells of the points' bounding box, row by row; folded: cell k lands in bucket
  // k mod buckets, so cells of a row stay side by side.
  bool folded_ = false;
  bool rows_apart_ = false;  // folded: the rows of a neighbourhood never share a bucket
  int64_t x0_ = 0, z0_ = 0, width_ = 0, height_ = 0;
  uint64_t mask_ = 0;                // folded: buckets - 1; else all ones
  std::vector<uint32_t> start_;      // bucket -> first entry of items_; two extra at the end
  std::vector<uint32_t> items_;      // point indices grouped by bucket
  std::vector<uint32_t> bucket_of_;  // point index -> bucket while sorting, then its place
};

}  // namespace ht

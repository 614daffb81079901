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

class WorkerPool;

class AgentGrid {
 public:
  /// Sorts `n` points into cells `cell` world units wide. What each point or bucket does alone
  /// is shared out over `pool`; the sort itself stays in one pass, so a cell's points keep
  /// ascending index: the same grid on any number of threads.
  void Build(const Vector3* points, size_t n, float cell, WorkerPool& pool);
  /// Makes room for `points` points, so building the grid for that many allocates nothing.
  void Reserve(size_t points);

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
  int NearRuns(float x, float z, Run* out) const { return NearRuns(CellKey(x, z), out); }
  /// The same, around the cell of CellKey() `cell`.
  int NearRuns(uint64_t cell, Run* out) const {
    const int64_t cx = int64_t{static_cast<int32_t>(static_cast<uint32_t>(cell))} - x0_;
    const int64_t cz = int64_t{static_cast<int32_t>(static_cast<uint32_t>(cell >> 32))} - z0_;
    const int64_t c0 = std::max<int64_t>(cx - 1, 0), c1 = std::min(cx + 1, width_ - 1);
    const int64_t r0 = std::max<int64_t>(cz - 1, 0), r1 = std::min(cz + 1, height_ - 1);
    if (c0 > c1 || r0 > r1) return 0;
    int runs = 0;
    const auto add = [&](uint32_t begin, uint32_t end) {
      if (begin < end) out[runs++] = {begin, end};
    };
    if (!folded_) {
      // An empty row is written and not counted: whether a row is empty is a coin toss to the
      // branch predictor in a sparse crowd.
      const uint32_t* row = start_.data() + r0 * width_;
      for (int64_t r = r0; r <= r1; ++r, row += width_) {
        out[runs] = {row[c0], row[c1 + 1]};
        runs += out[runs].begin < out[runs].end;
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
  /// The most buckets a grid of `points` points takes, unfolded or folded.
  static size_t MostBuckets(size_t points) { return 16 * points + 1024; }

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

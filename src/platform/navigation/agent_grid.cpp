#include "platform/navigation/agent_grid.hpp"

#include "platform/worker_pool.hpp"

namespace ht {

namespace {

/// Fewer points than this per thread do not pay for waking one.
constexpr size_t kPointsPerChunk = 2048;
/// The same for buckets cleared and summed: a town's grid has some hundred thousand.
constexpr size_t kBucketsPerChunk = 32768;

}  // namespace

void AgentGrid::Reserve(size_t points) {
  start_.reserve(MostBuckets(points) + 2);
  items_.reserve(points);
  bucket_of_.reserve(points);
}

void AgentGrid::Build(const Vector3* points, size_t n, float cell, WorkerPool& pool) {
  inv_cell_ = 1.0f / cell;
  bucket_of_.resize(n);
  items_.resize(n);
  // The cells' bounding box: each chunk's, then the smallest and largest of those.
  struct Box {
    int x0, x1, z0, z1;
  };
  Box boxes[WorkerPool::kMaxChunks];
  const size_t box_chunks =
      pool.ParallelFor(n, kPointsPerChunk, [&](size_t k, size_t first, size_t last) {
        Box b{Cell(points[first].x), Cell(points[first].x), Cell(points[first].z),
              Cell(points[first].z)};
        for (size_t i = first + 1; i < last; ++i) {
          const int cx = Cell(points[i].x), cz = Cell(points[i].z);
          b.x0 = std::min(b.x0, cx);
          b.x1 = std::max(b.x1, cx);
          b.z0 = std::min(b.z0, cz);
          b.z1 = std::max(b.z1, cz);
        }
        boxes[k] = b;
      });
  Box box{0, -1, 0, -1};
  for (size_t k = 0; k < box_chunks; ++k) {
    const Box& b = boxes[k];
    box = k == 0 ? b
                 : Box{std::min(box.x0, b.x0), std::max(box.x1, b.x1), std::min(box.z0, b.z0),
                       std::max(box.z1, b.z1)};
  }
  x0_ = box.x0;
  z0_ = box.z0;
  width_ = int64_t{box.x1} - box.x0 + 1;
  height_ = int64_t{box.z1} - box.z0 + 1;
  const int64_t cells = width_ * height_;
  folded_ = n > 0 && cells > static_cast<int64_t>(MostBuckets(n));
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
  // without a copy to fill from. A town's grid has far more buckets than points: clearing and
  // summing them is shared out, counting and placing the points is not (a cell's points must
  // stay in ascending index).
  start_.resize(buckets + 2);
  pool.ParallelFor(buckets + 2, kBucketsPerChunk, [&](size_t, size_t first, size_t last) {
    std::fill(start_.begin() + static_cast<ptrdiff_t>(first),
              start_.begin() + static_cast<ptrdiff_t>(last), 0u);
  });
  pool.ParallelFor(n, kPointsPerChunk, [&](size_t, size_t first, size_t last) {
    for (size_t i = first; i < last; ++i)
      bucket_of_[i] = Bucket(Cell(points[i].x), Cell(points[i].z));
  });
  for (size_t i = 0; i < n; ++i) ++start_[bucket_of_[i] + 2];
  // Summed chunk by chunk: each chunk's total, those summed in order, then each chunk's own
  // sums from where the ones before it end (whole numbers: the same sums in any cut). On one
  // thread, one pass.
  uint32_t* const first_count = start_.data() + 2;
  if (pool.ChunksFor(buckets, kBucketsPerChunk) <= 1) {
    uint32_t sum = 0;
    for (size_t b = 0; b < buckets; ++b) first_count[b] = sum += first_count[b];
  } else {
    uint32_t totals[WorkerPool::kMaxChunks];
    const size_t chunks =
        pool.ParallelFor(buckets, kBucketsPerChunk, [&](size_t k, size_t first, size_t last) {
          uint32_t sum = 0;
          for (size_t b = first; b < last; ++b) sum += first_count[b];
          totals[k] = sum;
        });
    uint32_t before = 0;
    for (size_t k = 0; k < chunks; ++k) {
      const uint32_t t = totals[k];
      totals[k] = before;
      before += t;
    }
    pool.ParallelFor(buckets, kBucketsPerChunk, [&](size_t k, size_t first, size_t last) {
      uint32_t sum = totals[k];
      for (size_t b = first; b < last; ++b) first_count[b] = sum += first_count[b];
    });
  }
  for (size_t i = 0; i < n; ++i) {
    const uint32_t slot = start_[bucket_of_[i] + 1]++;
    items_[slot] = static_cast<uint32_t>(i);
    bucket_of_[i] = slot;  // from here on: the point's place in items_
  }
}

}  // namespace ht

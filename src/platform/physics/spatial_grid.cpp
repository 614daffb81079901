#include "platform/physics/spatial_grid.hpp"

#include <cmath>
#include <limits>
#include <numeric>

#include "platform/worker_pool.hpp"

namespace ht {

namespace {
constexpr uint64_t kLarge = std::numeric_limits<uint64_t>::max();
// Cells beyond this are merged into the edge cell (still correct, only slower): keeps every key
// product below 2^63.
constexpr double kCellLimit = 1073741824.0;  // 2^30
constexpr int64_t kBias = int64_t{1} << 31;  // cells + kBias fit 32 bits unsigned
// A dense counting sort is used while the occupied rectangle has at most this many cells per
// entry (plus a floor for tiny scenes); sparser layouts sort the keys instead.
constexpr uint64_t kDenseCellsPerEntry = 4;
constexpr uint64_t kDenseCellsFloor = 64;
// Chunks per thread of a shared build: its rows are far from equally crowded.
constexpr size_t kBuildChunksPerShare = 4;
}  // namespace

void SpatialGrid::SetCellSize(float cell_size) {
  if (cell_size > 0 && std::isfinite(cell_size)) cell_size_ = cell_size;
  built_ = false;
}

void SpatialGrid::Clear() {
  entries_.clear();
  built_ = false;
}

void SpatialGrid::Reserve(size_t n) {
  entries_.reserve(n);
  keys_.reserve(n);
  for (auto* v : {&xs_, &zs_, &rs_}) v->reserve(n);
  ids_.reserve(n);
  bits_.reserve(n);
  runs_.reserve(n + WorkerPool::kMaxChunks);
  band_order_.reserve(n);
  band_of_.reserve(n);
  keyed_.reserve(n);  // a town spread wide sorts its cells instead of counting them
}

void SpatialGrid::Insert(uint32_t id, float x, float z, float radius, uint32_t group) {
  if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(radius)) return;
  group &= 31u;
  entries_.push_back({x, z, radius < 0 ? 0 : radius, id, group});
  built_ = false;
}

int64_t SpatialGrid::CellOf(double v) const {
  double c = v * inv_cell_;
  c = c < -kCellLimit ? -kCellLimit : (c > kCellLimit ? kCellLimit : c);
  // floor() without a library call: truncate, then step down for negative fractions (without
  // a branch: half a crowd around the origin would mispredict it).
  const auto t = static_cast<int64_t>(c);
  return t - static_cast<int64_t>(static_cast<double>(t) > c);
}

void SpatialGrid::Build(WorkerPool* pool, size_t min_share) {
  built_ = true;
  run_count_ = 0;
  large_.clear();
  large_order_.clear();
  cols_ = rows_ = 0;
  row_stride_ = 1;
  inv_cell_ = 1.0 / static_cast<double>(cell_size_);
  const size_t n = entries_.size();
  keys_.resize(n);
  const size_t chunks =
      pool ? std::max<size_t>(pool->ChunksFor(n, min_share, kBuildChunksPerShare), 1) : 1;
  // fn(chunk, begin, end) over the entries, in `chunks` chunks.
  const auto for_chunks = [&](auto&& fn) {
    if (chunks == 1) {
      fn(size_t{0}, size_t{0}, n);
    } else {
      pool->ParallelFor(n, min_share, fn, kBuildChunksPerShare);
    }
  };

  // 1. Entries wider than a cell go aside; the rest give the rectangle of occupied cells. Their
  //    cells wait in keys_, packed with a bias (so never equal to kLarge), until it is known.
  share_bounds_.resize(chunks);
  for_chunks([this](size_t chunk, size_t begin, size_t end) {
    ShareBounds b{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                  std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), 0};
    for (size_t i = begin; i < end; ++i) {
      const Entry& e = entries_[i];
      if (2 * e.r > cell_size_) {
        keys_[i] = kLarge;
        continue;
      }
      const int64_t cx = CellOf(e.x), cz = CellOf(e.z);
      b.min_cx = std::min(b.min_cx, cx);
      b.max_cx = std::max(b.max_cx, cx);
      b.min_cz = std::min(b.min_cz, cz);
      b.max_cz = std::max(b.max_cz, cz);
      keys_[i] = static_cast<uint64_t>(cz + kBias) << 32 | static_cast<uint64_t>(cx + kBias);
      ++b.fitting;
    }
    share_bounds_[chunk] = b;
  });
  ShareBounds all = share_bounds_[0];
  for (size_t k = 1; k < chunks; ++k) {
    const ShareBounds& b = share_bounds_[k];
    all.min_cx = std::min(all.min_cx, b.min_cx);
    all.max_cx = std::max(all.max_cx, b.max_cx);
    all.min_cz = std::min(all.min_cz, b.min_cz);
    all.max_cz = std::max(all.max_cz, b.max_cz);
    all.fitting += b.fitting;
  }
  const size_t fitting = all.fitting;
  if (fitting < n)
    for (size_t i = 0; i < n; ++i)
      if (keys_[i] == kLarge) large_.push_back(entries_[i]);

  // 2. Row-major cell keys, one empty padding column per row (see QueryPairs).
  if (fitting > 0) {
    min_cx_ = all.min_cx;
    min_cz_ = all.min_cz;
    cols_ = all.max_cx - all.min_cx + 1;
    rows_ = all.max_cz - all.min_cz + 1;
    row_stride_ = static_cast<uint64_t>(cols_) + 1;
    // At most one run per entry, and a spare slot for each band's writes; it only grows.
    if (runs_.size() < fitting + chunks) runs_.resize(fitting + chunks);
    const uint64_t cells = row_stride_ * static_cast<uint64_t>(rows_);
    if (cells <= kDenseCellsPerEntry * fitting + kDenseCellsFloor) {
      SortDense(cells, pool, chunks, min_share);
    } else {
      for_chunks([this](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
          if (keys_[i] != kLarge) keys_[i] = Rebased(keys_[i]);
      });
      SortSparse();
    }
  } else {
    xs_.clear();
    zs_.clear();
    rs_.clear();
    ids_.clear();
    bits_.clear();
  }

  // 3. Wide entries by left edge for their sweep; ties by insertion order.
  large_order_.resize(large_.size());
  std::iota(large_order_.begin(), large_order_.end(), 0u);
  std::sort(large_order_.begin(), large_order_.end(), [&](uint32_t a, uint32_t b) {
    const float la = large_[a].x - large_[a].r, lb = large_[b].x - large_[b].r;
    return la != lb ? la < lb : a < b;
  });
}

uint64_t SpatialGrid::Rebased(uint64_t packed) const {
  const int64_t cx = static_cast<int64_t>(packed & 0xffffffffu) - kBias;
  const int64_t cz = static_cast<int64_t>(packed >> 32) - kBias;
  return static_cast<uint64_t>(cz - min_cz_) * row_stride_ + static_cast<uint64_t>(cx - min_cx_);
}

SpatialGrid::Columns SpatialGrid::SizeColumns(size_t n) {
  // No work while the count stays put (a steady scene).
  xs_.resize(n);
  zs_.resize(n);
  rs_.resize(n);
  ids_.resize(n);
  bits_.resize(n);
  return {xs_.data(), zs_.data(), rs_.data(), ids_.data(), bits_.data()};
}

void SpatialGrid::SortDense(uint64_t cells, WorkerPool* pool, size_t chunks, size_t min_share) {
  // Counting sort by cell. Shared, the rows are cut into one band per chunk: the entries are
  // first dealt to their bands in insertion order, then every band sorts its own cells into
  // its own stretch of the columns. Either way a cell holds its entries in insertion order.
  const size_t n = entries_.size();
  const size_t bands = chunks;
  const uint64_t rows = static_cast<uint64_t>(rows_), stride = row_stride_;
  // Rows of band b: those from first_row(b), where row * bands / rows reaches b.
  const auto first_row = [rows, bands](size_t b) { return (b * rows + bands - 1) / bands; };
  counts_.resize(static_cast<size_t>(cells));
  band_begin_.assign(bands + 1, 0);
  band_runs_.resize(bands);
  if (bands == 1) {
    for (size_t i = 0; i < n; ++i)
      if (keys_[i] != kLarge) keys_[i] = Rebased(keys_[i]);
    band_begin_[1] = static_cast<uint32_t>(n - large_.size());
    SortBand(0, 0, cells, SizeColumns(band_begin_[1]), true);
    run_count_ = band_runs_[0];
    return;
  }
  band_counts_.resize(chunks * bands);
  // Bands by row, and each entry's band, from its row: no division per entry.
  band_of_row_.resize(static_cast<size_t>(rows));
  for (size_t b = 0; b < bands; ++b)
    std::fill(band_of_row_.begin() + static_cast<ptrdiff_t>(first_row(b)),
              band_of_row_.begin() + static_cast<ptrdiff_t>(first_row(b + 1)),
              static_cast<uint8_t>(b));
  band_of_.resize(n);
  pool->ParallelFor(
      n, min_share,
      [&](size_t chunk, size_t begin, size_t end) {
        uint32_t* const count = band_counts_.data() + chunk * bands;
        std::fill(count, count + bands, 0u);
        for (size_t i = begin; i < end; ++i) {
          const uint64_t packed = keys_[i];
          if (packed == kLarge) continue;
          const int64_t row = static_cast<int64_t>(packed >> 32) - kBias - min_cz_;
          const uint8_t b = band_of_row_[static_cast<size_t>(row)];
          band_of_[i] = b;
          keys_[i] = Rebased(packed);
          ++count[b];
        }
      },
      kBuildChunksPerShare);
  // Where each chunk's entries of each band go: bands in order, chunks in order inside one.
  uint32_t at = 0;
  for (size_t b = 0; b < bands; ++b) {
    band_begin_[b] = at;
    for (size_t k = 0; k < chunks; ++k) {
      uint32_t& c = band_counts_[k * bands + b];
      const uint32_t here = c;
      c = at;
      at += here;
    }
  }
  band_begin_[bands] = at;
  band_order_.resize(at);
  pool->ParallelFor(
      n, min_share,
      [&](size_t chunk, size_t begin, size_t end) {
        uint32_t* const next = band_counts_.data() + chunk * bands;
        for (size_t i = begin; i < end; ++i)
          if (keys_[i] != kLarge) band_order_[next[band_of_[i]]++] = static_cast<uint32_t>(i);
      },
      kBuildChunksPerShare);
  const Columns out = SizeColumns(at);
  pool->ParallelFor(
      bands, 1,
      [&](size_t, size_t first, size_t last) {
        for (size_t b = first; b < last; ++b)
          SortBand(b, first_row(b) * stride, first_row(b + 1) * stride, out, false);
      },
      kBuildChunksPerShare);
  // The bands' runs, closed up in order.
  for (size_t b = 0; b < bands; ++b) {
    const Run* const from = runs_.data() + band_begin_[b] + b;
    std::copy(from, from + band_runs_[b], runs_.data() + run_count_);
    run_count_ += band_runs_[b];
  }
}

void SpatialGrid::SortBand(size_t b, uint64_t key_begin, uint64_t key_end, const Columns& out,
                           bool all) {
  const uint32_t first = band_begin_[b], last = band_begin_[b + 1];
  band_runs_[b] = 0;
  if (key_begin == key_end) return;
  const size_t cells = static_cast<size_t>(key_end - key_begin);
  uint32_t* const counts = counts_.data() + key_begin;
  std::fill(counts, counts + cells, 0u);
  const Entry* const entries = entries_.data();
  const uint64_t* const keys = keys_.data();
  const uint32_t* const order = band_order_.data();
  const size_t n = entries_.size();
  // Walking the entries backwards keeps insertion order inside a cell. One band (`all`) takes
  // the entries as they are, skipping the wide ones.
  if (all) {
    for (size_t i = 0; i < n; ++i)
      if (keys[i] != kLarge) ++counts[keys[i] - key_begin];
  } else {
    for (uint32_t j = first; j < last; ++j) ++counts[keys[order[j]] - key_begin];
  }
  uint32_t sum = first;
  for (size_t c = 0; c < cells; ++c) counts[c] = sum += counts[c];  // end of each cell
  if (all) {
    for (size_t i = n; i-- > 0;)
      if (keys[i] != kLarge) out.Place(--counts[keys[i] - key_begin], entries[i]);
  } else {
    for (uint32_t j = last; j-- > first;) {
      const uint32_t i = order[j];
      out.Place(--counts[keys[i] - key_begin], entries[i]);
    }
  }
  // counts[c] is now where cell c begins.
  Run* const runs = runs_.data() + first + b;
  size_t made = 0;
  for (size_t c = 0; c < cells; ++c) {
    const uint32_t begin = counts[c];
    const uint32_t end = c + 1 < cells ? counts[c + 1] : last;
    // Written always, kept only when occupied: most cells are empty or not at random.
    runs[made] = {key_begin + c, begin, end, 0};
    made += end != begin;
  }
  for (size_t r = 0; r < made; ++r) {
    Run& run = runs[r];
    for (uint32_t i = run.begin; i < run.end; ++i) run.groups |= bits_[i];
  }
  band_runs_[b] = static_cast<uint32_t>(made);
}

void SpatialGrid::SortSparse() {
  keyed_.clear();
  for (size_t i = 0; i < entries_.size(); ++i)
    if (keys_[i] != kLarge) keyed_.push_back({keys_[i], static_cast<uint32_t>(i)});
  std::sort(keyed_.begin(), keyed_.end(), [](const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : a.index < b.index;
  });
  const size_t fitting = keyed_.size();
  const Columns out = SizeColumns(fitting);
  for (size_t k = 0; k < fitting; ++k) {
    const auto at = static_cast<uint32_t>(k);
    out.Place(at, entries_[keyed_[k].index]);
    if (run_count_ == 0 || runs_[run_count_ - 1].key != keyed_[k].key) {
      runs_[run_count_++] = {keyed_[k].key, at, at + 1, bits_[at]};
    } else {
      runs_[run_count_ - 1].end = at + 1;
      runs_[run_count_ - 1].groups |= bits_[at];
    }
  }
}

}  // namespace ht

#include "platform/physics/spatial_grid.hpp"

#include <cmath>
#include <limits>
#include <numeric>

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
  runs_.reserve(n + 1);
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

void SpatialGrid::Build() {
  built_ = true;
  run_count_ = 0;
  large_.clear();
  large_order_.clear();
  cols_ = rows_ = 0;
  row_stride_ = 1;
  inv_cell_ = 1.0 / static_cast<double>(cell_size_);
  const size_t n = entries_.size();
  keys_.resize(n);

  // 1. Entries wider than a cell go aside; the rest give the rectangle of occupied cells. Their
  //    cells wait in keys_, packed with a bias (so never equal to kLarge), until it is known.
  int64_t min_cx = std::numeric_limits<int64_t>::max(),
          max_cx = std::numeric_limits<int64_t>::min();
  int64_t min_cz = min_cx, max_cz = max_cx;
  size_t fitting = 0;
  for (size_t i = 0; i < n; ++i) {
    const Entry& e = entries_[i];
    if (2 * e.r > cell_size_) {
      keys_[i] = kLarge;
      large_.push_back(e);
      continue;
    }
    const int64_t cx = CellOf(e.x), cz = CellOf(e.z);
    min_cx = std::min(min_cx, cx);
    max_cx = std::max(max_cx, cx);
    min_cz = std::min(min_cz, cz);
    max_cz = std::max(max_cz, cz);
    keys_[i] = static_cast<uint64_t>(cz + kBias) << 32 | static_cast<uint64_t>(cx + kBias);
    ++fitting;
  }

  // 2. Row-major cell keys, one empty padding column per row (see QueryPairs).
  if (fitting > 0) {
    min_cx_ = min_cx;
    min_cz_ = min_cz;
    cols_ = max_cx - min_cx + 1;
    rows_ = max_cz - min_cz + 1;
    row_stride_ = static_cast<uint64_t>(cols_) + 1;
    for (size_t i = 0; i < n; ++i) {
      if (keys_[i] == kLarge) continue;
      const int64_t cx = static_cast<int64_t>(keys_[i] & 0xffffffffu) - kBias;
      const int64_t cz = static_cast<int64_t>(keys_[i] >> 32) - kBias;
      keys_[i] =
          static_cast<uint64_t>(cz - min_cz) * row_stride_ + static_cast<uint64_t>(cx - min_cx);
    }
    // At most one run per entry, and a spare slot for the dense sort's writes; it only grows.
    if (runs_.size() < fitting + 1) runs_.resize(fitting + 1);
    const uint64_t cells = row_stride_ * static_cast<uint64_t>(rows_);
    if (cells <= kDenseCellsPerEntry * fitting + kDenseCellsFloor) {
      SortDense(cells);
    } else {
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

SpatialGrid::Columns SpatialGrid::SizeColumns(size_t n) {
  // No work while the count stays put (a steady scene).
  xs_.resize(n);
  zs_.resize(n);
  rs_.resize(n);
  ids_.resize(n);
  bits_.resize(n);
  return {xs_.data(), zs_.data(), rs_.data(), ids_.data(), bits_.data()};
}

void SpatialGrid::SortDense(uint64_t cells) {
  // Counting sort by cell; walking the entries backwards keeps insertion order inside a cell.
  const size_t n = entries_.size();
  counts_.assign(static_cast<size_t>(cells), 0);
  size_t fitting = 0;
  for (size_t i = 0; i < n; ++i)
    if (keys_[i] != kLarge) {
      ++counts_[static_cast<size_t>(keys_[i])];
      ++fitting;
    }
  uint32_t sum = 0;
  for (uint32_t& c : counts_) c = sum += c;  // end of each cell
  const Columns out = SizeColumns(fitting);
  const Entry* const entries = entries_.data();
  const uint64_t* const keys = keys_.data();
  uint32_t* const counts = counts_.data();
  for (size_t i = n; i-- > 0;)
    if (keys[i] != kLarge) out.Place(--counts[static_cast<size_t>(keys[i])], entries[i]);
  // counts_[k] is now where cell k begins.
  const size_t last = counts_.size();
  for (size_t k = 0; k < last; ++k) {
    const uint32_t begin = counts_[k];
    const uint32_t end = k + 1 < last ? counts_[k + 1] : static_cast<uint32_t>(fitting);
    // Written always, kept only when occupied: most cells are empty or not at random.
    runs_[run_count_] = {k, begin, end, 0};
    run_count_ += end != begin;
  }
  for (size_t r = 0; r < run_count_; ++r) {
    Run& run = runs_[r];
    for (uint32_t i = run.begin; i < run.end; ++i) run.groups |= bits_[i];
  }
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

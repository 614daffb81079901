#pragma once
// A uniform grid over the ground plane (x, z) that finds overlapping circles: the contacts of a
// physics step, the neighbours of a crowd agent. It is rebuilt for every use: Clear, Insert
// everything, then query. Its vectors keep their capacity, so a steady scene allocates nothing.
//
// Entries are sorted by cell (row-major) into flat arrays of coordinates, radii, ids and groups,
// so a cell and its neighbours are short contiguous runs read front to back. Entries wider than
// a cell are kept in a side list and test the cells they cover. No bounds are needed: a far-off
// entry turns the counting sort into a comparison sort, never a huge table. The first query
// after an Insert sorts; later queries reuse that.
//
// Each entry belongs to a group (a physics layer, 0 to 31). Every cell knows which groups it
// holds, so a pair query told which groups pair up skips whole cells of entries that ignore
// each other (a crowd of teammates, a street of civilians) before any distance is computed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ht {

class WorkerPool;

class SpatialGrid {
 public:
  /// `cell_size` in world units: about the diameter of a typical entry works best.
  explicit SpatialGrid(float cell_size = 1.0f) { SetCellSize(cell_size); }

  /// Takes effect at the next query; sizes that are not positive and finite are refused.
  void SetCellSize(float cell_size);
  float cell_size() const { return cell_size_; }

  /// Forgets every entry (the memory is kept for the next round).
  void Clear();
  /// Room for `n` entries in the entry lists, so that a grid growing to that many copies none.
  void Reserve(size_t n);
  /// Adds a circle of `radius` world units at (x, z). The id is the caller's and comes back
  /// from the queries. An entry with a non-finite position or radius is ignored.
  void Insert(uint32_t id, float x, float z, float radius, uint32_t group = 0);
  size_t size() const { return entries_.size(); }
  /// For a caller that fills the grid from several threads: makes `n` entries, each then set
  /// once by SetEntry, as Insert would have made them in index order. Position and radius must
  /// be finite.
  void Resize(size_t n) {
    entries_.resize(n);
    built_ = false;
  }
  void SetEntry(size_t i, uint32_t id, float x, float z, float radius, uint32_t group) {
    entries_[i] = {x, z, radius < 0 ? 0 : radius, id, group & 31u};
  }

  /// Calls f(id_a, id_b) once for every pair of entries whose circles overlap (the distance of
  /// the centres is below the sum of the radii). The order of the calls, and which id comes
  /// first, follow the grid's layout: sort the pairs if their order matters.
  template <class F>
  void QueryPairs(F&& f);
  /// The same, for the pairs of groups g and h with bit h of pairs[g] set (pairs has 32 masks,
  /// symmetric); the pairs of other groups are never looked at.
  template <class F>
  void QueryPairs(const uint32_t* pairs, F&& f);

  /// Sorts what was inserted, so that the const queries below can run on several threads at
  /// once (nothing else may change the grid meanwhile).
  void Prepare() {
    if (!built_) Build(nullptr, 0);
  }
  /// The same, shared over `pool` in shares of at least `min_share` entries; the grid is the
  /// same whatever the number of threads.
  void Prepare(WorkerPool& pool, size_t min_share) {
    if (!built_) Build(&pool, min_share);
  }
  /// Part `part` (0 to parts - 1) of QueryPairs(pairs, f), after Prepare. The parts split the
  /// cells (and the wide entries) into about equal shares of entries; together they make
  /// exactly the calls of the whole query, and part 0 of 1 makes them in the same order.
  template <class F>
  void QueryPairsPart(const uint32_t* pairs, size_t part, size_t parts, F&& f) const;

  /// Calls f(id) for every entry whose circle overlaps the circle of radius r at (x, z), in an
  /// order that depends only on the entries, their insertion order and the cell size.
  template <class F>
  void QueryRadius(float x, float z, float r, F&& f);

 private:
  struct Entry {
    float x, z, r;
    uint32_t id;
    uint32_t group;
  };
  struct Run {  // the entries of one occupied cell: [begin, end) of the sorted arrays
    uint64_t key;
    uint32_t begin, end;
    uint32_t groups;  // bit g: some entry of group g is in the cell
  };
  struct Keyed {
    uint64_t key;
    uint32_t index;
  };
  struct ShareBounds {  // what one share of the first pass saw
    int64_t min_cx, max_cx, min_cz, max_cz;
    size_t fitting;
  };

  static bool Overlap(const Entry& a, const Entry& b) {
    const float dx = b.x - a.x, dz = b.z - a.z, rr = a.r + b.r;
    return dx * dx + dz * dz < rr * rr;
  }
  /// Overlap of a wide entry (or a probe) and sorted entry j.
  bool Overlap(const Entry& a, uint32_t j) const {
    const float dx = xs_[j] - a.x, dz = zs_[j] - a.z, rr = a.r + rs_[j];
    return dx * dx + dz * dz < rr * rr;
  }
  void Build(WorkerPool* pool, size_t min_share);
  /// Counting sort by cell, in bands of rows that sort at once (one, without a pool).
  void SortDense(uint64_t cells, WorkerPool* pool, size_t chunks, size_t min_share);
  struct Columns;
  /// Sorts band b's entries (band_order_ from band_begin_[b], or with `all` every fitting
  /// entry) into its cells [key_begin, key_end) and writes its runs from
  /// runs_[band_begin_[b] + b] on.
  void SortBand(size_t b, uint64_t key_begin, uint64_t key_end, const Columns& out, bool all);
  /// A packed cell of step 1 of Build as a row-major key.
  uint64_t Rebased(uint64_t packed) const;
  void SortSparse();
  /// Where Build writes the sorted entries: raw pointers, so that the stores need not reload
  /// the vectors.
  struct Columns {
    float *x, *z, *r;
    uint32_t *id, *bit;
    void Place(uint32_t at, const Entry& e) const {
      x[at] = e.x;
      z[at] = e.z;
      r[at] = e.r;
      id[at] = e.id;
      bit[at] = 1u << e.group;
    }
  };
  /// Sizes the sorted arrays for `n` entries.
  Columns SizeColumns(size_t n);
  /// Cell of a coordinate (floor of coordinate / cell size), clamped far from overflow.
  int64_t CellOf(double v) const;
  /// Calls f(begin, end) for the contiguous entries of the cells covering the square of half
  /// width `reach` around (x, z).
  template <class F>
  void ForEachRowSpan(float x, float z, float reach, F&& f) const;

  static constexpr size_t kHitBuffer = 64;
  static constexpr uint32_t kAllGroups[32] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
                                              ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u,
                                              ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};

  float cell_size_ = 1;
  bool built_ = false;
  std::vector<Entry> entries_;  // insertion order
  // Built by Build():
  double inv_cell_ = 1;
  int64_t min_cx_ = 0, min_cz_ = 0;
  int64_t cols_ = 0;         // occupied columns
  uint64_t row_stride_ = 1;  // columns per row, plus one empty padding column
  int64_t rows_ = 0;         // occupied rows
  // Entries that fit a cell, by cell (insertion order inside one), one array per field.
  std::vector<float> xs_, zs_, rs_;
  std::vector<uint32_t> ids_;
  std::vector<uint32_t> bits_;  // 1 << group
  std::vector<Run> runs_;       // occupied cells, by key: the first run_count_
  size_t run_count_ = 0;
  std::vector<Entry> large_;           // wider than a cell, insertion order
  std::vector<uint32_t> large_order_;  // large_ by left edge, for the sweep
  std::vector<uint64_t> keys_;         // scratch: cell key per entry, or kLarge
  std::vector<uint32_t> counts_;       // scratch: dense counting sort
  std::vector<Keyed> keyed_;           // scratch: sparse sort
  // Scratch of a shared build: bounds by share; entries by band of rows (insertion order in
  // one), where each band begins, and its entries by share (then where each share's go).
  std::vector<ShareBounds> share_bounds_;
  std::vector<uint32_t> band_order_;
  std::vector<uint32_t> band_begin_;
  std::vector<uint32_t> band_counts_;  // [share * bands + band]
  std::vector<uint32_t> band_runs_;    // runs each band wrote
  std::vector<uint8_t> band_of_row_;
  std::vector<uint8_t> band_of_;  // by entry (bands are chunks: kMaxChunks at most)
};

template <class F>
void SpatialGrid::QueryPairs(F&& f) {
  Prepare();
  QueryPairsPart(kAllGroups, 0, 1, f);
}

template <class F>
void SpatialGrid::QueryPairs(const uint32_t* pairs, F&& f) {
  Prepare();
  QueryPairsPart(pairs, 0, 1, f);
}

template <class F>
void SpatialGrid::QueryPairsPart(const uint32_t* pairs, size_t part, size_t parts, F&& f) const {
  // A cell against itself, its right neighbour and the three cells below: each pair once. The
  // padding column makes key + 1 of a row's last cell an empty cell of the same row. A part
  // takes the cells whose first entry falls in its share.
  const size_t nruns = run_count_;
  const Run* const runs_end = runs_.data() + nruns;
  const auto first_run = [&](size_t k) {
    if (k == 0) return size_t{0};
    if (k >= parts) return nruns;
    const size_t at = xs_.size() * k / parts;
    return static_cast<size_t>(
        std::lower_bound(runs_.data(), runs_end, at,
                         [](const Run& run, size_t i) { return run.begin < i; }) -
        runs_.data());
  };
  const size_t r_begin = first_run(part), r_end = first_run(part + 1);
  // First run at or after the current lower-left neighbour (moves forward).
  size_t below = 0;
  if (r_begin < r_end && r_begin > 0) {
    const uint64_t lo = runs_[r_begin].key + row_stride_ - 1;
    below = static_cast<size_t>(
        std::lower_bound(runs_.data(), runs_end, lo,
                         [](const Run& run, uint64_t k) { return run.key < k; }) -
        runs_.data());
  }
  const uint32_t* const bits = bits_.data();
  const uint32_t* const ids = ids_.data();
  for (size_t r = r_begin; r < r_end; ++r) {
    const Run& run = runs_[r];
    uint32_t wanted = 0;  // the groups this cell's entries pair with
    for (uint32_t g = run.groups; g != 0; g &= g - 1) wanted |= pairs[__builtin_ctz(g)];
    if (wanted == 0) continue;
    // The cell and its right neighbour are one contiguous span; so are the cells below.
    const bool has_right = r + 1 < nruns && runs_[r + 1].key == run.key + 1;
    const uint32_t near_end = has_right ? runs_[r + 1].end : run.end;
    const uint32_t near_groups = run.groups | (has_right ? runs_[r + 1].groups : 0);
    const uint64_t lo = run.key + row_stride_ - 1, hi = run.key + row_stride_ + 1;
    while (below < nruns && runs_[below].key < lo) ++below;
    uint32_t b0 = 0, b1 = 0, below_groups = 0;
    for (size_t k = below; k < nruns && runs_[k].key <= hi; ++k) {
      if (b1 == 0) b0 = runs_[k].begin;
      b1 = runs_[k].end;
      below_groups |= runs_[k].groups;
    }
    if (!(wanted & (near_groups | below_groups))) continue;
    // Hits are gathered without a branch (whether two neighbours touch is a coin toss for
    // the branch predictor), then reported in order.
    uint32_t hits[kHitBuffer];
    for (uint32_t i = run.begin; i < run.end; ++i) {
      const uint32_t mask = pairs[__builtin_ctz(bits[i])];
      const float xi = xs_[i], zi = zs_[i], ri = rs_[i];
      size_t n = 0;
      const auto test = [&](uint32_t j) {
        const float dx = xs_[j] - xi, dz = zs_[j] - zi, rr = ri + rs_[j];
        hits[n] = j;
        n += static_cast<size_t>(((mask & bits[j]) != 0) & (dx * dx + dz * dz < rr * rr));
        if (n == kHitBuffer) {
          for (size_t k = 0; k < n; ++k) f(ids[i], ids[hits[k]]);
          n = 0;
        }
      };
      if (mask & near_groups)
        for (uint32_t j = i + 1; j < near_end; ++j) test(j);
      if (mask & below_groups)
        for (uint32_t j = b0; j < b1; ++j) test(j);
      for (size_t k = 0; k < n; ++k) f(ids[i], ids[hits[k]]);
    }
  }
  // Wide entries against the cells they cover (entries in a cell reach at most half a cell
  // beyond it), then against each other in a sweep along x.
  const float half = cell_size_ * 0.5f;
  const size_t wide = large_.size();
  const size_t w_begin = wide * part / parts, w_end = wide * (part + 1) / parts;
  for (size_t k = w_begin; k < w_end; ++k) {
    const Entry& w = large_[k];
    const uint32_t mask = pairs[w.group];
    if (mask == 0) continue;
    ForEachRowSpan(w.x, w.z, w.r + half, [&](uint32_t b, uint32_t e) {
      for (uint32_t j = b; j < e; ++j)
        if ((mask & bits[j]) && Overlap(w, j)) f(w.id, ids[j]);
    });
  }
  for (size_t a = w_begin; a < w_end; ++a) {
    const Entry& ea = large_[large_order_[a]];
    const uint32_t mask = pairs[ea.group];
    for (size_t b = a + 1; b < large_order_.size(); ++b) {
      const Entry& eb = large_[large_order_[b]];
      if (eb.x - eb.r >= ea.x + ea.r) break;
      if ((mask & (1u << eb.group)) && Overlap(ea, eb)) f(ea.id, eb.id);
    }
  }
}

template <class F>
void SpatialGrid::QueryRadius(float x, float z, float r, F&& f) {
  Prepare();
  if (!(x == x && z == z && r == r)) return;  // NaN asks for nothing
  const Entry probe{x, z, r, 0, 0};
  ForEachRowSpan(x, z, r + cell_size_ * 0.5f, [&](uint32_t b, uint32_t e) {
    for (uint32_t j = b; j < e; ++j)
      if (Overlap(probe, j)) f(ids_[j]);
  });
  for (const Entry& w : large_)
    if (Overlap(probe, w)) f(w.id);
}

template <class F>
void SpatialGrid::ForEachRowSpan(float x, float z, float reach, F&& f) const {
  if (run_count_ == 0) return;
  const Run* const runs_end = runs_.data() + run_count_;
  const int64_t c0 = std::max<int64_t>(CellOf(static_cast<double>(x) - reach) - min_cx_, 0);
  const int64_t c1 = std::min<int64_t>(CellOf(static_cast<double>(x) + reach) - min_cx_, cols_ - 1);
  const int64_t r0 = std::max<int64_t>(CellOf(static_cast<double>(z) - reach) - min_cz_, 0);
  const int64_t r1 = std::min<int64_t>(CellOf(static_cast<double>(z) + reach) - min_cz_, rows_ - 1);
  if (c0 > c1 || r0 > r1) return;  // entirely outside the occupied cells
  for (int64_t row = r0; row <= r1; ++row) {
    const uint64_t base = static_cast<uint64_t>(row) * row_stride_;
    const uint64_t lo = base + static_cast<uint64_t>(c0), hi = base + static_cast<uint64_t>(c1);
    const Run* it = std::lower_bound(runs_.data(), runs_end, lo,
                                     [](const Run& run, uint64_t k) { return run.key < k; });
    if (it == runs_end || it->key > hi) continue;
    const uint32_t begin = it->begin;
    uint32_t end = it->end;
    for (++it; it != runs_end && it->key <= hi; ++it) end = it->end;
    f(begin, end);
  }
}

}  // namespace ht

#pragma once
// The path planner's shared search: one tree per destination and physics step, with the memos
// that let every corridor through it copy what an earlier corridor read. A header of its own so
// the planner's steps read apart from the queue's bookkeeping.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/math.hpp"

namespace ht {

// Dijkstra tree grown from a destination polygon over the graph's crossings, settled lazily:
// each request grows it only as far as its own start needs. A crossing's cost is the way from
// its point of the portal to the destination. Costs start infinite, so an offer needs one
// compare: a settled crossing's cost is never above an offer. The rest of the per-crossing
// state is stamped with an epoch, so a new tree need not clear it.
struct NavSearchTree {
  std::vector<float> cost;       // world units (times area costs) to the destination
  std::vector<int32_t> next;     // next crossing toward the destination, -1: into it
  std::vector<uint32_t> closed;  // == epoch: settled
  uint32_t epoch = 0;
  bool Closed(size_t k) const { return closed[k] == epoch; }

  // Bucket queue: costs cut into slices of 1 / kBucketsPerUnit in a ring of buckets. Everything
  // queued costs between the last cost taken and that plus the dearest step, so a ring wider
  // than that never wraps onto itself (it grows when a step would). Settle() picks the least of
  // the first non-empty bucket, so the order is exact. Each queued crossing has one entry,
  // moved when its cost drops (`slot` finds it), so nothing stale is ever taken.
  static constexpr float kBucketsPerUnit = 64;
  struct Entry {
    float cost;
    int32_t k;
  };
  std::vector<std::vector<Entry>> ring;
  std::vector<uint32_t> slot;  // queued crossing -> its index in its bucket
  uint64_t current = 0;        // bucket number (unwrapped) that holds the cheapest entry
  size_t queued = 0;
  bool found = false;  // `best` is the least entry of the current bucket
  size_t best = 0;

  uint64_t BucketOf(float c) const {
    return std::max(static_cast<uint64_t>(c * kBucketsPerUnit), current);
  }
  std::vector<Entry>& Bucket(uint64_t b) {
    return ring[static_cast<size_t>(b) & (ring.size() - 1)];
  }
  __attribute__((noinline)) void Grow(uint64_t reach) {
    size_t size = ring.size() * 2;
    while (size <= reach) size *= 2;
    std::vector<std::vector<Entry>> old(size);
    old.swap(ring);
    for (auto& bucket : old)
      for (const Entry& e : bucket) {
        auto& to = Bucket(BucketOf(e.cost));
        slot[static_cast<size_t>(e.k)] = static_cast<uint32_t>(to.size());
        to.push_back(e);
      }
    found = false;
  }
  void Push(float c, int32_t k) {
    const uint64_t b = BucketOf(c);
    if (b - current >= ring.size()) Grow(b - current);
    auto& bucket = Bucket(b);
    slot[static_cast<size_t>(k)] = static_cast<uint32_t>(bucket.size());
    bucket.push_back({c, k});
    if (b == current) found = false;
    ++queued;
  }
  // Takes entry i out of `bucket`, the last one filling its place.
  void Remove(std::vector<Entry>& bucket, size_t i) {
    bucket[i] = bucket.back();
    slot[static_cast<size_t>(bucket[i].k)] = static_cast<uint32_t>(i);
    bucket.pop_back();
    --queued;
  }
  /// The queued crossing k (at cost `was`) costs less now: its entry moves.
  void Lower(int32_t k, float was, float c) {
    const uint64_t from = BucketOf(was);
    auto& bucket = Bucket(from);
    Remove(bucket, slot[static_cast<size_t>(k)]);
    if (from == current) found = false;
    Push(c, k);
  }
  /// Finds the cheapest entry; false when nothing is queued.
  bool Settle() {
    if (queued == 0) return false;
    if (found) return true;
    while (Bucket(current).empty()) ++current;
    const auto& bucket = Bucket(current);
    best = 0;
    for (size_t i = 1; i < bucket.size(); ++i)
      if (bucket[i].cost < bucket[best].cost) best = i;
    found = true;
    return true;
  }
  float TopCost() { return Bucket(current)[best].cost; }
  Entry Pop() {
    auto& bucket = Bucket(current);
    const Entry e = bucket[best];
    Remove(bucket, best);
    found = false;
    return e;
  }
  int end = -1;  // destination polygon

  // A run of `count` items of a pool from `at`, valid in the epoch it was stamped with.
  struct Run {
    uint32_t stamp = 0;
    uint32_t at = 0;
    uint32_t count = 0;
  };
  // String-pulling memo. Once the funnel turns at one end of a crossing's portal, the corners
  // that follow depend only on that corner and the rest of the corridor, which is the tree's
  // chain from that crossing: every corridor that turns there shares them. Keyed by crossing x 2
  // + side (0: left end, 1: right end); runs of `memo_corners`.
  std::vector<Run> memo;
  std::vector<Vector3> memo_corners;
  // The same for the corridor itself: the crossings from a settled crossing to the destination,
  // as the first corridor through it read them, so later corridors copy instead of walking.
  std::vector<Run> chain;
  std::vector<int32_t> chain_pool;

  void Begin(int crossings, int endIndex) {
    if (static_cast<int>(cost.size()) != crossings ||
        epoch == std::numeric_limits<uint32_t>::max()) {
      next.assign(static_cast<size_t>(crossings), -1);
      slot.assign(static_cast<size_t>(crossings), 0);
      closed.assign(static_cast<size_t>(crossings), 0);
      memo.assign(static_cast<size_t>(crossings) * 2, Run{});
      chain.assign(static_cast<size_t>(crossings), Run{});
      epoch = 0;
    }
    ++epoch;
    cost.assign(static_cast<size_t>(crossings), std::numeric_limits<float>::infinity());
    memo_corners.clear();
    chain_pool.clear();
    if (ring.empty()) ring.resize(1024);
    if (queued != 0)  // left over from a tree grown only part of the way
      for (auto& bucket : ring) bucket.clear();
    current = 0;
    queued = 0;
    found = false;
    end = endIndex;
  }
  __attribute__((always_inline)) void Offer(int32_t k, float c, int32_t toward) {
    const auto u = static_cast<size_t>(k);
    const float was = cost[u];
    if (c >= was) return;
    cost[u] = c;
    next[u] = toward;
    if (was == std::numeric_limits<float>::infinity())
      Push(c, k);
    else
      Lower(k, was, c);  // queued: a settled crossing never costs more than an offer
  }
};

}  // namespace ht

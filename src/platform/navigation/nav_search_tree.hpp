#pragma once
// The path planner's shared search: one tree per destination and physics step, with the memos
// that let every corridor through it copy what an earlier corridor read. A header of its own so
// the planner's steps read apart from the queue's bookkeeping.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/math.hpp"

namespace ht {

// Dijkstra tree grown from a destination polygon over the graph's crossings, settled lazily:
// each request grows it only as far as its own start needs. A crossing's cost is the way from
// its point of the portal to the destination. Costs start infinite, so an offer needs one
// compare: a settled crossing's cost is never above an offer. The memos are stamped with an
// epoch, so a new tree need not clear them.
struct NavSearchTree {
  // A crossing's links, together so that moving it in the queue touches one cache line.
  // `after` / `prior` link it into its bucket while queued; once settled, prior is kSettled.
  static constexpr int32_t kNone = -1;
  static constexpr int32_t kSettled = -2;
  struct Node {
    int32_t next;  // next crossing toward the destination, -1: into it
    int32_t after, prior;
  };
  std::vector<Node> node;
  // Each crossing's cost, world units (times area costs) to the destination. Apart from the
  // links: seven offers in ten read only this, and dense it stays in the first-level cache.
  std::vector<float> cost;
  // The crossings this tree gave a cost, in its first reached_count places.
  std::vector<int32_t> reached;
  size_t reached_count = 0;
  uint32_t epoch = 0;  // stamps the memos below
  bool Closed(size_t k) const { return node[k].prior == kSettled; }
  float Cost(size_t k) const { return cost[k]; }
  int32_t Next(size_t k) const { return node[k].next; }

  // Bucket queue: costs cut into slices of 1 / kBucketsPerUnit in a ring of buckets. Everything
  // queued costs between the last cost taken and that plus the dearest step, so a ring wider
  // than that never wraps onto itself (it grows when a step would). Settle() picks the least of
  // the first non-empty bucket, so the order is exact. Each queued crossing is in one bucket
  // (its cost is its node's), moved when its cost drops, so nothing stale is ever taken.
  // A bucket is a list threaded through the nodes, so a tree allocates nothing once its
  // arrays are sized. The list keeps the order an array would: new entries go last, and a
  // removed entry's place is taken by the last one; equal costs are taken in that order.
  static constexpr float kBucketsPerUnit = 64;
  struct Entry {
    float cost;
    int32_t k;
  };
  // Each ring bucket b has an anchor node, node[anchors + b], past the crossings: its `after`
  // is the bucket's first crossing, and a bucket's first crossing has it as `prior`. So the
  // list is changed the same way wherever in it an entry stands, without a branch.
  int32_t anchors = 0;
  std::vector<int32_t> tail;  // per ring bucket: its last crossing, or its anchor when empty
  // A bit per ring bucket, set while it holds an entry: the next full bucket is found a word
  // at a time, not by a loop over empty buckets whose length no branch predictor guesses.
  std::vector<uint64_t> full;
  uint64_t current = 0;  // bucket number (unwrapped) that holds the cheapest entry
  size_t queued = 0;
  bool found = false;  // `best` is the least entry of the current bucket
  int32_t best = kNone;

  size_t ring_mask = 0;  // tail.size() - 1
  // Queued costs are finite and far below 2^57: the signed conversion (one instruction, where
  // the unsigned one is several) gives the same bucket.
  uint64_t BucketOf(float c) const {
    return std::max(static_cast<uint64_t>(static_cast<int64_t>(c * kBucketsPerUnit)), current);
  }
  size_t Ring(uint64_t b) const { return static_cast<size_t>(b) & ring_mask; }
  Node& At(int32_t k) { return node[static_cast<size_t>(k)]; }
  int32_t Anchor(size_t b) const { return anchors + static_cast<int32_t>(b); }
  void Append(size_t b, int32_t k) {
    Node& n = At(k);
    n.prior = tail[b];
    n.after = kNone;
    At(tail[b]).after = k;
    tail[b] = k;
    full[b >> 6] |= uint64_t{1} << (b & 63);
  }
  // Every bucket empty, on a ring of `size` buckets.
  void EmptyRing(size_t size) {
    node.resize(static_cast<size_t>(anchors) + size);
    tail.resize(size);
    for (size_t b = 0; b < size; ++b) {
      At(Anchor(b)).after = kNone;
      tail[b] = Anchor(b);
    }
    full.assign(size / 64, 0);
    ring_mask = size - 1;
  }
  __attribute__((noinline)) void Grow(uint64_t reach) {
    size_t size = tail.size() * 2;
    while (size <= reach) size *= 2;
    std::vector<int32_t> old_head(tail.size());
    for (size_t b = 0; b < old_head.size(); ++b) old_head[b] = At(Anchor(b)).after;
    EmptyRing(size);
    // Bucket by bucket, each in its order: the order an array ring would rebuild.
    for (int32_t first : old_head)
      for (int32_t k = first; k != kNone;) {
        const int32_t following = At(k).after;
        Append(Ring(BucketOf(cost[static_cast<size_t>(k)])), k);
        k = following;
      }
    found = false;
  }
  void Push(float c, int32_t k) {
    const uint64_t b = BucketOf(c);
    if (b - current > ring_mask) Grow(b - current);
    Append(Ring(b), k);
    if (b == current) found = false;
    ++queued;
  }
  // Takes k out of bucket b, the bucket's last entry taking its place.
  void Remove(size_t b, int32_t k) {
    Node& u = At(k);
    const int32_t last = tail[b];
    // The last one leaves the end...
    tail[b] = At(last).prior;
    At(tail[b]).after = kNone;
    // ...and, unless it is k, stands where k stood.
    if (last != k) {
      Node& l = At(last);
      l.prior = u.prior;
      l.after = u.after;
      At(u.prior).after = last;
      if (u.after != kNone) {
        At(u.after).prior = last;
      } else {
        tail[b] = last;
      }
    }
    full[b >> 6] &= ~(uint64_t{tail[b] == Anchor(b)} << (b & 63));
    --queued;
  }
  /// The queued crossing k (at cost `was`) costs less now: its entry moves.
  void Lower(int32_t k, float was, float c) {
    const uint64_t from = BucketOf(was);
    Remove(Ring(from), k);
    if (from == current) found = false;
    Push(c, k);
  }
  /// Finds the cheapest entry; false when nothing is queued.
  bool Settle() {
    if (queued == 0) return false;
    if (found) return true;
    // The first full bucket from the current one on, round the ring.
    const size_t from = Ring(current);
    size_t word = from >> 6;
    uint64_t bits = full[word] & (~uint64_t{0} << (from & 63));
    while (bits == 0) {
      word = (word + 1) & (ring_mask >> 6);
      bits = full[word];
    }
    current += ((word << 6) + static_cast<size_t>(std::countr_zero(bits)) - from) & ring_mask;
    int32_t k = At(Anchor(Ring(current))).after;
    best = k;
    float least = cost[static_cast<size_t>(k)];
    for (k = At(k).after; k != kNone; k = At(k).after)
      if (cost[static_cast<size_t>(k)] < least) {
        best = k;
        least = cost[static_cast<size_t>(k)];
      }
    found = true;
    return true;
  }
  float TopCost() const { return cost[static_cast<size_t>(best)]; }
  /// Takes the cheapest entry (after Settle) and marks it settled.
  Entry Pop() {
    const Entry e{cost[static_cast<size_t>(best)], best};
    Remove(Ring(current), best);
    At(best).prior = kSettled;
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
  // Runs of two pools side by side: the crossings, and the polygons they enter. Apart, so a
  // corridor copies each run in one go.
  std::vector<Run> chain;
  std::vector<int32_t> chain_cross;
  std::vector<uint32_t> chain_into;

  void Begin(int crossings, int endIndex) {
    if (memo.size() != static_cast<size_t>(crossings) * 2 ||
        epoch == std::numeric_limits<uint32_t>::max()) {
      memo.assign(static_cast<size_t>(crossings) * 2, Run{});
      chain.assign(static_cast<size_t>(crossings), Run{});
      epoch = 0;
    }
    ++epoch;
    // Only the nodes the last tree reached are reset, unless that was a good part of them (a
    // straight fill is quicker then): a tree grown a little way (a leader's goal, new each
    // step) costs in proportion to what it reached, not to the town.
    constexpr Node kUnreached{-1, kNone, kNone};
    constexpr float kInfinite = std::numeric_limits<float>::infinity();
    const bool anew = anchors != crossings || tail.empty();
    if (anew) {
      anchors = crossings;
      node.assign(static_cast<size_t>(crossings), kUnreached);
      cost.assign(static_cast<size_t>(crossings), kInfinite);
      reached.assign(static_cast<size_t>(crossings), 0);
    } else if (reached_count > cost.size() / 4) {
      std::fill(node.begin(), node.begin() + crossings, kUnreached);
      std::fill(cost.begin(), cost.end(), kInfinite);
    } else {
      for (size_t i = 0; i < reached_count; ++i) {
        const auto r = static_cast<size_t>(reached[i]);
        node[r] = kUnreached;
        cost[r] = kInfinite;
      }
    }
    reached_count = 0;
    memo_corners.clear();
    chain_cross.clear();
    chain_into.clear();
    // Left over from a tree grown only part of the way, the buckets are emptied.
    if (anew || queued != 0) EmptyRing(tail.empty() ? 1024 : tail.size());
    current = 0;
    queued = 0;
    found = false;
    end = endIndex;
  }
  /// True when k is reached for the first time.
  __attribute__((always_inline)) bool Offer(int32_t k, float c, int32_t toward) {
    float& kc = cost[static_cast<size_t>(k)];
    const float was = kc;
    if (c >= was) return false;
    kc = c;
    At(k).next = toward;
    if (was == std::numeric_limits<float>::infinity()) {
      reached[reached_count++] = k;  // once per tree: a cost never returns to infinity
      Push(c, k);
      return true;
    }
    Lower(k, was, c);  // queued: a settled crossing never costs more than an offer
    return false;
  }
};

}  // namespace ht

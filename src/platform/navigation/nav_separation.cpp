#include "platform/navigation/nav_separation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/navigation/nav_tuning.hpp"
#include "platform/portable_math.hpp"
#include "platform/worker_pool.hpp"

namespace ht {

using namespace nav_tuning;

namespace {

constexpr uint32_t kNoGoal = ~0u;              // an agent without a path has no goal slot
constexpr uint64_t kNoGoalKey = ~uint64_t{0};  // an empty goal slot
/// How many agents ahead the pass asks for an agent's own data, which it reads out of order.
constexpr size_t kAhead = 8;
/// Fewer agents than this per thread do not pay for waking one.
constexpr size_t kAgentsPerChunk = 2048;
constexpr size_t kChunksPerShare = 4;

/// A fixed direction for two agents standing on one point, opposite for the other of the pair,
/// so agents created on one spot spread the same way every run.
Vector3 PairDirection(uint32_t i, uint32_t j) {
  const uint32_t lo = std::min(i, j), hi = std::max(i, j);
  const uint32_t h = (lo * 2654435761u) ^ (hi * 40503u + 0x9e3779b9u);
  const float angle = static_cast<float>(h % 3600u) * (Mathf::PI / 1800.0f);
  const Vector3 d(pmath::Cos(angle), 0, pmath::Sin(angle));
  return i < j ? d : -d;
}

/// A destination's key: the cell of side kSameDestination it lies in (never kNoGoalKey).
uint64_t GoalKey(const Vector3& d) {
  const auto q = [](float v) {
    const float f = v / kSameDestination;
    const int64_t t = static_cast<int64_t>(f);
    return static_cast<uint64_t>((t - (static_cast<float>(t) > f)) & 0x1fffff);  // floor
  };
  return q(d.x) | (q(d.y) << 21) | (q(d.z) << 42);
}

/// Slots of the goal table for a crowd of `agents`: at most half of them taken.
size_t GoalSlots(size_t agents) {
  size_t slots = 64;
  while (slots < 2 * agents) slots *= 2;
  return slots;
}

}  // namespace

void NavSeparation::Reserve(size_t agents) {
  const size_t slots = GoalSlots(agents);
  goal_keys_.reserve(slots);
  goal_settled_.reserve(slots);
  goal_used_.reserve(agents);
  goal_of_.reserve(agents);
  goal_key_.reserve(agents);
  settled_.reserve(agents);
  points_.reserve(agents);
  push_.reserve(agents);
  brake_.reserve(agents);
  settled_next_.reserve(agents);
  near_.reserve(agents);
  reach_.reserve(agents);
  near_by_agent_.reserve(agents);
  self_by_agent_.reserve(agents);
  grid_.Reserve(agents);
}

void NavSeparation::Begin(size_t agents) {
  // The table keeps its size while the crowd does: only the slots the last step took are
  // emptied, not the whole table (some hundred kilobytes in a town).
  const size_t slots = GoalSlots(agents);
  if (goal_keys_.size() != slots) {
    goal_keys_.assign(slots, kNoGoalKey);
    goal_settled_.assign(slots, 0);
  } else {
    for (const uint32_t s : goal_used_) {
      goal_keys_[s] = kNoGoalKey;
      goal_settled_[s] = 0;
    }
  }
  goal_used_.clear();
  goal_used_.reserve(agents);
  goal_of_.resize(agents);
  points_.resize(agents);
  near_by_agent_.resize(agents);
  self_by_agent_.resize(agents);
}

void NavSeparation::Gather(const NavCrowdAgent* agents, const uint32_t* order, size_t n) {
  goal_key_.resize(n);
  settled_.resize(n);
  // What the pair tests read of the other agent (NearAgent) and what an agent's own test needs
  // (SelfAgent), later put in the grid's order: a neighbour loop reads memory straight through
  // instead of visiting agents all over the heap. Each agent writes only its own copies, so
  // this is shared out; the largest radius is the largest of the chunks' (the same whatever
  // the chunks).
  float widest[WorkerPool::kMaxChunks];
  const size_t chunks = WorkerPool::Get().ParallelFor(
      n, kAgentsPerChunk,
      [&](size_t chunk, size_t first, size_t last) {
        float radius = 0.05f;
        for (size_t i = first; i < last; ++i) {
          if (i + kAhead < last) __builtin_prefetch(&agents[order[i + kAhead]]);
          const NavCrowdAgent& b = agents[order[i]];
          goal_key_[i] = b.has_path ? GoalKey(b.destination) : kNoGoalKey;
          points_[i] = b.npos;
          radius = std::max(radius, b.params.radius);
          NearAgent& e = near_by_agent_[i];
          e.pos = b.npos;
          e.radius = b.params.radius;
          e.index = static_cast<uint32_t>(i);
          settled_[i] = b.settled;  // its goal slot is put in once the goals are counted
          e.priority = b.params.avoidancePriority;
          e.avoidance = b.params.avoidance;
          SelfAgent& me = self_by_agent_[i];
          me.end = b.path_end;
          me.velocity = b.velocity;
          me.arrived = b.arrived;
          me.may_block = b.has_path && !b.arrived;
          me.remaining = b.remaining;
          me.stopping = b.params.stoppingDistance;
          me.crowd_goal = kNoGoal;
        }
        widest[chunk] = radius;
      },
      kChunksPerShare);
  max_radius_ = 0.05f;
  for (size_t k = 0; k < chunks; ++k) max_radius_ = std::max(max_radius_, widest[k]);
  // Agents per destination (hashed, open addressing), and how many of them have settled: slots
  // are handed out in the step's order, from the keys alone. A slot is the product's top bits,
  // which all of the key's bits reach: its middle bits left out a destination's z, so a street
  // of destinations along z shared one slot and each probed past all the others.
  const size_t mask = goal_keys_.size() - 1;
  const int shift = 64 - std::countr_zero(goal_keys_.size());
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key = goal_key_[i];
    uint32_t goal = kNoGoal;
    if (key != kNoGoalKey) {
      size_t s = static_cast<size_t>(key * 0x9E3779B97F4A7C15ull >> shift);
      while (goal_keys_[s] != kNoGoalKey && goal_keys_[s] != key) s = (s + 1) & mask;
      if (goal_keys_[s] == kNoGoalKey) goal_used_.push_back(static_cast<uint32_t>(s));
      goal_keys_[s] = key;
      goal = static_cast<uint32_t>(s);
    }
    goal_of_[i] = goal;
    if (settled_[i] && goal != kNoGoal) ++goal_settled_[goal];
  }
}

void NavSeparation::Separate(size_t n, float height) {
  // Resized, and written for every agent by the pass: assign would take room for exactly n, so
  // a crowd that grows by one newcomer at a time would take new room every time.
  push_.resize(n);
  brake_.resize(n);
  settled_next_.resize(n);
  const float maxRadius = max_radius_;
  grid_.Build(points_.data(), n, 2 * maxRadius * kTouchFactor, WorkerPool::Get());
  near_.resize(n);
  reach_.resize(n);
  // From here on each agent reads the step's copies and writes only its own results, so the
  // crowd is shared out over the worker pool in fixed chunks: the same result on any number of
  // threads. Copied by writing each agent to its place: the reads go straight through.
  WorkerPool& pool = WorkerPool::Get();
  pool.ParallelFor(
      n, kAgentsPerChunk,
      [&](size_t, size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
          const uint32_t g = goal_of_[i];
          NearAgent& e = near_[grid_.place(i)];
          e = near_by_agent_[i];
          e.settled_goal = settled_[i] ? g : kNoGoal;
          // Stop against a body standing on the goal, or against the crowd gathered there once
          // within the radius that crowd needs (so a queue does not freeze into a line).
          SelfAgent& me = self_by_agent_[i];
          if (!me.may_block || g == kNoGoal) continue;
          const float radius = near_by_agent_[i].radius;
          const float settled = static_cast<float>(goal_settled_[g]);
          const float crowd = me.stopping + radius * (1 + std::sqrt(settled / kCrowdPacking));
          if (me.remaining <= crowd) me.crowd_goal = g;  // its goal, within its crowd's radius
        }
      },
      kChunksPerShare);
  // Copied from near_ once it is in place: straight through, where a second scattered write
  // per agent cost a cache miss more in a town.
  pool.ParallelFor(n, kAgentsPerChunk, [&](size_t, size_t first, size_t last) {
    for (size_t k = first; k < last; ++k) {
      const NearAgent& e = near_[k];
      reach_[k] = {e.pos.x, e.pos.z, e.radius, e.pos.y};
    }
  });
  pool.ParallelFor(
      n, kAgentsPerChunk, [&](size_t, size_t first, size_t last) { Separate(first, last, height); },
      kChunksPerShare);
}

void NavSeparation::Separate(size_t first, size_t last, float height) {
  // Agents in the grid's order too: neighbours of one agent are mostly the next one's.
  // The runs of the last cell asked for: an agent's neighbour often stands in its cell.
  AgentGrid::Run runs[AgentGrid::kMaxRuns];
  int nruns = -1;
  uint64_t runs_cell = 0;
  for (size_t k = first; k < last; ++k) {
    if (k + kAhead < last) __builtin_prefetch(&self_by_agent_[near_[k + kAhead].index]);
    const NearAgent& me = near_[k];
    const uint32_t i = me.index;
    const SelfAgent& self = self_by_agent_[i];
    bool blocked = false;  // touches an agent that stands at (or has settled at) its goal
    if (me.avoidance) {
      const Vector3 pi = me.pos, end = self.end;
      const float ra = me.radius;
      const int prio = me.priority;
      const bool mayBlock = self.may_block;
      const uint32_t crowdGoal = self.crowd_goal;
      Vector3 push = Vector3::zero();
      float strongest = 0;  // the largest single push
      Vector3 walk(self.velocity.x, 0, self.velocity.z);
      const uint64_t cell = grid_.CellKey(pi.x, pi.z);
      if (cell != runs_cell || nruns < 0) {
        nruns = grid_.NearRuns(cell, runs);
        runs_cell = cell;
      }
      // The pair test below for the neighbours in reach, in the runs' order.
      const auto pair = [&](uint32_t m) {
        const NearAgent& b = near_[m];
        const Vector3 d = pi - b.pos;
        const float reach = ra + b.radius;
        const float dist2 = d.x * d.x + d.z * d.z;
        if (!b.avoidance) return;
        if (mayBlock && !blocked)
          blocked = (crowdGoal != kNoGoal && b.settled_goal == crowdGoal) ||
                    HorizontalDistance(b.pos, end) <= reach;
        if (dist2 >= reach * reach) return;
        // Of two agents that overlap the less important one gives way; equals share.
        const float share = prio < b.priority ? 0.0f : prio > b.priority ? 1.0f : 0.5f;
        if (share == 0) return;
        const float dist = std::sqrt(dist2);
        const Vector3 dir = dist > 1e-4f ? Vector3(d.x, 0, d.z) / dist : PairDirection(i, b.index);
        const float part = (reach - dist) * share * kOverlapRelax;
        push += dir * part;
        strongest = std::max(strongest, part);
        // In it: no walking on into it (dir points away from it). Pushes alone cannot part a
        // crowd that keeps walking into itself.
        // Chosen, not branched to: whether it walks into it is a coin toss to the predictor.
        const float into = -Vector3::Dot(walk, dir);
        const bool brake = (into > 0) & (dist < reach * kBrakeDepth);
        const Vector3 braked = walk + dir * into;
        walk = Vector3(brake ? braked.x : walk.x, walk.y, brake ? braked.z : walk.z);
      };
      // Out of reach first: it turns about half of the cells' agents away, and which half is
      // a coin toss to the branch predictor. So the reach test runs without a branch over the
      // compact copies, noting who is in reach, and the pair test runs on those alone.
      // The noted ones are paired a block at a time: a pile-up of any size needs no more room.
      constexpr uint32_t kBlock = 256;
      uint32_t hit[kBlock];
      uint32_t nhits = 0;
      for (int r = 0; r < nruns; ++r) {
        for (uint32_t m = runs[r].begin; m < runs[r].end; ++m) {
          if (nhits == kBlock) {
            for (uint32_t h = 0; h < nhits; ++h) pair(hit[h]);
            nhits = 0;
          }
          const Reach& b = reach_[m];
          const float dx = pi.x - b.x, dz = pi.z - b.z;
          const float reach = ra + b.radius;
          const float dist2 = dx * dx + dz * dz;
          hit[nhits] = m;
          nhits += static_cast<uint32_t>(!(dist2 >= reach * kTouchFactor * reach * kTouchFactor) &
                                         !(std::fabs(pi.y - b.y) > height) & (m != k));
        }
      }
      for (uint32_t h = 0; h < nhits; ++h) pair(hit[h]);
      // Several neighbours pushing one way move it no further than the strongest of them: their
      // sum would put it on the next agent, to be pushed back the next step, and a dense pack
      // would swing instead of settling.
      const float maxPush = std::min(kMaxPushShare * ra, strongest);
      const float len = push.magnitude();
      if (len > maxPush) push *= maxPush / len;
      push_[i] = push;
      brake_[i] = Vector3(walk.x - self.velocity.x, 0, walk.z - self.velocity.z);
    } else {
      push_[i] = brake_[i] = Vector3::zero();
    }
    settled_next_[i] = self.arrived || blocked;
  }
}

}  // namespace ht

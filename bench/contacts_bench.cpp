// Contact pairs in a crowd of radius-3 spheres, each touching about five others: our uniform
// grid against Box2D's dynamic tree (fat AABBs, one query per proxy, as its broad phase does),
// on the very same spheres; then the physics world's whole step with trigger delivery, on one
// to eight threads.
// Before timing, both finders must report the same pairs (count and an order-free hash).

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "platform/engine.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/spatial_grid.hpp"
#include "platform/random.hpp"

namespace ht {
namespace {

constexpr float kRadius = 3;          // world units
constexpr float kMeanNeighbours = 5;  // touching spheres per sphere, on average
constexpr float kWalk = 3 * 0.02f;    // world units per step: a crowd walking at 3 m/s

struct Crowd {
  std::vector<float> x, z, vx, vz;
  float side = 0;

  /// One step of walking; spheres turn back at the edges of their square.
  void Walk() {
    for (size_t i = 0; i < x.size(); ++i) {
      x[i] += vx[i];
      z[i] += vz[i];
      if (std::fabs(x[i]) > side / 2) vx[i] = -vx[i];
      if (std::fabs(z[i]) > side / 2) vz[i] = -vz[i];
    }
  }
};

/// `n` spheres spread evenly over a square sized for kMeanNeighbours touches each.
Crowd MakeCrowd(int n) {
  Crowd c;
  const float diameter = 2 * kRadius;
  c.side = std::sqrt(static_cast<float>(n) * Mathf::PI * diameter * diameter / kMeanNeighbours);
  Random rng(static_cast<uint64_t>(n));
  for (int i = 0; i < n; ++i) {
    c.x.push_back(rng.Range(-c.side / 2, c.side / 2));
    c.z.push_back(rng.Range(-c.side / 2, c.side / 2));
    const float heading = rng.Range(0.0f, 2 * Mathf::PI);
    c.vx.push_back(kWalk * std::cos(heading));
    c.vz.push_back(kWalk * std::sin(heading));
  }
  return c;
}

struct Found {
  uint64_t count = 0;
  uint64_t hash = 0;  // sum of a mix of each pair: independent of the order pairs come in
  void Add(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    uint64_t h = (static_cast<uint64_t>(a) << 32 | b) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    ++count;
    hash += h;
  }
  bool operator==(const Found& o) const { return count == o.count && hash == o.hash; }
};

bool Touch(const Crowd& c, uint32_t a, uint32_t b) {
  const float dx = c.x[b] - c.x[a], dz = c.z[b] - c.z[a], rr = 2 * kRadius;
  return dx * dx + dz * dz < rr * rr;
}

// --- Our grid: rebuilt from scratch every step ---------------------------------------------

Found GridPairs(SpatialGrid& grid, const Crowd& c) {
  Found f;
  grid.Clear();
  for (uint32_t i = 0; i < c.x.size(); ++i) grid.Insert(i, c.x[i], c.z[i], kRadius);
  grid.QueryPairs([&](uint32_t a, uint32_t b) { f.Add(a, b); });
  return f;
}

// --- Box2D's dynamic tree: proxies persist and move, one query per proxy --------------------

b2AABB Box(const Crowd& c, uint32_t i) {
  b2AABB box;
  box.lowerBound.Set(c.x[i] - kRadius, c.z[i] - kRadius);
  box.upperBound.Set(c.x[i] + kRadius, c.z[i] + kRadius);
  return box;
}

/// Interleaved bits of the cell (16 bits each way) of a point: near points, near codes.
uint32_t Morton(const Crowd& c, uint32_t i) {
  auto quantize = [&](float v) {
    return static_cast<uint32_t>(std::clamp((v / c.side + 0.5f) * 65535.0f, 0.0f, 65535.0f));
  };
  const uint32_t qx = quantize(c.x[i]), qz = quantize(c.z[i]);
  uint32_t code = 0;
  for (uint32_t bit = 0; bit < 16; ++bit)
    code |= ((qx >> bit) & 1u) << (2 * bit) | ((qz >> bit) & 1u) << (2 * bit + 1);
  return code;
}

class Tree {
 public:
  /// Inserted along a Morton curve: Box2D's incremental insertion builds a much better tree
  /// from spatially ordered proxies than from random ones (about 2x faster queries at 50,000).
  explicit Tree(const Crowd& c) : crowd_(c), proxies_(c.x.size()) {
    std::vector<uint32_t> order(c.x.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return Morton(c, a) < Morton(c, b); });
    for (uint32_t i : order)
      proxies_[i] = tree_.CreateProxy(Box(c, i), reinterpret_cast<void*>(uintptr_t{i}));
  }
  /// Box2D's update for moved proxies: re-inserted only when they leave their fat box.
  void Move(const Crowd& before) {
    for (uint32_t i = 0; i < proxies_.size(); ++i)
      tree_.MoveProxy(proxies_[i], Box(crowd_, i),
                      b2Vec2(crowd_.x[i] - before.x[i], crowd_.z[i] - before.z[i]));
  }
  Found Pairs() {
    found_ = {};
    for (query_ = 0; query_ < proxies_.size(); ++query_)
      tree_.Query(this, tree_.GetFatAABB(proxies_[query_]));
    return found_;
  }
  bool QueryCallback(int32 proxy) {
    const auto other = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(tree_.GetUserData(proxy)));
    if (other > query_ && Touch(crowd_, query_, other)) found_.Add(query_, other);
    return true;
  }

 private:
  const Crowd& crowd_;
  b2DynamicTree tree_;
  std::vector<int32> proxies_;
  uint32_t query_ = 0;
  Found found_;
};

/// Both finders agree on the still crowd and over some steps of walking, or the run stops.
void CheckSamePairs(int n) {
  Crowd c = MakeCrowd(n);
  SpatialGrid grid(2 * kRadius);
  Tree tree(c);
  for (int step = 0; step < 5; ++step) {
    const Found g = GridPairs(grid, c), t = tree.Pairs();
    if (!(g == t) || g.count == 0) {
      std::fprintf(
          stderr, "%d spheres, step %d: grid %llu pairs (hash %llx), tree %llu (%llx)\n", n, step,
          static_cast<unsigned long long>(g.count), static_cast<unsigned long long>(g.hash),
          static_cast<unsigned long long>(t.count), static_cast<unsigned long long>(t.hash));
      std::abort();
    }
    const Crowd before = c;
    c.Walk();
    tree.Move(before);
  }
}

void Report(benchmark::State& state, uint64_t pairs) {
  const auto n = static_cast<double>(state.range(0));
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["pairs/s"] =
      benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["per_sphere"] = benchmark::Counter(
      n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_GridPairs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CheckSamePairs(n);
  const Crowd c = MakeCrowd(n);
  SpatialGrid grid(2 * kRadius);
  uint64_t pairs = 0;
  for (auto _ : state) pairs = GridPairs(grid, c).count;
  Report(state, pairs);
}

// The tree is built once, in a good order: only the queries are timed (its best case).
void BM_TreePairs(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Crowd c = MakeCrowd(n);
  Tree tree(c);
  uint64_t pairs = 0;
  for (auto _ : state) pairs = tree.Pairs().count;
  Report(state, pairs);
}

// A walking crowd: every step the spheres move, then the pairs are found again.
void BM_GridPairsWalking(benchmark::State& state) {
  Crowd c = MakeCrowd(static_cast<int>(state.range(0)));
  SpatialGrid grid(2 * kRadius);
  uint64_t pairs = 0;
  for (auto _ : state) {
    c.Walk();
    pairs = GridPairs(grid, c).count;
  }
  Report(state, pairs);
}

void BM_TreePairsWalking(benchmark::State& state) {
  Crowd c = MakeCrowd(static_cast<int>(state.range(0)));
  Tree tree(c);
  Crowd before = c;
  uint64_t pairs = 0;
  for (auto _ : state) {
    before.x = c.x;
    before.z = c.z;
    c.Walk();
    tree.Move(before);
    pairs = tree.Pairs().count;
  }
  Report(state, pairs);
}

// --- The physics world: gather, grid, filter, sort, enter/stay, deliver ---------------------

class StayCounter : public Component {
 public:
  int64_t* stays = nullptr;
  void OnTriggerEnter(Collider&) override {}
  void OnTriggerStay(Collider&) override { ++*stays; }
};

// Second argument: the engine's threads (1: none besides this one).
void BM_PhysicsWorldStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Crowd c = MakeCrowd(n);
  EngineOptions options;
  options.threads = static_cast<int>(state.range(1));
  Engine engine(options);
  int64_t stays = 0;
  for (int i = 0; i < n; ++i) {
    GameObject* o = GameObject::Create("creature");
    o->transform().SetPosition({c.x[static_cast<size_t>(i)], 0, c.z[static_cast<size_t>(i)]});
    auto* sphere = o->AddComponent<SphereCollider>();
    sphere->radius = kRadius;
    sphere->isTrigger = true;
    o->AddComponent<StayCounter>()->stays = &stays;
  }
  engine.Frame(0.02);  // the first step enters every contact
  for (auto _ : state) engine.Frame(0.02);
  Report(state, PhysicsWorld::Get().contact_count());
  state.counters["stays/step"] =
      static_cast<double>(stays) / static_cast<double>(state.iterations());
}

#define CROWD_SIZES ->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_GridPairs) CROWD_SIZES;
BENCHMARK(BM_TreePairs) CROWD_SIZES;
BENCHMARK(BM_GridPairsWalking) CROWD_SIZES;
BENCHMARK(BM_TreePairsWalking) CROWD_SIZES;
BENCHMARK(BM_PhysicsWorldStep)
    ->ArgsProduct({{1000, 10000, 20000, 50000}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMicrosecond);
#undef CROWD_SIZES

}  // namespace
}  // namespace ht

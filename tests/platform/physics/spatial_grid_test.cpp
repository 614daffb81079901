// The uniform grid finds exactly the overlapping circles a brute-force scan finds, whatever the
// layout, the cell size or the mix of small and wide entries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/physics/spatial_grid.hpp"
#include "platform/random.hpp"
#include "platform/worker_pool.hpp"

namespace ht {
namespace {

struct Circle {
  float x, z, r;
};

using PairSet = std::set<std::pair<uint32_t, uint32_t>>;

bool Touch(const Circle& a, const Circle& b) {
  const float dx = b.x - a.x, dz = b.z - a.z, rr = a.r + b.r;
  return dx * dx + dz * dz < rr * rr;
}

PairSet BruteForcePairs(const std::vector<Circle>& cs) {
  PairSet out;
  for (uint32_t i = 0; i < cs.size(); ++i)
    for (uint32_t j = i + 1; j < cs.size(); ++j)
      if (Touch(cs[i], cs[j])) out.emplace(i, j);
  return out;
}

struct Layout {
  std::string name;
  float cell;
  std::vector<Circle> circles;
};

// A crowd of `n` circles in a square of `side` world units around (ox, oz).
std::vector<Circle> Crowd(Random& rng, int n, float side, float r_min, float r_max, float ox = 0,
                          float oz = 0) {
  std::vector<Circle> out;
  for (int i = 0; i < n; ++i)
    out.push_back({ox + rng.Range(-side / 2, side / 2), oz + rng.Range(-side / 2, side / 2),
                   rng.Range(r_min, r_max)});
  return out;
}

std::vector<Layout> Layouts() {
  Random rng(7);
  std::vector<Layout> out;
  out.push_back({"crowd of equal spheres", 6, Crowd(rng, 800, 130, 3, 3)});
  out.push_back({"cells much smaller than the spheres", 0.7f, Crowd(rng, 400, 90, 3, 3)});
  out.push_back({"one cell holds many", 40, Crowd(rng, 400, 90, 3, 3)});
  {
    // Mostly small, some several cells wide (detection volumes), some of them overlapping.
    auto cs = Crowd(rng, 600, 120, 0.1f, 2);
    auto wide = Crowd(rng, 30, 120, 6, 25);
    cs.insert(cs.end(), wide.begin(), wide.end());
    out.push_back({"small and wide mixed", 4, cs});
  }
  {
    // Two crowds a million units apart: the occupied rectangle is far too big for a table.
    auto cs = Crowd(rng, 300, 60, 1, 2, -1e6f, 5);
    auto far = Crowd(rng, 300, 60, 1, 2, 1e6f, -3e5f);
    cs.insert(cs.end(), far.begin(), far.end());
    cs.push_back({0, 0, 1.5f});
    out.push_back({"clusters far apart", 4, cs});
  }
  out.push_back({"everything on one point", 2, std::vector<Circle>(40, Circle{-3.5f, 7.25f, 1})});
  out.push_back({"points have no area", 1, std::vector<Circle>(10, Circle{1, 1, 0})});
  out.push_back({"only wide entries", 1, Crowd(rng, 200, 200, 2, 10)});
  out.push_back({"single entry", 1, {{5, 5, 1}}});
  out.push_back({"empty", 1, {}});
  return out;
}

void Fill(SpatialGrid& grid, const std::vector<Circle>& cs) {
  grid.Clear();
  for (uint32_t i = 0; i < cs.size(); ++i) grid.Insert(i, cs[i].x, cs[i].z, cs[i].r);
}

TEST(SpatialGridTest, FindsEveryOverlappingPairExactlyOnce) {
  for (const Layout& l : Layouts()) {
    SCOPED_TRACE(l.name);
    SpatialGrid grid(l.cell);
    Fill(grid, l.circles);
    PairSet found;
    size_t calls = 0;
    grid.QueryPairs([&](uint32_t a, uint32_t b) {
      ++calls;
      found.emplace(std::min(a, b), std::max(a, b));
    });
    EXPECT_EQ(calls, found.size()) << "a pair was reported twice";
    EXPECT_EQ(found, BruteForcePairs(l.circles));
  }
}

TEST(SpatialGridTest, PairsOfGroupsThatIgnoreEachOtherAreNeverReported) {
  // Masks as a physics matrix sets them: everything, groups that ignore themselves (teammates),
  // one group that sees nothing, and a random symmetric matrix.
  Random rng(5);
  std::vector<std::pair<std::string, std::vector<uint32_t>>> matrices;
  matrices.push_back({"all pair", std::vector<uint32_t>(32, 0xffffffffu)});
  {
    std::vector<uint32_t> m(32, 0xffffffffu);
    for (uint32_t g = 0; g < 32; ++g) m[g] &= ~(1u << g);
    m[3] = 0;
    for (uint32_t g = 0; g < 32; ++g) m[g] &= ~(1u << 3);
    matrices.push_back({"none with itself, group 3 with nothing", m});
  }
  {
    std::vector<uint32_t> m(32, 0);
    for (uint32_t a = 0; a < 32; ++a)
      for (uint32_t b = a; b < 32; ++b)
        if (rng.Below(2) == 0) {
          m[a] |= 1u << b;
          m[b] |= 1u << a;
        }
    matrices.push_back({"random", m});
  }
  for (const Layout& l : Layouts()) {
    // Few groups, so cells hold long runs of one (a crowd), and the odd stray of another.
    std::vector<uint32_t> groups;
    for (size_t i = 0; i < l.circles.size(); ++i)
      groups.push_back(rng.Below(8) == 0 ? rng.Below(32) : rng.Below(4));
    SpatialGrid grid(l.cell);
    grid.Clear();
    for (uint32_t i = 0; i < l.circles.size(); ++i)
      grid.Insert(i, l.circles[i].x, l.circles[i].z, l.circles[i].r, groups[i]);
    for (const auto& [name, pairs] : matrices) {
      SCOPED_TRACE(l.name + ", " + name);
      PairSet expected;
      for (const auto& [a, b] : BruteForcePairs(l.circles))
        if (pairs[groups[a]] & (1u << groups[b])) expected.emplace(a, b);
      PairSet found;
      size_t calls = 0;
      grid.QueryPairs(pairs.data(), [&](uint32_t a, uint32_t b) {
        ++calls;
        found.emplace(std::min(a, b), std::max(a, b));
      });
      EXPECT_EQ(calls, found.size()) << "a pair was reported twice";
      EXPECT_EQ(found, expected);
    }
  }
}

TEST(SpatialGridTest, TheQuerysPartsMakeExactlyItsCalls) {
  // Split over threads, the parts together make the whole query's calls, each once; one part
  // makes them in the whole query's order.
  Random rng(11);
  std::vector<uint32_t> pairs(32, 0xffffffffu);
  pairs[1] &= ~(1u << 2);
  pairs[2] &= ~(1u << 1);
  for (const Layout& l : Layouts()) {
    SpatialGrid grid(l.cell);
    for (uint32_t i = 0; i < l.circles.size(); ++i)
      grid.Insert(i, l.circles[i].x, l.circles[i].z, l.circles[i].r, rng.Below(3));
    using Calls = std::vector<std::pair<uint32_t, uint32_t>>;
    Calls whole;
    grid.QueryPairs(pairs.data(), [&](uint32_t a, uint32_t b) { whole.emplace_back(a, b); });
    for (size_t parts : {1, 2, 3, 7, 64}) {
      SCOPED_TRACE(l.name + ", " + std::to_string(parts) + " parts");
      Calls split;
      for (size_t part = 0; part < parts; ++part)
        grid.QueryPairsPart(pairs.data(), part, parts,
                            [&](uint32_t a, uint32_t b) { split.emplace_back(a, b); });
      if (parts == 1) {
        EXPECT_EQ(split, whole);
      }
      Calls sorted_whole = whole;
      std::sort(sorted_whole.begin(), sorted_whole.end());
      std::sort(split.begin(), split.end());
      EXPECT_EQ(split, sorted_whole);
    }
  }
}

TEST(SpatialGridTest, BuiltOverAPoolItMakesTheSameCallsInTheSameOrder) {
  // Shared in many small chunks (more bands than rows in some layouts), filled by SetEntry, and
  // reused from a bigger layout to a smaller one: the calls are those of a grid built alone.
  std::vector<uint32_t> pairs(32, 0xffffffffu);
  pairs[1] &= ~(1u << 2);
  pairs[2] &= ~(1u << 1);
  using Calls = std::vector<std::pair<uint32_t, uint32_t>>;
  const auto record = [&](SpatialGrid& grid) {
    Calls calls;
    grid.QueryPairs(pairs.data(), [&](uint32_t a, uint32_t b) { calls.emplace_back(a, b); });
    for (const float at : {-40.0f, 0.0f, 25.0f})
      grid.QueryRadius(at, -at, 12, [&](uint32_t id) { calls.emplace_back(id, ~0u); });
    return calls;
  };
  for (const int threads : {2, 4}) {
    WorkerPool pool(threads);
    SpatialGrid alone, shared;
    for (const Layout& l : Layouts()) {
      SCOPED_TRACE(l.name + ", " + std::to_string(threads) + " threads");
      Random rng(5);
      alone.Clear();
      alone.SetCellSize(l.cell);
      shared.SetCellSize(l.cell);
      shared.Resize(l.circles.size());
      for (uint32_t i = 0; i < l.circles.size(); ++i) {
        const Circle& c = l.circles[i];
        const uint32_t group = rng.Below(3);
        alone.Insert(i, c.x, c.z, c.r, group);
        shared.SetEntry(i, i, c.x, c.z, c.r, group);
      }
      alone.Prepare();
      shared.Prepare(pool, 1);
      EXPECT_EQ(record(shared), record(alone));
    }
  }
}

TEST(SpatialGridTest, RadiusQueryFindsEveryCircleItTouches) {
  Random rng(11);
  for (const Layout& l : Layouts()) {
    SCOPED_TRACE(l.name);
    SpatialGrid grid(l.cell);
    Fill(grid, l.circles);
    for (int q = 0; q < 60; ++q) {
      // Probes on entries, in the void, and wide ones.
      Circle probe{rng.Range(-150.0f, 150.0f), rng.Range(-150.0f, 150.0f), rng.Range(0.0f, 5.0f)};
      if (q % 7 == 0) probe.r = 60;
      if (q % 3 == 0 && !l.circles.empty()) {
        const Circle& on = l.circles[rng.Below(static_cast<uint32_t>(l.circles.size()))];
        probe = {on.x, on.z, rng.Range(0.0f, 8.0f)};
      }
      std::set<uint32_t> found, expected;
      size_t calls = 0;
      grid.QueryRadius(probe.x, probe.z, probe.r, [&](uint32_t id) {
        ++calls;
        found.insert(id);
      });
      for (uint32_t i = 0; i < l.circles.size(); ++i)
        if (Touch(probe, l.circles[i])) expected.insert(i);
      EXPECT_EQ(calls, found.size());
      EXPECT_EQ(found, expected) << "probe " << probe.x << ", " << probe.z << " r " << probe.r;
    }
  }
}

TEST(SpatialGridTest, SameEntriesGiveTheSameCallOrderAndNonFiniteEntriesAreIgnored) {
  Random rng(3);
  const auto cs = Crowd(rng, 300, 60, 0.5f, 4);
  SpatialGrid grid(3);
  auto record = [&] {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    grid.QueryPairs([&](uint32_t a, uint32_t b) { calls.emplace_back(a, b); });
    grid.QueryRadius(0, 0, 10, [&](uint32_t id) { calls.emplace_back(id, id); });
    return calls;
  };
  Fill(grid, cs);
  const auto first = record();
  ASSERT_FALSE(first.empty());

  // Refilled after other use, with junk entries mixed in: the same calls in the same order.
  Fill(grid, Crowd(rng, 50, 10, 1, 1));
  (void)record();
  grid.Clear();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (uint32_t i = 0; i < cs.size(); ++i) {
    grid.Insert(i, cs[i].x, cs[i].z, cs[i].r);
    if (i % 50 == 0) {
      grid.Insert(9000 + i, nan, 0, 1);
      grid.Insert(9100 + i, 0, inf, 1);
      grid.Insert(9200 + i, 0, 0, inf);
    }
  }
  EXPECT_EQ(grid.size(), cs.size());
  EXPECT_EQ(record(), first);

  int nan_hits = 0;
  grid.QueryRadius(nan, 0, 5, [&](uint32_t) { ++nan_hits; });
  EXPECT_EQ(nan_hits, 0);
}

}  // namespace
}  // namespace ht

#include "platform/navigation/agent_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "platform/random.hpp"
#include "platform/worker_pool.hpp"

namespace ht {
namespace {

// The neighbours of (x, z) by brute force, in the order the grid promises: rows, then columns,
// then ascending index.
std::vector<uint32_t> Expected(const std::vector<Vector3>& pts, float cell, float x, float z) {
  const auto c = [cell](float v) { return static_cast<int>(std::floor(v / cell)); };
  std::vector<std::tuple<int, int, uint32_t>> found;
  for (uint32_t i = 0; i < pts.size(); ++i) {
    const int dx = c(pts[i].x) - c(x), dz = c(pts[i].z) - c(z);
    if (std::abs(dx) <= 1 && std::abs(dz) <= 1) found.emplace_back(dz, dx, i);
  }
  std::sort(found.begin(), found.end());
  std::vector<uint32_t> out;
  for (const auto& f : found) out.push_back(std::get<2>(f));
  return out;
}

// `n` points scattered over a `sx` x `sz` rectangle round the origin.
std::vector<Vector3> Scatter(uint64_t seed, int n, float sx, float sz) {
  Random rng(seed);
  std::vector<Vector3> pts;
  for (int i = 0; i < n; ++i)
    pts.emplace_back(rng.Range(-sx / 2, sx / 2), 0, rng.Range(-sz / 2, sz / 2));
  return pts;
}

TEST(AgentGridTest, EveryLayoutFindsTheNeighboursInOneOrder) {
  constexpr float kCell = 1.0f;
  struct Case {
    const char* name;
    int points;
    float spread_x;  // world units the points are scattered over
    float spread_z;
    bool ordered;      // the grid promises the order (else only the set)
    bool far_outlier;  // one point very far away
  };
  const Case cases[] = {
      {"packed crowd: every cell in a table", 400, 20, 20, true, false},
      {"thin crowd over a wide town: folded cells", 300, 600, 600, false, false},
      {"crowd in one street corner, clumped", 2000, 40, 40, true, false},
      {"one point far off: folded cells", 300, 50, 50, false, true},
      {"the same, ten times the crowd", 3000, 50, 50, false, true},
      // 4,098 cells a row over 4,096 buckets: each row folds two buckets past the last, so
      // neighbouring rows share buckets.
      {"a long street: rows fold onto each other", 300, 4096.5f, 3, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<Vector3> pts = Scatter(7, k.points, k.spread_x, k.spread_z);
    // A few on cell borders and on one spot.
    pts.emplace_back(0.0f, 0, 0.0f);
    pts.emplace_back(0.0f, 0, 0.0f);
    pts.emplace_back(-1.0f, 0, 1.0f);
    if (k.far_outlier) pts.emplace_back(1e7f, 0, -1e7f);
    // The ends of the spread, so the grid is as wide as the case says.
    pts.emplace_back(-k.spread_x / 2, 0, 0.0f);
    pts.emplace_back(k.spread_x / 2, 0, 0.0f);
    AgentGrid grid;
    WorkerPool one(1);
    grid.Build(pts.data(), pts.size(), kCell, one);
    for (size_t q = 0; q < pts.size(); q += 7) {
      std::vector<uint32_t> got;
      grid.ForEachNear(pts[q].x, pts[q].z, [&](uint32_t i) { got.push_back(i); });
      std::vector<uint32_t> want = Expected(pts, kCell, pts[q].x, pts[q].z);
      if (!k.ordered) {
        // Hashed cells may hold far points too; only those in the 3 x 3 cells count.
        std::vector<uint32_t> near;
        for (uint32_t i : got)
          if (std::find(want.begin(), want.end(), i) != want.end()) near.push_back(i);
        std::sort(near.begin(), near.end());
        std::sort(want.begin(), want.end());
        got = near;
      }
      ASSERT_EQ(got, want) << "query " << q;
    }
  }
}

// Built over several threads (bounding box, cleared and summed buckets, each point's bucket
// apart), a town-sized grid holds its points in the same places as one built on one.
TEST(AgentGridTest, ATownSizedGridIsTheSameOnAnyNumberOfThreads) {
  struct Case {
    const char* name;
    int points;
    float spread;  // world units the points are scattered over, both ways
  };
  const Case cases[] = {
      {"a town's crowd: every cell in a table", 20000, 300},
      {"a thin crowd over a wide land: folded cells", 10000, 3000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::vector<Vector3> pts = Scatter(11, k.points, k.spread, k.spread);
    WorkerPool one(1), four(4);
    AgentGrid a, b;
    a.Build(pts.data(), pts.size(), 1.0f, one);
    b.Build(pts.data(), pts.size(), 1.0f, four);
    ASSERT_EQ(a.items(), b.items());
    size_t differ = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      AgentGrid::Run ra[AgentGrid::kMaxRuns], rb[AgentGrid::kMaxRuns];
      const int na = a.NearRuns(pts[i].x, pts[i].z, ra), nb = b.NearRuns(pts[i].x, pts[i].z, rb);
      bool same = a.place(i) == b.place(i) && na == nb;
      for (int r = 0; same && r < na; ++r)
        same = ra[r].begin == rb[r].begin && ra[r].end == rb[r].end;
      differ += !same;
    }
    EXPECT_EQ(differ, 0u) << "points whose place or neighbours differ";
  }
}

}  // namespace
}  // namespace ht

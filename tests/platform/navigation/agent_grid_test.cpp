#include "platform/navigation/agent_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "platform/random.hpp"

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
    Random rng(7);
    std::vector<Vector3> pts;
    for (int i = 0; i < k.points; ++i)
      pts.emplace_back(rng.Range(-k.spread_x / 2, k.spread_x / 2), 0,
                       rng.Range(-k.spread_z / 2, k.spread_z / 2));
    // A few on cell borders and on one spot.
    pts.emplace_back(0.0f, 0, 0.0f);
    pts.emplace_back(0.0f, 0, 0.0f);
    pts.emplace_back(-1.0f, 0, 1.0f);
    if (k.far_outlier) pts.emplace_back(1e7f, 0, -1e7f);
    // The ends of the spread, so the grid is as wide as the case says.
    pts.emplace_back(-k.spread_x / 2, 0, 0.0f);
    pts.emplace_back(k.spread_x / 2, 0, 0.0f);
    AgentGrid grid;
    grid.Build(pts.data(), pts.size(), kCell);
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

}  // namespace
}  // namespace ht

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/engine.hpp"
#include "platform/navigation/nav_poly_locator.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/random.hpp"

namespace ht {
namespace {

// Wherever the locator answers, it answers what Detour's findNearestPoly does, to the bit; and
// it does answer for points plainly inside a street.
TEST(NavPolyLocator, AgreesWithDetourWhereverItAnswers) {
  Engine engine;
  NavigationSystem& nav = NavigationSystem::Get();
  nav_scenes::Town(100);
  // A deck over the street at x = 0, between two blocks: polygons above polygons.
  auto* deck = nav_scenes::Ground(0, 0, 8, 30);
  deck->center.y = 2.9f;
  ASSERT_TRUE(nav.Build());
  const dtNavMesh& mesh = *nav.detour_mesh();
  const dtNavMeshQuery& query = *nav.detour_query();
  NavPolyLocator locator;
  locator.Build(mesh, nav.detour_filter(), mesh.getTile(0)->header->walkableClimb);

  // Points at random, on the polygons' own vertices and edges (where Detour's visiting order
  // would decide), at several heights, on and off the mesh.
  std::vector<Vector3> points;
  Random rng(7);
  const size_t randomPoints = 4000;
  for (size_t i = 0; i < randomPoints; ++i)
    points.emplace_back(rng.Range(-55.0f, 55.0f), 0.0f, rng.Range(-55.0f, 55.0f));
  // Midpoints of walls (edges without a neighbour), where bodies pushed against a wall stand.
  std::vector<size_t> wallPoints;
  const dtMeshTile* tile = mesh.getTile(0);
  for (int i = 0; i < tile->header->polyCount; ++i) {
    const dtPoly& p = tile->polys[i];
    for (int k = 0; k < p.vertCount; ++k) {
      const float* a = &tile->verts[p.verts[k] * 3];
      const float* b = &tile->verts[p.verts[(k + 1) % p.vertCount] * 3];
      points.emplace_back(a[0], a[1], a[2]);
      if (p.neis[k] == 0 && p.getType() == DT_POLYTYPE_GROUND) wallPoints.push_back(points.size());
      points.emplace_back((a[0] + b[0]) / 2, a[1], (a[2] + b[2]) / 2);
    }
  }
  const float heights[] = {0, 0.3f, -0.3f, 0.45f, 1.5f, 2.7f, 3.0f, 3.3f};
  int answered = 0, streetPoints = 0, streetAnswers = 0, wallAnswers = 0;
  for (size_t i = 0; i < points.size(); ++i)
    for (const float h : heights) {
      const Vector3 p(points[i].x, points[i].y + h, points[i].z);
      const float ext[3] = {2, 2, 2};
      dtPolyRef want = 0;
      float wantAt[3] = {};
      query.findNearestPoly(&p.x, ext, &nav.detour_filter(), &want, wantAt);
      NavPolyRef got = 0;
      Vector3 at;
      const bool sure = locator.Locate(p, 2, query, &got, &at);
      if (i < randomPoints && h == 0 && want && std::fabs(wantAt[1]) < 0.25f &&
          std::fabs(wantAt[0] - p.x) + std::fabs(wantAt[2] - p.z) == 0) {
        ++streetPoints;
        streetAnswers += sure;
      }
      if (!sure) continue;
      ++answered;
      if (h == 0 && std::binary_search(wallPoints.begin(), wallPoints.end(), i)) ++wallAnswers;
      ASSERT_EQ(got, want) << "at (" << p.x << ", " << p.y << ", " << p.z << ")";
      ASSERT_EQ(std::memcmp(&at.x, wantAt, sizeof wantAt), 0)
          << "at (" << p.x << ", " << p.y << ", " << p.z << "): (" << at.x << ", " << at.y << ", "
          << at.z << ") against (" << wantAt[0] << ", " << wantAt[1] << ", " << wantAt[2] << ")";
    }
  EXPECT_GT(answered, 0);
  EXPECT_GT(wallAnswers, static_cast<int>(wallPoints.size()) / 2)
      << "the locator should answer on walls";
  ASSERT_GT(streetPoints, 1000);
  EXPECT_GT(streetAnswers, streetPoints * 9 / 10) << "the locator should answer inside the streets";
}

}  // namespace
}  // namespace ht

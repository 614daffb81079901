#include <DetourNavMeshQuery.h>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "platform/engine.hpp"
#include "platform/navigation/nav_corridor.hpp"
#include "platform/navigation/nav_graph.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"

namespace ht {
namespace {

// The courtyard's building covers |x| < 5 and |z| < 5; the surface stops 0.5 short of it.
class NavCorridorTest : public ::testing::Test {
 protected:
  NavCorridorTest() {
    nav_scenes::Courtyard();
    EXPECT_TRUE(nav.Build());
    EXPECT_TRUE(graph.Build(*nav.detour_mesh(), nav.detour_filter()));
  }

  dtPolyRef Nearest(Vector3 p, float* on) {
    const float ext[3] = {2, 2, 2};
    dtPolyRef ref = 0;
    nav.detour_query()->findNearestPoly(&p.x, ext, &nav.detour_filter(), &ref, on);
    return ref;
  }

  // The corridor of Detour's own search from `from` to `to`.
  NavCorridor Corridor(Vector3 from, Vector3 to) {
    float s[3], e[3];
    const dtPolyRef a = Nearest(from, s), b = Nearest(to, e);
    dtPolyRef polys[256];
    int n = 0;
    nav.detour_query()->findPath(a, b, s, e, &nav.detour_filter(), polys, &n, 256);
    NavCorridor c;
    c.Reset(a, s);
    c.SetCorridor(e, polys, n);
    return c;
  }

  // Points Detour's string-pulling finds from `from` to `to` through the corridor.
  int StraightPoints(const NavCorridor& c, const float* from, const float* to, float* pts) {
    int m = 0;
    nav.detour_query()->findStraightPath(from, to, c.path(), c.path_count(), pts, nullptr, nullptr,
                                         &m, 16);
    return m;
  }

  bool InPoly(dtPolyRef ref, const float* p) {
    float on[3];
    return Nearest({p[0], p[1], p[2]}, on) == ref && std::fabs(on[0] - p[0]) < 1e-4f &&
           std::fabs(on[2] - p[2]) < 1e-4f;
  }

  Engine engine;
  NavigationSystem& nav = NavigationSystem::Get();
  NavGraph graph;
};

TEST_F(NavCorridorTest, StripRoundAClearLineHoldsEveryStraightWayInsideIt) {
  const NavCorridor c = Corridor({-12, 0, -8}, {12, 0, -8});  // along the building's south side
  ASSERT_GT(c.path_count(), 2);
  const float dir[3] = {1, 0, 0};
  const float clear = c.StraightClearance(c.pos(), dir, 0, c.path_count() - 1, nav.detour_query());
  // Portals reach the line from both sides; none reaches past the surface's edge by the wall.
  EXPECT_GT(clear, 0.0f);
  EXPECT_LE(clear, 2.5f + 0.35f);
  // Every way between points of the end polygons that stay inside the strip is straight.
  const NavPolyRef first = c.first_poly(), last = c.last_poly();
  int tried = 0;
  for (float u = -0.9f; u <= 0.9f; u += 0.3f)
    for (float v = -0.9f; v <= 0.9f; v += 0.3f) {
      const float a[3] = {c.pos()[0], c.pos()[1], c.pos()[2] + u * clear};
      const float b[3] = {c.target()[0], c.target()[1], c.target()[2] + v * clear};
      if (!InPoly(first, a) || !InPoly(last, b)) continue;
      float pts[16 * 3];
      EXPECT_EQ(StraightPoints(c, a, b, pts), 2) << "from z " << a[2] << " to z " << b[2];
      ++tried;
    }
  EXPECT_GT(tried, 4);
}

// Read from the graph's portals or from the mesh, the clearance is the same to the bit, for
// lines that cross every portal and lines that miss one.
TEST_F(NavCorridorTest, ClearanceFromTheGraphIsTheMeshs) {
  int clear = 0, cases = 0;
  for (const auto& [from, to] : {std::pair{Vector3{-12, 0, -8}, Vector3{8, 0, 12}},
                                 std::pair{Vector3{-15, 0, 0}, Vector3{15, 0, 1}},
                                 std::pair{Vector3{-7, 0, -15}, Vector3{-6, 0, 15}}}) {
    const NavCorridor c = Corridor(from, to);
    ASSERT_GT(c.path_count(), 2);
    for (int d = 0; d < 64; ++d) {
      const float t = 6.2831853f * static_cast<float>(d) / 64;
      const float dir[3] = {std::cos(t), 0, std::sin(t)};
      for (int last = 1; last < c.path_count(); ++last) {
        const float mesh = c.StraightClearance(c.pos(), dir, 0, last, nav.detour_query());
        EXPECT_EQ(c.StraightClearance(c.pos(), dir, 0, last, nav.detour_query(), &graph), mesh);
        clear += mesh > 0;
        ++cases;
      }
    }
  }
  EXPECT_GT(clear, cases / 20) << "some lines should cross every portal";
  EXPECT_LT(clear, cases);
}

TEST_F(NavCorridorTest, LineThroughTheBuildingHasNoClearance) {
  const NavCorridor c = Corridor({-12, 0, -8}, {8, 0, 12});  // round a corner of the building
  ASSERT_GT(c.path_count(), 2);
  const float dx = 8 - c.pos()[0], dz = 12 - c.pos()[2], len = std::sqrt(dx * dx + dz * dz);
  const float dir[3] = {dx / len, 0, dz / len};
  EXPECT_EQ(c.StraightClearance(c.pos(), dir, 0, c.path_count() - 1, nav.detour_query()), 0.0f);
}

TEST_F(NavCorridorTest, OutsideAtTheCornerPointsIntoTheBuilding) {
  const NavCorridor c = Corridor({-12, 0, -8}, {8, 0, 12});
  float pts[16 * 3];
  const int m = StraightPoints(c, c.pos(), c.target(), pts);
  ASSERT_GE(m, 3) << "the way bends round the building";
  const float* corner = &pts[3];  // the first bend: a vertex by the building's corner
  EXPECT_LT(std::fabs(std::fabs(corner[0]) - 5.5f), 0.6f);
  EXPECT_LT(std::fabs(std::fabs(corner[2]) - 5.5f), 0.6f);
  const int j = c.FirstWithVertex(corner, nav.detour_query());
  ASSERT_GE(j, 0);
  const int k = c.LastWithVertex(corner, j, nav.detour_query());
  EXPECT_GE(k, j);
  float w[2];
  ASSERT_TRUE(c.OutsideAt(corner, j, k, nav.detour_query(), w));
  // Toward the building's middle, within a right angle of the diagonal.
  const float len = std::sqrt(w[0] * w[0] + w[1] * w[1]);
  const float tx = -corner[0], tz = -corner[2], tl = std::sqrt(tx * tx + tz * tz);
  EXPECT_GT((w[0] * tx + w[1] * tz) / (len * tl), std::cos(3.14159265f / 4));
  // A vertex off the corridor is none of its corners.
  const float far[3] = {100, 0, 100};
  EXPECT_EQ(c.FirstWithVertex(far, nav.detour_query()), -1);
}

// Moves from round the building and by the outer edge, in every direction, short and long: many
// end outside the surface. Where the corridor answers without asking Detour (in its polygon, or
// stopped by that polygon's walls), it must answer exactly what moveAlongSurface does.
TEST_F(NavCorridorTest, MoveEndsWhereDetourSaysAlsoAgainstWalls) {
  const dtNavMeshQuery* q = nav.detour_query();
  const dtQueryFilter* filter = &nav.detour_filter();
  int walled = 0, cases = 0;
  for (const float ring : {5.6f, 6.5f, 18.7f, 19.4f})
    for (int a = 0; a < 24; ++a)
      for (int d = 0; d < 8; ++d)
        for (const float len : {0.05f, 0.4f, 1.5f}) {
          const float t = 6.2831853f * static_cast<float>(a) / 24;
          float start[3];
          const dtPolyRef ref = Nearest({ring * std::cos(t), 0, ring * std::sin(t)}, start);
          ASSERT_NE(ref, 0u);
          const float u = 6.2831853f * static_cast<float>(d) / 8;
          const float to[3] = {start[0] + len * std::cos(u), start[1],
                               start[2] + len * std::sin(u)};
          float want[3];
          dtPolyRef visited[NavCorridor::kMaxVisited];
          int nv = 0;
          ASSERT_TRUE(dtStatusSucceed(q->moveAlongSurface(ref, start, to, filter, want, visited,
                                                          &nv, NavCorridor::kMaxVisited)));
          float h = start[1];
          q->getPolyHeight(visited[nv - 1], want, &h);
          NavCorridor c;
          c.Reset(ref, start);
          ASSERT_TRUE(c.MovePosition(to, q, filter));
          EXPECT_EQ(c.first_poly(), visited[nv - 1]);
          EXPECT_EQ(c.pos()[0], want[0]);
          EXPECT_EQ(c.pos()[1], h);
          EXPECT_EQ(c.pos()[2], want[2]);
          walled += nv == 1 && (want[0] != to[0] || want[2] != to[2]);
          ++cases;
        }
  EXPECT_GT(walled, cases / 10) << "the fixture should press many moves into walls";
}

// The buffer is sized to the corridor: growing past it, loading a shorter one (also from its
// own polygons), copies and moves must all keep the polygons exactly as a fixed buffer would.
TEST(NavCorridorBufferTest, KeepsEveryPolygonWhateverItsBufferDoes) {
  const float at[3] = {0, 0, 0};
  std::vector<NavPolyRef> model;
  for (NavPolyRef p = 1; p <= 10; ++p) model.push_back(p);
  NavCorridor c;
  c.Reset(1, at);
  c.SetCorridor(at, model.data(), static_cast<int>(model.size()));
  const int first = c.capacity();
  const auto same = [&](const NavCorridor& k) {
    return std::vector<NavPolyRef>(k.path(), k.path() + k.path_count()) == model;
  };
  // The end moves on through new polygons, six at a time, until the corridor is full.
  NavPolyRef next = 11;
  for (int round = 0; round < 60; ++round) {
    NavPolyRef visited[6] = {c.last_poly()};
    for (int i = 1; i < 6; ++i) visited[i] = next++;
    const float to[3] = {static_cast<float>(round), 0, 0};
    c.ApplyTargetMove(to, visited, 6);
    for (int i = 1; i < 6 && static_cast<int>(model.size()) < NavCorridor::kMaxPolys; ++i)
      model.push_back(visited[i]);
    ASSERT_TRUE(same(c)) << "after move " << round;
    EXPECT_EQ(c.target()[0], to[0]);
  }
  EXPECT_EQ(c.path_count(), NavCorridor::kMaxPolys);
  EXPECT_GT(c.capacity(), first);
  EXPECT_EQ(c.first_poly(), model.front());
  EXPECT_EQ(c.last_poly(), model.back());

  const NavCorridor copy = c;
  EXPECT_TRUE(same(copy));
  NavCorridor moved = std::move(c);
  EXPECT_TRUE(same(moved));
  EXPECT_EQ(c.path_count(), 0);  // NOLINT(bugprone-use-after-move): a moved-from corridor is empty

  // A short corridor taken from the long one's own polygons gets a small buffer.
  moved.SetCorridor(at, moved.path() + 100, 20);
  model.assign(copy.path() + 100, copy.path() + 120);
  EXPECT_TRUE(same(moved));
  EXPECT_LT(moved.capacity(), 64);
  NavCorridor assigned;
  assigned = moved;
  EXPECT_TRUE(same(assigned));
  assigned = NavCorridor{};
  EXPECT_EQ(assigned.path_count(), 0);
}

}  // namespace
}  // namespace ht

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/navigation/nav_graph.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/navigation/path_planner_lone.hpp"

namespace ht {
namespace {

// The lone search must give Detour's corridor polygon for polygon, or a game changes: over a
// street grid (many equal costs, so the open list's order decides), over a one-way off-mesh
// link, with node pools too small for the way (Detour then returns the best partial path) and
// paths longer than the room given (Detour keeps their first polygons).
struct Budget {
  int nodes, path;
};
const Budget kBudgets[] = {{4096, 256}, {60, 256}, {4096, 7}, {25, 4}};

struct Scene {
  const char* name;
  std::function<void()> build;
  float half;  // starts and ends on a lattice within |x|, |z| < half
  float spacing;
};

class LoneSearch : public ::testing::TestWithParam<Scene> {};

TEST_P(LoneSearch, GivesDetoursCorridor) {
  Engine engine;
  NavigationSystem& nav = NavigationSystem::Get();
  GetParam().build();
  ASSERT_TRUE(nav.Build());
  const dtNavMesh& mesh = *nav.detour_mesh();
  const dtQueryFilter& filter = nav.detour_filter();
  NavGraph graph;
  ASSERT_TRUE(graph.Build(mesh, filter));
  ASSERT_TRUE(graph.lone_ready);
  dtNavMeshQuery* near = nav.detour_query();
  const float ext[3] = {2, 2, 2};
  struct Point {
    dtPolyRef ref;
    Vector3 pos;
  };
  std::vector<Point> points;
  const float h = GetParam().half, d = GetParam().spacing;
  for (float x = -h; x < h; x += d)
    for (float z = -h + 0.37f * d; z < h; z += d) {
      const Vector3 p{x, 0, z};
      Point q{};
      if (dtStatusSucceed(near->findNearestPoly(&p.x, ext, &filter, &q.ref, &q.pos.x)) && q.ref)
        points.push_back(q);
    }
  ASSERT_GT(points.size(), 20u);
  NavLoneSearch ours;
  for (const Budget b : kBudgets) {
    SCOPED_TRACE(testing::Message() << b.nodes << " nodes, " << b.path << " polygons");
    dtNavMeshQuery theirs;
    ASSERT_TRUE(dtStatusSucceed(theirs.init(&mesh, b.nodes)));
    int compared = 0;
    for (size_t i = 0; i < points.size(); ++i)
      for (size_t j = i % 7; j < points.size(); j += 7) {
        const Point &s = points[i], &e = points[j];
        std::vector<dtPolyRef> want(static_cast<size_t>(b.path)), got(want.size());
        int nw = 0, ng = 0;
        theirs.findPath(s.ref, e.ref, &s.pos.x, &e.pos.x, &filter, want.data(), &nw, b.path);
        ours.Find(graph, graph.PolyIndex(s.ref), graph.PolyIndex(e.ref), s.pos, e.pos, got.data(),
                  &ng, b.path, b.nodes);
        want.resize(static_cast<size_t>(nw));
        got.resize(static_cast<size_t>(ng));
        ASSERT_EQ(got, want) << "from point " << i << " to point " << j;
        ++compared;
      }
    EXPECT_GT(compared, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, LoneSearch,
                         ::testing::Values(Scene{"Town", [] { nav_scenes::Town(); }, 145, 17},
                                           Scene{"OneWayLinkOverAFence",
                                                 [] {
                                                   nav_scenes::FencedField();
                                                   nav_scenes::Link({-2, 0, 0}, {2, 0, 0}, false);
                                                 },
                                                 19, 2.3f}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ht

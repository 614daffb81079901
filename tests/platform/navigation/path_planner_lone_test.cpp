#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lattice_scene.hpp"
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

class LoneSearch : public LatticeTest {};

TEST_P(LoneSearch, GivesDetoursCorridor) {
  const dtNavMesh& mesh = *nav.detour_mesh();
  const dtQueryFilter& filter = nav.detour_filter();
  ASSERT_TRUE(graph.lone_ready);
  NavLoneSearch ours;
  for (const Budget b : kBudgets) {
    SCOPED_TRACE(testing::Message() << b.nodes << " nodes, " << b.path << " polygons");
    dtNavMeshQuery theirs;
    ASSERT_TRUE(dtStatusSucceed(theirs.init(&mesh, b.nodes)));
    int compared = 0;
    for (size_t i = 0; i < points.size(); ++i)
      for (size_t j = i % 7; j < points.size(); j += 7) {
        const LatticePoint &s = points[i], &e = points[j];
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

INSTANTIATE_TEST_SUITE_P(
    Scenes, LoneSearch,
    ::testing::Values(LatticeScene{"Town", [] { nav_scenes::Town(); }, 145, 17},
                      LatticeScene{"OneWayLinkOverAFence", OneWayLinkOverAFence, 19, 2.3f}),
    LatticeSceneName);

}  // namespace
}  // namespace ht

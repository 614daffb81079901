#pragma once

#include <DetourNavMeshQuery.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/math.hpp"
#include "platform/navigation/nav_graph.hpp"
#include "platform/navigation/navigation_system.hpp"

#include "platform/navigation/nav_scenes.hpp"

namespace ht {

/// A mesh that our own searches are held to Detour's on, between points of a lattice.
struct LatticeScene {
  const char* name;
  std::function<void()> build;
  float half;  // the points lie within |x|, |z| < half
  float spacing;
};

/// A fenced field crossed by one off-mesh link, one way only.
inline void OneWayLinkOverAFence() {
  nav_scenes::FencedField();
  nav_scenes::Link({-2, 0, 0}, {2, 0, 0}, false);
}

struct LatticePoint {
  dtPolyRef ref;
  Vector3 pos;
};

/// The mesh's points nearest to the scene's lattice (rows a little off the axes, so that few
/// land on a polygon's edge).
inline std::vector<LatticePoint> LatticePoints(const LatticeScene& scene,
                                               const dtNavMeshQuery& query,
                                               const dtQueryFilter& filter) {
  std::vector<LatticePoint> points;
  const float h = scene.half, d = scene.spacing;
  const float ext[3] = {2, 2, 2};
  for (float x = -h; x < h; x += d)
    for (float z = -h + 0.37f * d; z < h; z += d) {
      const Vector3 p{x, 0, z};
      LatticePoint q{};
      if (dtStatusSucceed(query.findNearestPoly(&p.x, ext, &filter, &q.ref, &q.pos.x)) && q.ref)
        points.push_back(q);
    }
  return points;
}

/// Builds the scene's mesh in an engine of its own, with the planner's graph of it.
class LatticeTest : public ::testing::TestWithParam<LatticeScene> {
 protected:
  void SetUp() override {
    GetParam().build();
    ASSERT_TRUE(nav.Build());
    ASSERT_TRUE(graph.Build(*nav.detour_mesh(), nav.detour_filter()));
    points = LatticePoints(GetParam(), *nav.detour_query(), nav.detour_filter());
    ASSERT_GT(points.size(), 20u);
  }
  Engine engine;
  NavigationSystem& nav = NavigationSystem::Get();
  NavGraph graph;
  std::vector<LatticePoint> points;
};

inline std::string LatticeSceneName(const ::testing::TestParamInfo<LatticeScene>& p) {
  return p.param.name;
}

}  // namespace ht

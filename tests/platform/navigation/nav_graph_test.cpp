#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lattice_scene.hpp"
#include "platform/engine.hpp"
#include "platform/navigation/nav_corridor.hpp"
#include "platform/navigation/nav_graph.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/navigation_system.hpp"

namespace ht {
namespace {

// The graph's string-pulling must give Detour's findStraightPath to the bit (agents steer by
// these corners): corners, flags, polygons and status, for corridors from Detour's own search
// and for the corridors an agent holds between searches — started off its first polygon or on
// its first portal, cut short before their end, broken by a polygon that is no neighbour or no
// polygon, over off-mesh links, and with fewer corners room than the way has. The polygons of a
// corridor round a corner must be the ones Detour's tiles say.
class GraphPull : public LatticeTest {};

struct Pulled {
  unsigned int status = 0;
  int n = 0;
  float pts[256 * 3] = {};
  unsigned char flags[256] = {};
  dtPolyRef refs[256] = {};
};

TEST_P(GraphPull, GivesDetoursCorners) {
  const dtNavMesh& mesh = *nav.detour_mesh();
  const dtQueryFilter& filter = nav.detour_filter();
  dtNavMeshQuery& query = *nav.detour_query();

  Pulled want, got;
  int compared = 0, links = 0, partial = 0, cut = 0;
  const auto compare = [&](const float* from, const float* to, const dtPolyRef* path, int n,
                           int room) {
    want.status =
        query.findStraightPath(from, to, path, n, want.pts, want.flags, want.refs, &want.n, room);
    got.status = graph.StraightPath(from, to, path, n, got.pts, got.flags, got.refs, &got.n, room);
    ASSERT_EQ(got.status, want.status);
    ASSERT_EQ(got.n, want.n);
    const auto m = static_cast<size_t>(want.n);
    EXPECT_EQ(std::memcmp(got.pts, want.pts, m * 3 * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(got.flags, want.flags, m), 0);
    EXPECT_EQ(std::memcmp(got.refs, want.refs, m * sizeof(dtPolyRef)), 0);
    ++compared;
    for (size_t i = 0; i < m; ++i)
      links += (want.flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;
    partial += (want.status & DT_PARTIAL_RESULT) != 0;
    cut += (want.status & DT_BUFFER_TOO_SMALL) != 0;
  };
  dtPolyRef path[256], broken[256];
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t j = i % 5; j < points.size(); j += 5) {
      SCOPED_TRACE(testing::Message() << "from point " << i << " to point " << j);
      const LatticePoint &s = points[i], &e = points[j];
      int n = 0;
      query.findPath(s.ref, e.ref, &s.pos.x, &e.pos.x, &filter, path, &n, 256);
      if (n == 0) continue;
      const float* from = &s.pos.x;
      const float* to = &e.pos.x;
      for (const int room : {1, 2, 4, 256}) compare(from, to, path, n, room);
      // The polygons round each corner, as the crowd asks for them to keep corners.
      NavCorridor c;
      c.Reset(path[0], from);
      c.SetCorridor(to, path, n);
      for (int m = 0; m < want.n; ++m) {
        const float* v = &want.pts[m * 3];
        const int first = c.FirstWithVertex(v, &query);
        EXPECT_EQ(c.FirstWithVertex(v, &query, &graph), first);
        if (first >= 0) {
          EXPECT_EQ(c.LastWithVertex(v, first, &query, &graph), c.LastWithVertex(v, first, &query));
        }
      }
      // From beside the first polygon (pulled onto its border) and from its first portal.
      const float aside[3] = {from[0] + 1.7f, from[1], from[2] - 2.3f};
      compare(aside, to, path, n, 256);
      const dtMeshTile* tile = nullptr;
      const dtPoly* poly = nullptr;
      mesh.getTileAndPolyByRefUnsafe(path[0], &tile, &poly);
      for (unsigned int k = poly->firstLink; n > 1 && k != DT_NULL_LINK; k = tile->links[k].next) {
        const dtLink& link = tile->links[k];
        if (link.ref != path[1] || link.edge == 0xff) continue;
        const float* l = &tile->verts[poly->verts[link.edge] * 3];
        const float* r = &tile->verts[poly->verts[(link.edge + 1) % poly->vertCount] * 3];
        // On it, and just short of it either side of the distance Detour skips it within.
        const Vector3 on{(l[0] + r[0]) / 2, (l[1] + r[1]) / 2, (l[2] + r[2]) / 2};
        const Vector3 back = s.pos - on;
        for (const float by : {0.0f, 0.0006f, 0.0012f, 0.003f}) {
          const Vector3 near = on + back * (by / back.magnitude());
          compare(&near.x, to, path, n, 256);
        }
        break;
      }
      // Cut short: the end lies past the last polygon.
      if (n > 2) compare(from, to, path, n / 2, 256);
      // Broken halfway by a polygon that is no neighbour, or by no polygon at all.
      if (n > 3) {
        std::memcpy(broken, path, sizeof(dtPolyRef) * static_cast<size_t>(n));
        broken[n / 2] = points[(i + j) % points.size()].ref;
        compare(from, to, broken, n, 256);
        broken[n / 2] = path[0] ^ 0x5a5a0000u;
        compare(from, to, broken, n, 256);
      }
    }
  EXPECT_GT(compared, 500);
  EXPECT_GT(partial, 0);
  EXPECT_GT(cut, 0);
  if (std::string(GetParam().name).find("Link") != std::string::npos) {
    EXPECT_GT(links, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, GraphPull,
    ::testing::Values(LatticeScene{"Town", [] { nav_scenes::Town(); }, 145, 19},
                      LatticeScene{"OneWayLinkOverAFence", OneWayLinkOverAFence, 19, 2.3f},
                      LatticeScene{"LinksBothWaysOverAFence",
                                   [] {
                                     nav_scenes::FencedField();
                                     nav_scenes::Link({-2, 0, 6}, {2, 0, 6});
                                     nav_scenes::Link({2, 0, -6}, {-2, 0, -6});
                                   },
                                   19, 2.3f}),
    LatticeSceneName);

}  // namespace
}  // namespace ht

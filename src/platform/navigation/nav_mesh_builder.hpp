#pragma once
// The mesh builder: rasterises the scene's NavMeshSources with Recast into one solo Detour
// mesh and joins the scene's OffMeshLinks to it. It owns nothing once a build is done: the
// navigation service keeps the mesh, the path planner reads its polygon graph from it. Kept
// apart so that the build's settings and phases read on their own, as Recast's do. A build is
// three steps — gather the scene's inputs, rasterise them into Detour's bytes, make a mesh of
// the bytes — so that the bytes can come from the mesh cache (nav_mesh_cache) instead.

#include <vector>

#include "platform/animation/live_list.hpp"
#include "platform/math.hpp"
#include "platform/navigation/nav_mesh_source.hpp"
#include "platform/navigation/off_mesh_link.hpp"
#include "platform/ref.hpp"

class dtNavMesh;
class dtQueryFilter;

namespace ht {

/// How the mesh is rasterised, in one place. Agents are 0.5 units wide (radius) and 2 tall;
/// a 0.3-unit cell keeps building corners within a cell of true and still rasterises a
/// 300 x 300 town as one solo mesh in well under half a second.
struct NavMeshBuildSettings {
  float cellSize = 0.3f;        ///< world units per voxel, horizontally
  float cellHeight = 0.2f;      ///< world units per voxel, vertically
  float agentRadius = 0.5f;     ///< walls are kept this far from the walkable surface (world units)
  float agentHeight = 2.0f;     ///< clearance needed under a roof (world units)
  float agentMaxClimb = 0.4f;   ///< highest step an agent walks up (world units)
  float agentMaxSlope = 45.0f;  ///< steepest walkable slope (degrees)
  int regionMinSize = 8;      ///< islands narrower than this many cells (squared: area) are dropped
  int regionMergeSize = 20;   ///< regions narrower than this many cells (squared: area) are merged
  float edgeMaxLen = 12.0f;   ///< longest polygon edge along a border (world units)
  float edgeMaxError = 1.3f;  ///< how far a simplified border may stray (cells)
  int vertsPerPoly = 6;
  float detailSampleDist = 6.0f;      ///< detail mesh sample spacing (cells)
  float detailSampleMaxError = 1.0f;  ///< detail mesh height error (cells)
};

/// The polygon flag of walkable ground and links; the query filter includes it.
inline constexpr unsigned short kNavWalkFlag = 1;

/// Everything a build reads of the scene, gathered in one walk. The same inputs and settings
/// give the same mesh bytes, which is what lets the mesh cache key on them.
struct NavMeshInputs {
  /// The boxes of every active source as one triangle soup, ground first, with Recast's area
  /// of each triangle (walkable for a ground box's top, null elsewhere).
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> areas;
  /// Centre and full size of every active obstacle, in pairs (world units).
  std::vector<Vector3> obstacles;
  /// The off-mesh connections as Detour takes them, one entry per link.
  std::vector<float> linkVerts, linkRadii;
  std::vector<unsigned short> linkFlags;
  std::vector<unsigned char> linkAreas, linkDirs;
  std::vector<unsigned int> linkIds;
  /// Cost of area kFirstLinkArea + i, for links that have a cost of their own.
  std::vector<float> linkCosts;
  /// The links by Detour user id.
  std::vector<Ref<OffMeshLink>> links;
};

class NavMeshBuilder {
 public:
  /// Reads every active source and every active, activated link into `in` (emptied first).
  static void Gather(LiveList<NavMeshSource>& sources, LiveList<OffMeshLink>& linkList,
                     NavMeshInputs& in);
  /// Rasterises `in` with Recast: Detour's tile data, the bytes a mesh is made of. False,
  /// logged, when nothing is walkable or Recast or Detour failed.
  static bool BuildData(const NavMeshBuildSettings& settings, const NavMeshInputs& in,
                        std::vector<unsigned char>& data);
  /// A Detour mesh over a copy of `data` (the caller owns it: dtFreeNavMesh); null, logged,
  /// when Detour refuses the data.
  static dtNavMesh* MeshFromData(const std::vector<unsigned char>& data);
  /// Gives `filter` the links' area costs and `links` the links, by Detour user id.
  static void ApplyLinks(const NavMeshInputs& in, dtQueryFilter& filter,
                         std::vector<Ref<OffMeshLink>>& links);

  /// Warns about every link of `links` whose two ends did not both reach the surface of
  /// `mesh`; returns how many did.
  static int CheckLinks(const dtNavMesh& mesh, const std::vector<Ref<OffMeshLink>>& links);
};

}  // namespace ht

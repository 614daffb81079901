#pragma once
// The navigation service: the engine's one entry to navigation. It holds the three units as
// Recast/Detour split them — the mesh builder (nav_mesh_builder), the path planner
// (path_planner: shared search, string pulling) and the crowd (nav_crowd: the agents' data and
// their per-step movement) — together with the Detour mesh and query object they share, and
// answers the surface and path queries game code asks. The crowd moves every NavMeshAgent once
// per physics step (Phase::NavigationStep).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/animation/live_list.hpp"
#include "platform/engine.hpp"
#include "platform/math.hpp"
#include "platform/navigation/nav_crowd.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/navigation/nav_mesh_builder.hpp"
#include "platform/navigation/nav_mesh_path.hpp"
#include "platform/navigation/nav_mesh_source.hpp"
#include "platform/navigation/off_mesh_link.hpp"
#include "platform/navigation/path_planner.hpp"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace ht {

class NavigationSystem : public EngineService {
 public:
  explicit NavigationSystem(Engine& engine);
  ~NavigationSystem() override;

  /// The service of the current engine.
  static NavigationSystem& Get();

  NavMeshBuildSettings settings;

  /// Rasterises every active NavMeshSource into a new mesh (call after building a scene, and
  /// again whenever its static geometry changed) and joins the ends of every active, activated
  /// OffMeshLink to it. Agents are put back on the new mesh and their destinations asked again.
  /// False, with a warning, when there is nothing walkable.
  bool Build();
  bool built() const { return mesh_ != nullptr; }
  /// Changes with every successful Build; paths computed on an older mesh are not followed.
  uint64_t mesh_version() const { return mesh_version_; }
  /// Polygons of the mesh, off-mesh links included.
  int polygon_count() const { return static_cast<int>(planner_.graph().poly_refs.size()); }
  /// Off-mesh links of the last Build whose two ends both reached the surface.
  int offmesh_link_count() const { return offmesh_connected_; }
  /// Wall seconds the last Build took.
  double last_build_seconds() const { return last_build_seconds_; }
  /// Whether the last Build read its mesh from the cache in the data folder (nav_mesh_cache).
  bool last_build_cached() const { return last_build_cached_; }

  /// The point of the surface nearest to `point` within `maxDistance` world units.
  std::optional<NavMeshHit> SamplePosition(Vector3 point, float maxDistance) const;
  /// Path from `from` to `to` (both are first put on the surface). True when a path was found,
  /// complete or partial; `path.status` says which.
  bool CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path);
  /// Walks the surface straight from `from` towards `to`: the first wall stops it. Empty when
  /// `from` is off the mesh or the way is clear.
  std::optional<NavMeshHit> Raycast(Vector3 from, Vector3 to) const;
  /// Where a body at `from` that tries to move to `to` ends up when it slides along walls, on
  /// the surface. `to` unchanged when there is no mesh or `from` is not near it.
  Vector3 MoveAlongSurface(Vector3 from, Vector3 to) const;

  /// Moves every agent by one physics step of `dt` seconds; the engine calls it in
  /// Phase::NavigationStep.
  void Step(float dt) { crowd_.Step(dt); }

  /// Work counters, for tests and benchmarks.
  using Stats = NavStats;
  const Stats& stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }
  /// Drops the searches kept from earlier steps, so the next step's shared paths are searched
  /// afresh (for benchmarks of that cost).
  void ForgetSharedSearches() { planner_.ForgetTrees(); }

  size_t agent_count() const { return crowd_.agent_count(); }
  /// The agents' data and movement.
  NavCrowd& crowd() { return crowd_; }

  /// The Detour objects behind the queries (benchmarks compare against them); null before Build.
  const dtNavMesh* detour_mesh() const { return mesh_; }
  dtNavMeshQuery* detour_query() const { return query_; }
  const dtQueryFilter& detour_filter() const;

 private:
  friend class NavMeshSource;
  friend class OffMeshLink;

  void FreeMesh();

  Engine& engine_;
  LiveList<NavMeshSource> sources_;
  LiveList<OffMeshLink> links_;
  // The links handed to the last Build, by Detour user id.
  std::vector<Ref<OffMeshLink>> built_links_;
  int offmesh_connected_ = 0;

  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  std::unique_ptr<dtQueryFilter> filter_;
  uint64_t mesh_version_ = 0;
  double last_build_seconds_ = 0;
  bool last_build_cached_ = false;

  Stats stats_;
  PathPlanner planner_;
  NavCrowd crowd_;
};

}  // namespace ht

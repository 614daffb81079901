#pragma once
// The navigation service: builds the navigation mesh from the scene's NavMeshSources with
// Recast, joins the scene's OffMeshLinks to it, answers surface and path queries with Detour,
// and moves every NavMeshAgent once per physics step (Phase::NavigationStep).
//
// Many agents asking for a path to the same destination in the same physics step share one
// search: one Dijkstra tree grown from the destination polygon over the portals between
// polygons (each portal costed from points along it), from which each agent reads its polygon
// corridor before string-pulling it; corridors and corners that agents share are read once. A
// destination that moves a little keeps existing corridors by moving their end along the
// surface instead of searching again. Start points are put on the mesh by a polygon grid
// where its answer is certain, by Detour elsewhere.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/animation/live_list.hpp"
#include "platform/engine.hpp"
#include "platform/math.hpp"
#include "platform/navigation/agent_grid.hpp"
#include "platform/navigation/nav_corridor.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/navigation/nav_mesh_path.hpp"
#include "platform/navigation/nav_mesh_source.hpp"
#include "platform/navigation/nav_poly_locator.hpp"
#include "platform/navigation/off_mesh_link.hpp"

class dtNavMesh;
class dtNavMeshQuery;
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
  int regionMinSize = 8;        ///< islands narrower than this many cells (squared: area) are dropped
  int regionMergeSize = 20;     ///< regions narrower than this many cells (squared: area) are merged
  float edgeMaxLen = 12.0f;     ///< longest polygon edge along a border (world units)
  float edgeMaxError = 1.3f;    ///< how far a simplified border may stray (cells)
  int vertsPerPoly = 6;
  float detailSampleDist = 6.0f;      ///< detail mesh sample spacing (cells)
  float detailSampleMaxError = 1.0f;  ///< detail mesh height error (cells)
};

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
  int polygon_count() const { return static_cast<int>(poly_refs_.size()); }
  /// Off-mesh links of the last Build whose two ends both reached the surface.
  int offmesh_link_count() const { return offmesh_connected_; }
  /// Wall seconds the last Build took.
  double last_build_seconds() const { return last_build_seconds_; }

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
  void Step(float dt);

  /// Work counters, for tests and benchmarks.
  struct Stats {
    int64_t lone_searches = 0;     ///< A* searches (findPath) run for one request
    int64_t shared_trees = 0;      ///< Dijkstra trees started for a shared destination
    int64_t shared_corridors = 0;  ///< corridors read from a tree
    int64_t retargets = 0;         ///< destinations moved along the surface instead of searched
    int64_t tree_expansions = 0;   ///< polygons settled by all trees
  };
  const Stats& stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }

  size_t agent_count() const { return agents_.size(); }

  /// The Detour objects behind the queries (benchmarks compare against them); null before Build.
  const dtNavMesh* detour_mesh() const { return mesh_; }
  dtNavMeshQuery* detour_query() const { return query_; }
  const dtQueryFilter& detour_filter() const;

 private:
  friend class NavMeshAgent;
  friend class NavMeshSource;
  friend class OffMeshLink;
  struct SearchTree;
  // One destination asked for during this step.
  struct DestEntry {
    Vector3 point;           // as requested
    NavPolyRef end_ref = 0;  // 0: nothing of the mesh is near it
    Vector3 end_pos;         // on end_ref
    int requests = 0;
    int tree = -1;           // index into trees_ once shared
  };

  // Mesh and graph.
  void FreeMesh();
  void GatherLinks(std::vector<float>& verts, std::vector<float>& radii,
                   std::vector<unsigned short>& flags, std::vector<unsigned char>& areas,
                   std::vector<unsigned char>& dirs, std::vector<unsigned int>& ids);
  void CheckLinks();
  bool BuildGraph();
  int PolyIndex(NavPolyRef ref) const;
  NavPolyRef FindNearest(Vector3 p, Vector3 halfExtents, Vector3* onSurface) const;

  // Path planning (shared per step).
  enum class PlanResult { Complete, Partial, Invalid };
  DestEntry* LookupDestination(Vector3 dest);
  void FillPath(NavPolyRef startRef, Vector3 startPos, Vector3 to, NavMeshPath& path);
  // `shared`: the corridor was read from a tree, its crossings are in scratch_cross_.
  PlanResult Plan(NavPolyRef startRef, Vector3 startPos, Vector3 dest, NavPolyRef* polys,
                  int* npolys, Vector3* endPos, bool* shared = nullptr);
  SearchTree& TreeFor(DestEntry& d);
  bool ReadCorridor(SearchTree& tree, int startIndex, Vector3 startPos, NavPolyRef* polys,
                    int* npolys);
  bool StraightPath(Vector3 start, Vector3 end, const NavPolyRef* polys, int npolys,
                    std::vector<Vector3>& corners) const;
  // Detour's string-pulling over crossings of the graph (their portals are kept there).
  // `tree`, when given, is the tree the crossings were read from, all the way to its
  // destination `end`: corners found before by corridors through it are reused.
  void PullString(Vector3 start, Vector3 end, const int32_t* crossings, int ncrossings,
                  std::vector<Vector3>& corners, SearchTree* tree);

  // Agents.
  void Add(NavMeshAgent& a) { agents_.Add(a); }
  void Remove(NavMeshAgent& a) { agents_.Remove(a); }
  bool PlaceAgent(NavMeshAgent& a, Vector3 point);
  void WriteTransform(NavMeshAgent& a);
  void SyncAgent(NavMeshAgent& a);
  void AnswerRequest(NavMeshAgent& a);
  // Moves the corridor's end along the surface, sharing the query's answer with the last agent
  // that asked the same.
  void MoveCorridorEnd(NavMeshAgent& a, Vector3 to);
  void RefreshCorners(NavMeshAgent& a);
  // A new search from where the agent stands would find the first corner it has: the straight
  // way to it stays in the corridor and the way still turns there the same way. With one
  // corner at the end: the straight way to where the end is now stays in the corridor.
  bool CornersHold(NavMeshAgent& a);
  // With two corners, the second at the path's end: the straight way from the first corner to
  // where the end is now stays in the corridor, so a search would still end that way.
  bool LastLegHolds(NavMeshAgent& a);
  void UpdateRemaining(NavMeshAgent& a);
  Vector3 DesiredVelocity(NavMeshAgent& a);
  // Readies the per-step arrays of Separate for up to `agents` agents.
  void BeginGather(size_t agents);
  // Copies what Separate reads of live_[i] once its steering is done, and counts it at its goal.
  void Gather(const NavMeshAgent& b, size_t i);
  void Separate(float dt);
  void Integrate(NavMeshAgent& a, Vector3 push, float dt);
  bool EnterLink(NavMeshAgent& a, Vector3 start);
  void Traverse(NavMeshAgent& a, float dt);
  void FinishLink(NavMeshAgent& a);
  void Face(NavMeshAgent& a, float dt);

  Engine& engine_;
  LiveList<NavMeshSource> sources_;
  LiveList<NavMeshAgent> agents_;
  LiveList<OffMeshLink> links_;
  // The links handed to the last Build, by Detour user id.
  std::vector<Ref<OffMeshLink>> built_links_;
  int offmesh_connected_ = 0;

  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  std::unique_ptr<dtQueryFilter> filter_;
  uint64_t mesh_version_ = 0;
  double last_build_seconds_ = 0;

  // Polygon graph for the shared searches. A crossing is one step from polygon cross_from_ into
  // cross_into_, over their shared edge (cross_portal_ as Detour's portal, seen
  // from cross_from_) or onto / off an off-mesh link (both ends of the portal at the link's
  // end). The searches cost a crossing from cross_mid_, a point of its portal
  // (one crossing per point of nav_tuning::kPortalPoints). Crossings are
  // grouped by the polygon they enter (in_begin_), and listed by the polygon they leave
  // (out_begin_ / out_cross_). One-way links appear only in the direction they may be
  // crossed. poly_cost_ is the filter's cost per world unit.
  std::vector<NavPolyRef> poly_refs_;
  std::vector<float> poly_cost_;
  std::vector<float> poly_level_y_;  // height of a level polygon, NaN for others
  NavLevelHeights level_;            // over poly_level_y_, for the agents' moves
  NavPolyLocator locator_;           // answers most nearest-polygon queries without Detour
  std::vector<int> tile_base_;
  std::vector<int> in_begin_;
  std::vector<int> out_begin_;
  std::vector<int32_t> out_cross_;
  std::vector<int32_t> cross_from_;
  std::vector<int32_t> cross_into_;
  std::vector<Vector3> cross_mid_;
  struct Portal {
    Vector3 left, right;
  };
  std::vector<Portal> cross_portal_;
  // Edges of the backward search: crossing k leads back to steps_[step_begin_[k] ..
  // step_begin_[k + 1]).
  struct TreeStep {
    int32_t to;
    float cost;
  };
  std::vector<int> step_begin_;
  std::vector<TreeStep> steps_;

  // Per-step planning state, emptied after each step (capacity kept).
  std::vector<DestEntry> dests_;
  DestEntry overflow_;
  std::vector<std::unique_ptr<SearchTree>> trees_;
  size_t trees_used_ = 0;
  std::vector<NavPolyRef> scratch_polys_;
  std::vector<int32_t> scratch_cross_;  // crossings of the last corridor read from a tree
  bool scratch_whole_ = false;          // ... and it reaches the tree's destination
  SearchTree* scratch_tree_ = nullptr;  // the tree of a whole corridor, else null
  std::vector<std::pair<uint32_t, uint32_t>> scratch_turns_;  // PullString's turns

  // The last end-of-corridor move asked of the query this step: followers of one leader all
  // move their corridor's end from the same point in the same polygon to the same point.
  struct TargetMove {
    bool valid = false;
    bool ok = false;
    NavPolyRef from_poly = 0;
    Vector3 from, to, result;
    NavPolyRef visited[16];
    int nvisited = 0;
  };
  TargetMove target_move_;

  // Per-step agent state, kept between steps so a step does not allocate.
  std::vector<NavMeshAgent*> live_;
  std::vector<NavMeshAgent*> crossing_;  // on an off-mesh link: no steering, no separation
  std::vector<Vector3> points_;
  std::vector<Vector3> push_;
  std::vector<uint8_t> settled_next_;
  // What Separate's pair tests read of an agent, kept in the grid's order.
  struct NearAgent {
    Vector3 pos;
    float radius;
    uint32_t index;         // into live_
    uint32_t settled_goal;  // goal slot when settled, else ~0u
    int priority;
    bool avoidance;
  };
  std::vector<NearAgent> near_;
  // What an agent's own test in Separate needs, beside its NearAgent.
  struct SelfAgent {
    Vector3 end;          // path end
    uint32_t crowd_goal;  // goal slot when within the radius of the crowd there, else ~0u
    float remaining;      // remainingDistance
    float stopping;       // stoppingDistance
    bool may_block;       // has a path and has not arrived
    bool arrived;
  };
  std::vector<SelfAgent> self_;
  std::vector<NearAgent> near_by_agent_;  // the same two, in live_ order
  std::vector<SelfAgent> self_by_agent_;
  // Destinations of this step's agents, hashed (open addressing): settled agents per goal.
  std::vector<uint64_t> goal_keys_;
  std::vector<uint32_t> goal_settled_;
  std::vector<uint32_t> goal_of_;  // agent -> slot, or ~0u without a path
  float max_radius_ = 0;            // largest radius among this step's agents (world units)
  AgentGrid grid_;

  Stats stats_;
};

}  // namespace ht

#pragma once
// The path planner: puts points on the mesh, plans polygon corridors and string-pulls them.
// Many requests for one destination in one physics step share one search: one Dijkstra tree
// grown from the destination polygon over the graph's portals (nav_search_tree.hpp), from
// which each request reads its corridor; corridors and corners that requests share are read
// once. A tree outlives its step: when a later step shares a search for the very same point
// (a move point, a leader's goal), it goes on from where it stopped. A lone request, or one
// past the step's budget of trees, runs Detour's A* (over the graph, to the same corridor). Start
// points are put on the mesh by a polygon grid where its answer is certain, by Detour elsewhere.
//
// It owns the graph and the per-step search state; the mesh and the query object belong to
// the navigation service, which attaches them after each build.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/math.hpp"
#include "platform/navigation/nav_graph.hpp"
#include "platform/navigation/nav_mesh_builder.hpp"
#include "platform/navigation/nav_mesh_path.hpp"
#include "platform/navigation/nav_poly_locator.hpp"
#include "platform/navigation/path_planner_lone.hpp"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace ht {

struct NavSearchTree;

/// Work counters of the planner and the crowd, for tests and benchmarks.
struct NavStats {
  int64_t lone_searches = 0;     ///< A* searches (findPath) run for one request
  int64_t shared_trees = 0;      ///< Dijkstra trees started for a shared destination
  int64_t kept_trees = 0;        ///< trees of an earlier step taken up again
  int64_t shared_corridors = 0;  ///< corridors read from a tree
  int64_t retargets = 0;         ///< destinations moved along the surface instead of searched
  int64_t tree_expansions = 0;   ///< polygons settled by all trees
  int64_t memo_full = 0;         ///< corridors whose chain or corners a full memo pool left out
};

class PathPlanner {
 public:
  enum class PlanResult { Complete, Partial, Invalid };
  /// One destination asked for during this step.
  struct Destination {
    Vector3 point;           ///< as requested
    NavPolyRef end_ref = 0;  ///< 0: nothing of the mesh is near it
    Vector3 end_pos;         ///< on end_ref
    int requests = 0;
    int tree = -1;  ///< index into the step's trees once shared
  };

  /// `settings` (agent height) and `stats` outlive the planner.
  PathPlanner(const NavMeshBuildSettings& settings, NavStats& stats);
  ~PathPlanner();

  /// Reads the graph of a newly built mesh; false when it has no polygon.
  bool Attach(const dtNavMesh& mesh, dtNavMeshQuery& query, const dtQueryFilter& filter);
  /// Forgets the mesh (before it is freed).
  void Detach();
  /// Forgets this step's destinations; their trees are kept for later steps.
  void EndStep();
  /// Forgets the kept trees too (capacity kept), so the next shared search starts afresh.
  void ForgetTrees();

  /// The polygon nearest to `p` within the box `halfExtents` (world units) and the point of it
  /// under `p`; 0 when none.
  NavPolyRef FindNearest(Vector3 p, Vector3 halfExtents, Vector3* onSurface) const;
  /// This step's entry for `dest`, made (and put on the mesh) on first asking; null without a
  /// mesh.
  Destination* LookupDestination(Vector3 dest);
  /// A corridor from `startPos` in `startRef` to `dest`: `polys` (room for kNavMaxPathPolys)
  /// gets its polygons, `endPos` where it ends. `shared`, when given, is set when the corridor
  /// was read from a tree.
  PlanResult Plan(NavPolyRef startRef, Vector3 startPos, Vector3 dest, NavPolyRef* polys,
                  int* npolys, Vector3* endPos, bool* shared = nullptr);
  /// A whole path: corridor and corners, stamped with `meshVersion`.
  void FillPath(NavPolyRef startRef, Vector3 startPos, Vector3 to, uint64_t meshVersion,
                NavMeshPath& path);

  const NavGraph& graph() const { return graph_; }

 private:
  NavSearchTree& TreeFor(Destination& d);
  bool ReadCorridor(NavSearchTree& tree, int startIndex, Vector3 startPos, NavPolyRef* polys,
                    int* npolys);
  bool StraightPath(Vector3 start, Vector3 end, const NavPolyRef* polys, int npolys,
                    std::vector<Vector3>& corners) const;
  // Detour's string-pulling over crossings of the graph (their portals are kept there).
  // `tree`, when given, is the tree the crossings were read from, all the way to its
  // destination `end`: corners found before by corridors through it are reused.
  void PullString(Vector3 start, Vector3 end, const int32_t* crossings, int ncrossings,
                  std::vector<Vector3>& corners, NavSearchTree* tree);

  const NavMeshBuildSettings& settings_;
  NavStats* stats_;
  dtNavMeshQuery* query_ = nullptr;
  const dtQueryFilter* filter_ = nullptr;
  NavGraph graph_;
  NavPolyLocator locator_;  // answers most nearest-polygon queries without Detour
  NavLoneSearch lone_;      // Detour's A* over the graph

  // Per-step state, emptied after each step (capacity kept).
  std::vector<Destination> dests_;
  Destination overflow_;
  // Trees, kept across steps: at most kMaxTreesPerStep, the one unused longest grown anew
  // when a step needs another.
  struct KeptTree {
    std::unique_ptr<NavSearchTree> tree;
    Vector3 point;       // the destination it was grown for, exactly
    bool valid = false;  // grown on the attached graph
    uint64_t used = 0;   // the last step that read it
  };
  std::vector<KeptTree> trees_;
  size_t trees_used_ = 0;  // trees read this step
  uint64_t step_ = 1;
  std::vector<NavPolyRef> scratch_polys_;
  std::vector<int32_t> scratch_cross_;     // crossings of the last corridor read from a tree
  bool scratch_whole_ = false;             // ... and it reaches the tree's destination
  NavSearchTree* scratch_tree_ = nullptr;  // the tree of a whole corridor, else null
  std::vector<std::pair<uint32_t, uint32_t>> scratch_turns_;  // PullString's turns
};

}  // namespace ht

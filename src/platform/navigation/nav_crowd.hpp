#pragma once
// The crowd: owns every agent's hot data in plain arrays (records, corridors, link state, all
// indexed by the slot a NavMeshAgent handle holds) and moves the agents once per physics step.
// Each step, agents follow outside moves, path requests are answered by the path planner (those
// for one destination share a search), agents steer along their corridors, keep apart
// (NavSeparation) and move on the surface; agents on off-mesh links cross them.
//
// A slot lives as long as its handle; agents are stepped in the order they were switched on
// (seeded games depend on it), whatever their slots. Bound: a step costs under half a
// microsecond per agent on one core (bench/compare, agents), so 10,000 agents take under 5 ms.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math.hpp"
#include "platform/navigation/nav_corridor.hpp"
#include "platform/navigation/nav_crowd_agent.hpp"
#include "platform/navigation/nav_separation.hpp"
#include "platform/navigation/off_mesh_link.hpp"
#include "platform/navigation/path_planner.hpp"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace ht {

class NavMeshAgent;

class NavCrowd {
 public:
  /// Everything given outlives the crowd: the service owns it. `links` are the off-mesh links
  /// of the last build, by Detour user id.
  NavCrowd(PathPlanner& planner, const NavMeshBuildSettings& settings, NavStats& stats,
           const dtQueryFilter& filter, const std::vector<Ref<OffMeshLink>>& links);

  /// A newly built mesh, stamped `version`; agents are put on it as they next move.
  void Attach(const dtNavMesh& mesh, dtNavMeshQuery& query, uint64_t version);
  /// Forgets the mesh (before it is freed).
  void Detach();
  bool attached() const { return query_ != nullptr; }
  /// Puts every agent that is switched on at its transform on the attached mesh.
  void PlaceAll();

  /// A slot for `owner`'s data, until Free.
  uint32_t Create(NavMeshAgent& owner);
  void Free(uint32_t slot);
  /// Room for `more` agents past the slots there are.
  void Reserve(size_t more);
  /// Steps the agent from now on / no longer.
  void Enable(uint32_t slot);
  void Disable(uint32_t slot);
  size_t agent_count() const { return order_.size() - holes_; }

  const NavCrowdAgent& agent(uint32_t slot) const { return agents_[slot]; }
  const OffMeshLinkData& link(uint32_t slot) const { return links_[slot]; }

  /// Moves every agent that is switched on by one physics step of `dt` seconds.
  void Step(float dt);

 private:
  friend class NavMeshAgent;  // its calls work on its own slot

  // Ask for what the step's first pass and its moves read of agent `s` outside the crowd's
  // arrays (its component and transform) and what a move reads of its corridor.
  void PrefetchOwner(uint32_t s) const;
  void PrefetchMove(uint32_t s) const;
  // Copies the values game code sets (and its transform) from the agent's handle.
  void Pull(uint32_t s);
  Vector3 PlanFrom(uint32_t s) const;
  bool PlaceAgent(uint32_t s, Vector3 point);
  void WriteTransform(uint32_t s);
  // Follows an outside move of agent `s`, sliding along the surface with `q`; false, having
  // changed nothing, when it must be placed on the mesh anew and `mayPlace` is not set.
  bool SyncAgent(uint32_t s, const dtNavMeshQuery* q, bool mayPlace);
  // The rest of phase 1 for agent `s`, once synced: the step's lists, its path request, its
  // steering.
  void SteerInOrder(uint32_t s, float dt);
  // Phase 1 with the agents' own work shared out over the worker pool.
  void SteerShared(float dt);
  void AnswerRequest(uint32_t s);
  // Moves the corridor's end along the surface, sharing the query's answer with the last agent
  // that asked the same.
  void MoveCorridorEnd(uint32_t s, Vector3 to);
  void UpdateRemaining(uint32_t s);
  Vector3 DesiredVelocity(uint32_t s);
  // `q` answers the moves along the surface: each thread of the step has its own (Detour's query
  // keeps scratch for them).
  void Integrate(uint32_t s, Vector3 push, Vector3 brake, float dt, const dtNavMeshQuery* q);
  bool EnterLink(uint32_t s, Vector3 start, const dtNavMeshQuery* q);
  void Traverse(uint32_t s, float dt);
  void FinishLink(uint32_t s);
  void Face(uint32_t s, float dt);

  PathPlanner& planner_;
  const NavMeshBuildSettings& settings_;
  NavStats& stats_;
  const dtQueryFilter& filter_;
  const std::vector<Ref<OffMeshLink>>& built_links_;
  const dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  // Queries of the worker threads' shares of the moves, for shares 1 and up (share 0 uses
  // query_); made at Attach for the pool's thread count.
  std::vector<std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)>> move_queries_;
  uint64_t mesh_version_ = 0;

  // By slot.
  std::vector<NavCrowdAgent> agents_;
  std::vector<NavCorridor> corridors_;
  std::vector<OffMeshLinkData> links_;
  std::vector<NavMeshAgent*> owners_;  // null: a free slot
  std::vector<uint32_t> free_;
  std::vector<uint32_t> order_at_;  // place in order_ while switched on
  // Slots of the agents switched on, in the order they were; a switched-off agent leaves a
  // hole (kNoSlot), closed before the next walk.
  static constexpr uint32_t kNoSlot = ~0u;
  std::vector<uint32_t> order_;
  size_t holes_ = 0;
  void CloseHoles();

  // The last end-of-corridor move asked of the query this step: followers of one leader all
  // move their corridor's end from the same point in the same polygon to the same point.
  struct TargetMove {
    bool valid = false;
    bool ok = false;
    NavPolyRef from_poly = 0;
    Vector3 from, to, result;
    NavPolyRef visited[NavCorridor::kMaxVisited];
    int nvisited = 0;
  };
  TargetMove target_move_;

  // Per-step state, kept between steps so a step does not allocate.
  std::vector<uint32_t> live_;      // slots stepped on the surface, in order
  std::vector<uint32_t> crossing_;  // on an off-mesh link: no steering, no separation
  std::vector<NavPolyRef> polys_;   // a planned corridor
  // What SteerShared's shared pass left to do for each agent, by place in order_.
  enum class Steering : uint8_t {
    InOrder,  // everything: it must be placed on the mesh anew
    Synced,   // its lists, request and steering
    Steered,  // its lists only
  };
  std::vector<Steering> steer_;
  NavSeparation separation_;
};

}  // namespace ht

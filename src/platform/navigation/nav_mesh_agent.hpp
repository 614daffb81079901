#pragma once
// A body that walks the navigation mesh: a thin handle onto its slot in the crowd (NavCrowd),
// which keeps everything a step reads or writes of it. Each physics step it steers
// toward the next corner of its corridor, keeps apart from other agents, stays on the surface
// and writes its transform: the surface point raised by `baseOffset`, turned toward its
// velocity. Moving the transform from outside puts the agent at the new place.
//
// A corridor that runs over an off-mesh link stops the steering at the link's start: the agent
// stands on the link until it has crossed, by itself (autoTraverseOffMeshLink: a straight line
// at its speed) or moved by game code, which then calls CompleteOffMeshLink.

#include <cstdint>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/navigation/nav_mesh_path.hpp"
#include "platform/navigation/off_mesh_link.hpp"

namespace ht {

class NavCrowd;
struct NavCrowdAgent;

class NavMeshAgent : public Component {
 public:
  NavMeshAgent();
  ~NavMeshAgent() override;
  NavMeshAgent(const NavMeshAgent&) = delete;  // one slot, one handle
  NavMeshAgent& operator=(const NavMeshAgent&) = delete;

  // Authored values (Unity's defaults); the crowd copies them in each step, and calls below
  // that use them copy them in first.
  float speed = 3.5f;           ///< top speed, world units per second
  float acceleration = 8.0f;    ///< world units per second squared, also used to brake
  float angularSpeed = 120.0f;  ///< degrees per second the transform turns toward the velocity
  float stoppingDistance = 0;   ///< world units short of the destination where it stops
  float baseOffset = 0;         ///< the transform stands this far above the surface (world units)
  float radius = 0.5f;          ///< for keeping apart from other agents (world units)
  bool avoidance = true;        ///< off: other agents neither push it nor are pushed by it
  /// 0 to 99, lower is more important: of two agents that touch, the less important one gives
  /// way (equal ones share the push).
  int avoidancePriority = 50;
  bool isStopped = false;  ///< holds the agent where it is (also on a link); its path is kept
  /// Off: an agent that reaches an off-mesh link waits at its start for CompleteOffMeshLink.
  bool autoTraverseOffMeshLink = true;

  /// Asks for a path to `target`; it is computed in the coming navigation step (pathPending
  /// until then). False when there is no mesh or the agent or target is off it.
  bool SetDestination(Vector3 target);
  Vector3 destination() const;
  /// Computes a path from the agent's position at once; the agent's own path is untouched.
  bool CalculatePath(Vector3 target, NavMeshPath& path);
  /// Follows a path from CalculatePath (complete or partial). False for an invalid path or one
  /// from an older mesh.
  bool SetPath(const NavMeshPath& path);
  void ResetPath();
  /// Puts the agent at the surface point nearest to `position` and plans again to its
  /// destination. False when nothing of the mesh is near.
  bool Warp(Vector3 position);
  /// Moves by `offset` world units along the surface, sliding along walls, ignoring the path.
  void Move(Vector3 offset);

  /// Distance left along the path's corners (world units); 0 without a path. Past the corners
  /// the agent has looked ahead to, the rest is measured straight to the end.
  float remainingDistance() const;
  Vector3 velocity() const;
  /// True from SetDestination until the navigation step that answers it.
  bool pathPending() const;
  bool hasPath() const;
  /// Whether the current path reaches the destination.
  NavMeshPathStatus pathStatus() const;
  /// The agent stands on the mesh.
  bool isOnNavMesh() const;
  /// From reaching an off-mesh link's start until it stands at the end. Meanwhile the transform
  /// may be moved freely (a jump): the agent follows it off the surface.
  bool isOnOffMeshLink() const;
  /// The link it stands on; `valid` false when none.
  OffMeshLinkData currentOffMeshLinkData() const;
  /// Puts an agent that stands on a link at the link's end and lets it follow its path again.
  void CompleteOffMeshLink();
  /// The end of the current path on the surface (the destination itself when complete).
  Vector3 pathEndPosition() const;
  /// Surface point under the agent (the transform minus baseOffset, once placed); on a link,
  /// where along it the agent is.
  Vector3 nextPosition() const;

  /// Asks the memory for the crowd's record of this agent, ahead of the reads above. Takes the
  /// crowd as a parameter only so the header needs no more than its name.
  template <class Crowd = NavCrowd>
  void PrefetchState() const {
    __builtin_prefetch(&static_cast<const Crowd*>(crowd_)->agent(slot_));
  }

  void OnEnable() override;
  void OnDisable() override;
  void ExpectMore(size_t count) override;

 private:
  const NavCrowdAgent& state() const;

  // The slot first: it fills the four bytes after the authored flags (112 bytes, not 120).
  uint32_t slot_ = 0;  // this agent's index into the crowd's arrays
  NavCrowd* crowd_;    // the engine's, which outlives every agent
};

}  // namespace ht

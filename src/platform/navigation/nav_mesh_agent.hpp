#pragma once
// A body that walks the navigation mesh. Each physics step (Phase::NavigationStep) it steers
// toward the next corner of its corridor, keeps apart from other agents, stays on the surface
// and writes its transform: the surface point raised by `baseOffset`, turned toward its
// velocity. Moving the transform from outside puts the agent at the new place.
//
// A corridor that runs over an off-mesh link stops the steering at the link's start: the agent
// stands on the link until it has crossed, by itself (autoTraverseOffMeshLink: a straight line
// at its speed) or moved by game code, which then calls CompleteOffMeshLink.

#include <cstdint>
#include <memory>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/navigation/nav_mesh_path.hpp"
#include "platform/navigation/off_mesh_link.hpp"

namespace ht {

class NavCorridor;

class NavMeshAgent : public Component {
 public:
  NavMeshAgent();
  ~NavMeshAgent() override;

  // Authored values (Unity's defaults).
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
  Vector3 destination() const { return destination_; }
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
  float remainingDistance() const { return remaining_; }
  Vector3 velocity() const { return velocity_; }
  /// True from SetDestination until the navigation step that answers it.
  bool pathPending() const { return path_pending_; }
  bool hasPath() const { return has_path_; }
  /// Whether the current path reaches the destination.
  NavMeshPathStatus pathStatus() const { return path_status_; }
  /// The agent stands on the mesh.
  bool isOnNavMesh() const { return on_mesh_; }
  /// From reaching an off-mesh link's start until it stands at the end. Meanwhile the transform
  /// may be moved freely (a jump): the agent follows it off the surface.
  bool isOnOffMeshLink() const { return on_link_; }
  /// The link it stands on; `valid` false when none.
  OffMeshLinkData currentOffMeshLinkData() const;
  /// Puts an agent that stands on a link at the link's end and lets it follow its path again.
  void CompleteOffMeshLink();
  /// The end of the current path on the surface (the destination itself when complete).
  Vector3 pathEndPosition() const { return path_end_; }
  /// Surface point under the agent (the transform minus baseOffset, once placed); on a link,
  /// where along it the agent is.
  Vector3 nextPosition() const { return npos_; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavigationSystem;
  static constexpr int kMaxCorners = 4;
  /// Where paths start from: on a link, its end (the corridor goes on from there).
  Vector3 PlanFrom() const { return on_link_ ? link_.endPos : npos_; }

  // What a step reads of every agent comes first, next to the authored values above, so its
  // passes over the crowd touch as few cache lines of each agent as they can.
  std::unique_ptr<NavCorridor> corridor_;
  Vector3 npos_;        // surface position
  Vector3 written_;     // transform position last written by the agent
  Vector3 destination_;
  Vector3 path_end_;
  Vector3 velocity_;
  float remaining_ = 0;
  bool on_mesh_ = false;
  bool on_link_ = false;
  bool has_path_ = false;
  bool path_pending_ = false;
  bool wants_path_ = false;  // has a destination to plan to when placed on the mesh
  bool arrived_ = false;     // within stoppingDistance of the path's end this step
  bool settled_ = false;     // arrived, or stopped against agents that have (for the next step)
  bool corners_dirty_ = true;
  bool corners_reach_end_ = false;  // the last corner is the path's end
  bool corners_to_link_ = false;    // the last corner is an off-mesh link's start
  bool pushed_ = false;             // pushed by other agents since the corners were found
  bool end_corner_moved_ = false;   // the last corner moved with the end, maybe off the way
  int corners_age_ = 0;             // steps since the corners were found
  int ncorners_ = 0;
  float corners_[kMaxCorners * 3] = {};
  NavPolyRef corner_link_ = 0;      // the link's polygon, when corners_to_link_
  NavMeshPathStatus path_status_ = NavMeshPathStatus::PathInvalid;
  // A strip round a level line (a point, a unit direction, a half-width in world units) in
  // which a straight way from the agent to its first corner (or, with one corner at the end,
  // to the path's end) stays inside the corridor, measured over the corridor as it was
  // (straight_last_, straight_count_): while both points stay inside it the corners hold. A
  // half-width below 0: not measured since the corners were found.
  float straight_x_ = 0, straight_z_ = 0, straight_dx_ = 0, straight_dz_ = 0;
  float straight_half_ = -1;
  NavPolyRef straight_last_ = 0;
  int straight_count_ = 0;
  // When the corners were found: which way the way turned at the first one (sign of a cross
  // product), and the way in, back from that corner to the agent (x, z, world units).
  float turn_ = 0;
  float corner_from_x_ = 0, corner_from_z_ = 0;
  // A level direction from the first corner into what lies outside the corridor there;
  // outside_state_ 1 when known, 0 when there is none to be had, -1 when not yet asked.
  float outside_x_ = 0, outside_z_ = 0;
  int outside_state_ = -1;
  // A strip as above for the straight way from the first of two corners to the path's end
  // (the line starts at that corner); leg_polys_ is how many polygons, from the corner's last
  // one to the end, it was measured over.
  float leg_dx_ = 0, leg_dz_ = 0;
  float leg_half_ = -1;
  NavPolyRef leg_last_ = 0;
  int leg_count_ = 0;
  int leg_polys_ = 0;
  OffMeshLinkData link_;
  uint64_t mesh_version_ = 0;
  uint32_t live_slot_ = 0;
};

}  // namespace ht

#pragma once
// One agent as the crowd keeps it: a plain record in the crowd's array, indexed by the slot
// its NavMeshAgent handle holds. Everything a physics step reads or writes of an agent is
// here (its corridor sits in a parallel array), so the step's passes walk arrays instead of
// components scattered over the heap.

#include <cstdint>

#include "platform/math.hpp"
#include "platform/navigation/nav_corners.hpp"
#include "platform/navigation/nav_mesh_path.hpp"

namespace ht {

class Transform;

/// The values game code sets on a NavMeshAgent, copied in before the crowd uses them (see
/// NavMeshAgent for their meaning).
struct NavAgentParams {
  float speed = 0;
  float acceleration = 0;
  float angularSpeed = 0;
  float stoppingDistance = 0;
  float baseOffset = 0;
  float radius = 0;
  int avoidancePriority = 0;
  bool avoidance = false;
  bool isStopped = false;
  bool autoTraverseOffMeshLink = false;
};

// What game code asks of an agent every step (velocity, remainingDistance, pathPending,
// hasPath) comes first, in its first 36 bytes: one cache line for most agents. (Starting each
// agent on a line of its own measured slower.)
struct NavCrowdAgent {
  Vector3 npos;         ///< surface position (on a link: where along it)
  Vector3 velocity;     ///< world units per second
  float remaining = 0;  ///< remainingDistance
  bool on_mesh = false;
  bool on_link = false;
  bool has_path = false;
  bool path_pending = false;
  bool wants_path = false;  ///< has a destination to plan to when placed on the mesh
  bool arrived = false;     ///< within stoppingDistance of the path's end this step
  bool settled = false;     ///< arrived, or stopped against agents that have (for the next step)
  NavMeshPathStatus path_status = NavMeshPathStatus::PathInvalid;
  Vector3 destination;             ///< as last asked for
  Vector3 path_end;                ///< the corridor's end on the surface
  Vector3 written;                 ///< transform position last written by the agent
  Transform* transform = nullptr;  ///< the owner's (set with the params)
  uint64_t mesh_version = 0;       ///< the mesh the agent was placed on
  NavAgentParams params;
  NavCorners corners;  // last: what its tests measured is read least
};

}  // namespace ht

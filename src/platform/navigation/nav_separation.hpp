#pragma once
// The crowd's separation pass: pushes that keep agents apart, and which agents stop against
// the crowd already standing at their goal. Computed on the agent grid from one step's
// positions only, so the order agents move in cannot change the result. Its arrays are kept
// between steps, so a step allocates nothing once the crowd has reached its size.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/math.hpp"
#include "platform/navigation/agent_grid.hpp"
#include "platform/navigation/nav_crowd_agent.hpp"

namespace ht {

class NavSeparation {
 public:
  /// Makes room for `agents` agents, so that a step of that many allocates nothing.
  void Reserve(size_t agents);
  /// Readies the arrays for up to `agents` agents.
  void Begin(size_t agents);
  /// Copies what the pass reads of the step's `n` agents once their steering is done (agent i
  /// is agents[order[i]]), and counts them at their goals.
  void Gather(const NavCrowdAgent* agents, const uint32_t* order, size_t n);
  /// The pushes of the `n` gathered agents; agents more than `height` apart vertically stand
  /// on different floors.
  void Separate(size_t n, float height);

  /// World units agent `i` is pushed this step.
  Vector3 push(size_t i) const { return push_[i]; }
  /// What to add to agent `i`'s velocity this step (world units per second) so that it does
  /// not walk further into the agents it overlaps and gives way to: pushes part overlapping
  /// agents, and a crowd that keeps walking into itself would undo them.
  Vector3 brake(size_t i) const { return brake_[i]; }
  /// Agent `i` stands (at its goal, or against the crowd there) in the next step.
  bool settles(size_t i) const { return settled_next_[i] != 0; }

 private:
  // The pushes of agents [first, last) in the grid's order.
  void Separate(size_t first, size_t last, float height);

  // What the pair tests read of an agent, kept in the grid's order.
  struct NearAgent {
    Vector3 pos;
    float radius;
    uint32_t index;         // in the step's order
    uint32_t settled_goal;  // goal slot when settled, else ~0u
    int priority;
    bool avoidance;
  };
  // What an agent's own test needs, beside its NearAgent.
  struct SelfAgent {
    Vector3 end;          // path end
    Vector3 velocity;     // world units per second, after steering
    uint32_t crowd_goal;  // goal slot when within the radius of the crowd there, else ~0u
    float remaining;      // remainingDistance
    float stopping;       // stoppingDistance
    bool may_block;       // has a path and has not arrived
    bool arrived;
  };

  std::vector<Vector3> points_;
  std::vector<Vector3> push_;
  std::vector<Vector3> brake_;
  std::vector<uint8_t> settled_next_;
  std::vector<NearAgent> near_;  // in the grid's order
  // What the reach test reads of a NearAgent, apart: half its size, and none of its flags.
  struct Reach {
    float x, z, radius, y;
  };
  std::vector<Reach> reach_;              // in the grid's order
  std::vector<NearAgent> near_by_agent_;  // the same, and each agent's own, in the step's order
  std::vector<SelfAgent> self_by_agent_;
  // Destinations of this step's agents, hashed (open addressing): settled agents per goal.
  std::vector<uint64_t> goal_keys_;
  std::vector<uint32_t> goal_settled_;
  std::vector<uint32_t> goal_used_;  // slots taken this step, emptied by the next Begin
  std::vector<uint32_t> goal_of_;    // agent -> slot, or ~0u without a path
  std::vector<uint64_t> goal_key_;   // agent -> its destination's key, or ~0 without a path
  std::vector<uint8_t> settled_;     // agent -> settled at the start of the step
  float max_radius_ = 0;             // largest radius among this step's agents (world units)
  AgentGrid grid_;
};

}  // namespace ht

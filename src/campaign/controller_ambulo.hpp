#pragma once
// Drives the navigation agent of a campaign zombie or civilian: forwards destinations, keeps the
// agent's vertical offset at its resting value plus a jump's height, and offers a jump that
// lifts the body and lets it fall back under gravity. It drives no animation.

#include <map>
#include <string>

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"
#include "platform/routine.hpp"

namespace ht {
class NavMeshAgent;
}

namespace ht::campaign {

class AgentLinkMover;

class ControllerAmbulo : public Component {
 public:
  Ref<NavMeshAgent> agent;
  float jump_power = 20;         ///< default vertical speed of a jump, units per second
  float gravity_multiplier = 1;  ///< on the world's gravity during a jump
  /// Looked up on the same object on the first frame when not set.
  Ref<AgentLinkMover> agent_link_mover;
  float base_height = 0;  ///< jump height above the resting offset
  float base_offset = 0;  ///< the agent's resting vertical offset
  /// 1 when a jump starts, lowered by the frame time every frame, without a floor.
  float jump_cooldown = 0;
  std::string current_state;  ///< never set here
  std::map<int, std::string> states;
  Ref<GameObject> transform_cached;
  Vector3 speed;  ///< the agent's velocity without its vertical part

  void Start() override;
  void OnEnable() override;
  void Update() override;

  void SetDestination(Vector3 pos);
  std::string GetCurrentState() const { return current_state; }
  /// A timed routine: start it with StartCoroutine.
  Routine JumpOverFence(float jump_power);
};

}  // namespace ht::campaign

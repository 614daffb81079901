#include "campaign/controller_ambulo.hpp"

#include <algorithm>

#include "campaign/agent_link_mover.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/physics/physics_world.hpp"

namespace ht::campaign {

void ControllerAmbulo::Start() {
  if (!agent_link_mover) agent_link_mover = GetComponent<AgentLinkMover>();
  base_height = 0;
  base_offset = agent ? agent->baseOffset : 0;
  states = {};
}

void ControllerAmbulo::OnEnable() { transform_cached = &gameObject(); }

void ControllerAmbulo::Update() {
  if (NavMeshAgent* a = agent.get()) {
    const Vector3 v = a->velocity();
    speed = {v.x, 0, v.z};
    a->baseOffset = base_height + base_offset;
  }
  jump_cooldown -= Time::deltaTime();
}

void ControllerAmbulo::SetDestination(Vector3 pos) {
  if (agent) agent->SetDestination(pos);
}

Routine ControllerAmbulo::JumpOverFence(float p) {
  jump_cooldown = 1;
  base_height = 0.1f;
  for (;;) {
    const float dt = Time::deltaTime();
    const float g = PhysicsWorld::Get().gravity().y * gravity_multiplier;
    const float t = std::clamp(p * 0.2f * dt, 0.0f, 1.0f);
    p = p + (0 - p) * t;
    p += g * dt;
    base_height += p * dt;
    // Gravity also pulls on the height itself, once more per frame: the arc is that steep.
    base_height += g * dt;
    // Landed: back to rest before the next frame places the agent, never below the ground.
    if (base_height <= 0) break;
    co_await NextFrame();
  }
  base_height = 0;
}

}  // namespace ht::campaign

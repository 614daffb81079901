/*
 * Takes link crossings over from the navigation agent: Start switches the agent's own crossing off
 * and launches a coroutine that waits for a link, moves the transform over it frame by frame and
 * then hands control back.
 */
#include "campaign/agent_link_mover.hpp"

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"

namespace ht::campaign {

namespace {
/// Where the agent's transform stands at the link's end: the surface point raised by its offset.
Vector3 RaisedEnd(const NavMeshAgent& a) {
  return a.currentOffMeshLinkData().endPos + Vector3::up() * a.baseOffset;
}
}  // namespace

void AgentLinkMover::Start() {
  agent_ = GetComponent<NavMeshAgent>();
  if (!agent_) return;
  agent_->autoTraverseOffMeshLink = false;
  StartCoroutine(MoveAcross());
}

Routine AgentLinkMover::MoveAcross() {
  while (agent_) {
    if (agent_->isOnOffMeshLink()) {
      const Vector3 start = transform().position();
      const Vector3 end = RaisedEnd(*agent_);
      if (method == OffMeshLinkMoveMethod::NormalSpeed) {
        // The agent is tested again after each wait, as it may be gone by the time the coroutine
        // resumes.
        while (agent_ && !(transform().position() == end)) {
          transform().SetPosition(
              Vector3::MoveTowards(transform().position(), end, agent_->speed * Time::deltaTime()));
          co_await NextFrame();
        }
      } else if (method == OffMeshLinkMoveMethod::Parabola && parabolaDuration > 0) {
        for (float u = 0; u < 1 && agent_; u += Time::deltaTime() / parabolaDuration) {
          // Zero at both ends and parabolaHeight in the middle: with a height of 2, u = 0.25 lifts
          // 1.5 and u = 0.5 lifts 2.
          const float lift = parabolaHeight * 4 * (u - u * u);
          transform().SetPosition(Vector3::Lerp(start, end, u) + Vector3::up() * lift);
          co_await NextFrame();
        }
      }
      // Teleport, or a parabola without a positive duration, comes straight here.
      if (agent_) agent_->CompleteOffMeshLink();
    }
    co_await NextFrame();
  }
}

}  // namespace ht::campaign

#pragma once
// Moves its object's navigation agent across off-mesh links by one of three methods, in place of
// the agent's own straight crossing.

#include "platform/component.hpp"
#include "platform/ref.hpp"
#include "platform/routine.hpp"

namespace ht {
class NavMeshAgent;
}

namespace ht::campaign {

enum class OffMeshLinkMoveMethod { Teleport, NormalSpeed, Parabola };

class AgentLinkMover : public Component {
 public:
  OffMeshLinkMoveMethod method = OffMeshLinkMoveMethod::Parabola;
  float parabolaHeight = 2;       ///< world units at the middle of the arc
  float parabolaDuration = 0.5f;  ///< seconds

  void Start() override;

  /// Runs for the object's life: each link the agent reaches is crossed, then completed.
  Routine MoveAcross();

 private:
  Ref<NavMeshAgent> agent_;
};

}  // namespace ht::campaign

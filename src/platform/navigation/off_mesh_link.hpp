#pragma once
// A walkable shortcut the mesh itself does not have: a jump over a fence, a drop from a ledge.
// Content places one between two walkable areas; NavigationSystem::Build joins its two ends to
// the surface, and paths may then route over it. An agent that reaches its start stands on the
// link (NavMeshAgent::isOnOffMeshLink) until it has crossed.

#include <cstdint>

#include "platform/component.hpp"
#include "platform/game_object.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace ht {

class OffMeshLink : public Component {
 public:
  /// Where the link starts and ends; a point is used where its transform is not set (world).
  Ref<Transform> startTransform;
  Ref<Transform> endTransform;
  Vector3 startPoint;
  Vector3 endPoint;
  /// Off: agents cross only from start to end.
  bool biDirectional = true;
  /// Cost per world unit of crossing, against 1 for the ground; negative: the ground's cost.
  float costOverride = -1;
  /// Off: the link is left out of the mesh. Read by NavigationSystem::Build, like the ends.
  bool activated = true;

  Vector3 startPosition() const;
  Vector3 endPosition() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavigationSystem;
  uint32_t live_slot_ = 0;
};

/// The link an agent stands on (NavMeshAgent::currentOffMeshLinkData).
struct OffMeshLinkData {
  bool valid = false;      ///< false when the agent is not on a link
  bool activated = false;  ///< the link's `activated` now (true for a link whose component is gone)
  Vector3 startPos;        ///< where the agent stepped onto the link, on the surface
  Vector3 endPos;          ///< where it steps off, on the surface
  Ref<OffMeshLink> offMeshLink;  ///< none once the component is removed
};

}  // namespace ht

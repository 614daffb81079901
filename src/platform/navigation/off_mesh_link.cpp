/*
 * Resolves each end of a link when asked, a live transform winning over the fixed point, and keeps
 * the link in NavigationSystem's links_ from OnEnable until OnDisable.
 */
#include "platform/navigation/off_mesh_link.hpp"

#include "platform/navigation/navigation_system.hpp"

namespace ht {

Vector3 OffMeshLink::startPosition() const {
  const Transform* t = startTransform.get();
  return t ? t->position() : startPoint;
}

Vector3 OffMeshLink::endPosition() const {
  const Transform* t = endTransform.get();
  return t ? t->position() : endPoint;
}

void OffMeshLink::OnEnable() { NavigationSystem::Get().links_.Add(*this); }

void OffMeshLink::OnDisable() { NavigationSystem::Get().links_.Remove(*this); }

}  // namespace ht

#include "platform/physics/collider.hpp"

#include <algorithm>
#include <cmath>

#include "platform/game_object.hpp"
#include "platform/physics/physics_world.hpp"
#include "platform/physics/rigidbody.hpp"

namespace ht {

Collider::~Collider() {
  // The scene calls OnDisable before removing a component; this only guards odd teardowns.
  if (world_) world_->Unregister(*this);
}

void Collider::OnEnable() { PhysicsWorld::Get().Register(*this); }

void Collider::ExpectMore(size_t count) { PhysicsWorld::Get().Reserve(count); }

void Collider::OnDisable() {
  if (world_) world_->Unregister(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
  for (const Transform* t = &transform(); t; t = t->parent())
    if (Rigidbody* body = t->gameObject().GetComponent<Rigidbody>())
      if (body->isActiveAndEnabled()) return body;
  return nullptr;
}

WorldSphere SphereCollider::SphereAt(Vector3 origin, Vector3 scale) const {
  const float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
  // A sphere on its object's origin is where the object is, which the transform keeps (the
  // same point, but for the sign of a zero, which no distance sees).
  const bool onOrigin = center.x == 0 && center.y == 0 && center.z == 0;
  return {onOrigin ? origin : transform().TransformPoint(center), radius * s};
}

WorldSphere SphereCollider::world_sphere() const {
  const Transform& t = transform();
  return SphereAt(t.position(), t.lossyScale());
}

bool SphereCollider::ReadComposedSphere(WorldSphere& out) const {
  const Transform& t = transform();
  out = SphereAt(t.ComposedPosition(), t.ComposedLossyScale());
  return true;
}

}  // namespace ht

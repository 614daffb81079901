#pragma once
// Colliders: the volumes the physics world finds contacts between. A collider takes part while
// it is enabled and its object is active; switching either off, or removing it, ends its contacts.

#include <cstdint>

#include "platform/component.hpp"
#include "platform/math.hpp"

namespace ht {

class PhysicsWorld;
class Rigidbody;

/// A collider's volume in world space (world units).
struct WorldSphere {
  Vector3 center;
  float radius = 0;
};

class Collider : public Component {
 public:
  ~Collider() override;

  /// A trigger reports contacts (OnTriggerEnter, OnTriggerStay) with every collider it touches;
  /// two solid colliders never report to each other.
  bool isTrigger = false;

  /// The rigid body this collider moves with: the live Rigidbody on its object or on the
  /// nearest parent that has one; nullptr when there is none.
  Rigidbody* attachedRigidbody() const;

  /// The volume at the transform's current pose.
  virtual WorldSphere world_sphere() const = 0;
  /// The same volume, worked out from the local poses through the parents without reading or
  /// filling the transforms' kept values, so that several threads may ask at once (nothing may
  /// move meanwhile); false (and `out` untouched) for a kind that cannot: then only
  /// world_sphere() tells.
  virtual bool ReadComposedSphere(WorldSphere& out) const {
    (void)out;
    return false;
  }

  void OnEnable() final;
  void OnDisable() final;
  void ExpectMore(size_t count) final;

 protected:
  Collider() = default;

 private:
  friend class PhysicsWorld;
  uint32_t slot_ = 0;              // place in the world's collider list; beside isTrigger
  PhysicsWorld* world_ = nullptr;  // set while registered
  uint64_t serial_ = 0;            // registration number, 0 while not registered
  int64_t first_step_ = 0;         // the first world step this registration takes part in
};

/// A sphere around `center` (local space). Its world radius is `radius` times the largest
/// absolute component of the transform's lossy scale.
class SphereCollider : public Collider {
 public:
  Vector3 center;
  float radius = 0.5f;

  WorldSphere world_sphere() const override;
  bool ReadComposedSphere(WorldSphere& out) const override;

 private:
  // The sphere for an object at `origin` with `scale` (world values).
  WorldSphere SphereAt(Vector3 origin, Vector3 scale) const;
};

}  // namespace ht

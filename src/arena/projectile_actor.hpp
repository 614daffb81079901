#pragma once
// The gun of a military post (or of a shooting creature): takes the first creature that enters
// its detection volume, turns toward it, fires at a fixed rate and takes Damage off its HP at
// every damaging shot. Muzzle flashes, shells and projectiles are effects only.

#include <string>
#include <vector>

#include "platform/component.hpp"
#include "platform/engine_local.hpp"
#include "platform/event.hpp"
#include "platform/ref.hpp"
#include "platform/template.hpp"

namespace ht {

class AgentController;
class Animator;
class CameraShake;

/// One projectile type.
struct projectile {
  std::string name;
  Template<GameObject> bombPrefab;  ///< a physical projectile (a cosmetic rigid body)
  Template<GameObject> muzzleflare;
  float min = 0, max = 0;       ///< bounds of the launch force
  bool rapidFire = false;       ///< fires repeatedly and deals damage
  float rapidFireCooldown = 0;  ///< seconds
  bool shotgunBehavior = false;
  int shotgunPellets = 0;
  Template<GameObject> shellPrefab;
  bool hasShells = false;
};

class projectileActor : public Component {
 public:
  Ref<GameObject> spawnLocator;
  Ref<GameObject> spawnLocatorMuzzleFlare;
  Ref<GameObject> shellLocator;
  Ref<Animator> recoilAnimator;
  Ref<AgentController> Target;
  float AttackDistance = 10;  ///< world units
  float Damage = 25;
  std::vector<Ref<GameObject>> shotgunLocator;
  std::vector<projectile> bombList;
  bool CameraShake = true;
  float rapidFireDelay = 0;  ///< seconds
  Ref<class CameraShake> CameraShakeCaller;
  float firingTimer = 0;
  bool firing = false;
  int bombType = 0;
  bool Torque = false;
  float Tor_min = 0, Tor_max = 0;
  bool MinorRotate = false, MajorRotate = false;

  void OnTriggerEnter(Collider& other) override { Acquire(other); }
  void OnTriggerStay(Collider& other) override { Acquire(other); }
  void Update() override;

  /// One shot: effects only.
  void Fire();

  /// Every shot of every gun, as it is fired.
  static inline EngineEvent<projectileActor&> ShotEvent;

 private:
  void Acquire(Collider& other);
  const projectile* CurrentType() const;
  void Drop();
};

/// Shakes the camera it sits on for a moment (cosmetic).
class CameraShake : public Component {
 public:
  float duration = 0.15f;   ///< seconds
  float magnitude = 0.25f;  ///< world units
  void ShakeCamera();
  void LateUpdate() override;
  /// Offset applied this frame (the renderer or camera follow reads it).
  Vector3 offset() const { return offset_; }

 private:
  float until_ = 0;
  Vector3 offset_;
};

/// Removes its object a while after it appears (projectiles, shells, flashes).
class SelfDestroy : public Component {
 public:
  float lifetime = 2;  ///< seconds of game time
  void Start() override;
};

}  // namespace ht

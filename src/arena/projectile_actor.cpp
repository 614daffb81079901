/*
 * Runs a gun's cycle from target to shot. The trigger callbacks feed Acquire, which takes one
 * target and fires at once; Update then aims, times further shots, applies damage and drops the
 * target. Fire only announces the shot and spawns its effects, so the opening shot costs the
 * target no HP.
 */
#include "arena/projectile_actor.hpp"

#include "arena/agent_controller.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine.hpp"
#include "platform/physics/collider.hpp"
#include "platform/physics/rigidbody.hpp"
#include "platform/render/camera.hpp"

namespace ht {

const projectile* projectileActor::CurrentType() const {
  if (bombType < 0 || bombType >= static_cast<int>(bombList.size())) return nullptr;
  return &bombList[static_cast<size_t>(bombType)];
}

void projectileActor::Drop() {
  Target.reset();
  firing = false;
  // A cleared timer makes the next target's first damaging shot wait the full interval.
  firingTimer = 0;
}

void projectileActor::Acquire(Collider& other) {
  // One target is held until dropped; as OnTriggerStay also comes here, a creature already inside
  // can be taken next.
  if (Target) return;
  AgentController* c = other.gameObject().GetComponent<AgentController>();
  if (!c) return;
  // Leaders are never shot, nor the dead.
  if (c->IsDead || c->ThisTargetForTeam) return;
  Target = c;
  firing = true;
  Fire();
}

void projectileActor::Update() {
  AgentController* target = Target.get();
  if (target) {
    transform().LookAt(target->transform().position());
    if (!firing) {
      firing = true;
      Fire();
    } else if (Vector3::Distance(transform().position(), target->transform().position()) >
               AttackDistance) {
      Drop();
    }
  }
  const projectile* type = CurrentType();
  // The timer is checked before this frame's time is added, and overshoot is discarded. With an
  // interval of 0.6 s and frames of 0.25 s, checks after a shot see 0.25, 0.5 and 0.75, so shots
  // come 0.75 s apart.
  if (type && type->rapidFire && firing && firingTimer > type->rapidFireCooldown + rapidFireDelay) {
    Fire();
    firingTimer = 0;
    // Target is read again because ShotEvent listeners run inside Fire and may have changed it.
    if (AgentController* t = Target.get(); t && t->SetDamage(Damage)) Drop();
  }
  if (firing) firingTimer += Time::deltaTime();
}

namespace {
void Launch(GameObject* shot, const Transform& from, float force) {
  if (!shot) return;
  if (auto* body = shot->GetComponent<Rigidbody>()) body->AddForce(from.forward() * force);
}
}  // namespace

void projectileActor::Fire() {
  const projectile* type = CurrentType();
  ShotEvent.Invoke(*this);
  if (CameraShake && CameraShakeCaller) CameraShakeCaller->ShakeCamera();
  if (!type) return;
  if (spawnLocatorMuzzleFlare && type->muzzleflare) {
    const Transform& at = spawnLocatorMuzzleFlare->transform();
    Instantiate(type->muzzleflare, at.position(), at.rotation());
  }
  if (type->hasShells && shellLocator && type->shellPrefab) {
    const Transform& at = shellLocator->transform();
    Instantiate(type->shellPrefab, at.position(), at.rotation());
  }
  if (recoilAnimator) recoilAnimator->SetTrigger("recoil_trigger");
  if (!spawnLocator || !type->bombPrefab) return;
  const Transform& muzzle = spawnLocator->transform();
  GameObject* shot = Instantiate(type->bombPrefab, muzzle.position(), muzzle.rotation());
  Launch(shot, muzzle, Rng().Range(type->min, type->max));
  if (type->shotgunBehavior) {
    // Negative counts become 0 before the unsigned cast, which would otherwise make them huge.
    // Eight pellets with five locators give five, besides the main projectile.
    const size_t pellets =
        std::min(shotgunLocator.size(), static_cast<size_t>(std::max(type->shotgunPellets, 0)));
    for (size_t i = 0; i < pellets; ++i) {
      if (!shotgunLocator[i]) continue;
      const Transform& at = shotgunLocator[i]->transform();
      Launch(Instantiate(type->bombPrefab, at.position(), at.rotation()), at,
             Rng().Range(type->min, type->max));
    }
  }
  if (Torque && shot) {
    if (auto* body = shot->GetComponent<Rigidbody>())
      body->AddTorque(muzzle.up() * Rng().Range(Tor_min, Tor_max));
  }
  // While there is a target, the next Update's LookAt replaces this turn, so the kicks don't build
  // up.
  if (MinorRotate)
    transform().SetRotation(transform().rotation() *
                            Quaternion::Euler(0, Rng().Range(-5.f, 5.f), 0));
  if (MajorRotate)
    transform().SetRotation(transform().rotation() *
                            Quaternion::Euler(0, Rng().Range(-45.f, 45.f), 0));
}

void CameraShake::ShakeCamera() { until_ = Time::time() + duration; }

void CameraShake::LateUpdate() {
  if (Time::time() < until_) {
    offset_ = {Rng().Range(-magnitude, magnitude), Rng().Range(-magnitude, magnitude), 0};
  } else {
    // Zero is still written to the camera below, which ends the displacement.
    offset_ = {};
  }
  if (Camera* cam = GetComponent<Camera>()) cam->eyeOffset = offset_;
}

void SelfDestroy::Start() { Destroy(&gameObject(), lifetime); }

}  // namespace ht

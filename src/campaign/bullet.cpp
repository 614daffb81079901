#include "campaign/bullet.hpp"

#include "campaign/zombie.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/physics/collider.hpp"

namespace ht::campaign {

void bullet::Start() {
  if (GameObject* aim = targetAtk.get()) transform().LookAt(aim->transform().position());
}

// Straight flight: the bullet does not follow its target.
void bullet::Update() {
  transform().Translate(transform().forward() * (speed * Time::deltaTime()));
}

void bullet::OnTriggerEnter(Collider& other) {
  if (spent_) return;
  GameObject& o = other.gameObject();
  if (!o.CompareTag("zombie")) return;
  zombie* z = o.GetComponent<zombie>();
  if (!z || z->target == target || z->recoverDO) return;
  // One bullet, one strike: several contacts can begin in the step it lands.
  spent_ = true;
  z->zombieHit(atkCount, target.get());
  Instantiate(Resources::Load("FX/Corpse_hit"), o.transform().position());
  Destroy(&gameObject());
}

}  // namespace ht::campaign

/*
 * Deals a zombie's damage by one of two routes, chosen by zombieNum. Contact goes through atkShow,
 * which strikes at once and may set off the kind's skill; ranged zombies fire from FixedUpdate
 * instead, and the bullet carries the damage and leader with it. The shared target field marks the
 * crowd, so the area blow and the search for enemies skip zombies with the same leader.
 */
#include "campaign/atk.hpp"

#include <limits>

#include "campaign/bullet.hpp"
#include "campaign/zombie.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"

namespace ht::campaign {

namespace {
constexpr int kSkillChancePercent = 20;  ///< berserk and self-heal
constexpr float kBerserkScale = 1.5f;
constexpr float kBerserkDamage = 1.5f;  ///< factor on atkCount while berserk

enum Kind { kPlain = 0, kRanged = 1, kBerserk = 2, kHealer = 3, kArea = 4 };

bool SkillChance() { return Rng().Range(0, 99) < kSkillChancePercent; }

/// The hit effect at the victim, then the damage.
void Strike(GameObject& victim, float damage, GameObject* attackerLeader) {
  Instantiate(Resources::Load("FX/Corpse_hit"), victim.transform().position());
  if (zombie* z = victim.GetComponent<zombie>()) z->zombieHit(damage, attackerLeader);
}
}  // namespace

void atk::atkShow(Ref<GameObject> targetAtk) {
  GameObject* victim = targetAtk.get();
  if (!victim) return;
  switch (zombieNum) {
    case kPlain:
      Strike(*victim, atkCount, target.get());
      break;
    case kRanged:
      break;  // ranged zombies deal no contact damage
    case kBerserk:
      // No roll while already berserk, so a second timer can't cut the state short. The blow that
      // sets it off is boosted too: 10 becomes 15.
      if (!kuangbaoDO && SkillChance()) {
        kuangbaoDO = true;
        transform().SetLocalScale({kBerserkScale, kBerserkScale, kBerserkScale});
        StartCoroutine(waitkuangbao());
        kuangbaoFX =
            Instantiate(atkObj, transform().position(), Quaternion::identity(), &transform());
      }
      Strike(*victim, kuangbaoDO ? atkCount * kBerserkDamage : atkCount, target.get());
      break;
    case kHealer:
      if (SkillChance()) {
        Instantiate(atkObj, transform().position(), Quaternion::identity(), &transform());
        if (zombie* self = GetComponent<zombie>()) self->recoverSkill();
      }
      Strike(*victim, atkCount, target.get());
      break;
    case kArea: {
      // A copy of the list: a blow may remove or create objects.
      const Vector3 here = transform().position();
      for (GameObject* o : GameObject::FindGameObjectsWithTag("zombie")) {
        const zombie* z = o->GetComponent<zombie>();
        // Skips this zombie and its crowd, and zombies without a leader. The touched victim gets
        // no special treatment; like the others it must lie within atkDistCircle.
        if (!z || !z->target || z->target == target) continue;
        if (Vector3::Distance(o->transform().position(), here) < atkDistCircle)
          Strike(*o, atkCount, target.get());
      }
      Instantiate(atkObj, here);  // the blast shows even when it struck nobody
      break;
    }
    default:
      break;
  }
}

Routine atk::waitkuangbao() {
  co_await WaitForSeconds(kuangbaoCD);
  kuangbaoDO = false;
  transform().SetLocalScale(Vector3::one());
  Destroy(kuangbaoFX.get());
}

void atk::FixedUpdate() {
  const float now = Time::time();
  if (zombieNum != kRanged || unAtk || !(now > timeTemp)) return;
  // Moved on before the search, so a test that finds no target also waits out the full atkCdlong
  // instead of searching again at the next step.
  timeTemp = now + atkCdlong;
  GameObject* c = FindClosestEnemy();
  if (!c) return;
  const Vector3 here = transform().position();
  // The search has no distance limit, so the range is checked here.
  if (!(Vector3::Distance(c->transform().position(), here) < atkDistLong)) return;
  if (bullet* b = Instantiate(Template<bullet>(atkObj), here, transform().rotation())) {
    b->targetAtk = c;
    b->atkCount = atkCount;
    b->target = target;
  }
}

GameObject* atk::FindClosestEnemy() {
  const Vector3 here = transform().position();
  float best = std::numeric_limits<float>::infinity();
  for (GameObject* o : GameObject::FindGameObjectsWithTag("zombie")) {
    // Squared distances order the same way as real ones and spare a square root per zombie.
    const float d2 = (o->transform().position() - here).sqrMagnitude();
    if (!(d2 < best)) continue;
    const zombie* z = o->GetComponent<zombie>();
    if (z && !(z->target == target) && !z->recoverDO && !z->dieDO) {
      closest = o;
      best = d2;
    }
  }
  return closest.get();
}

}  // namespace ht::campaign

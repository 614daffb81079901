#pragma once
// Crowds for the combat and rival tests: one zombie template per attack kind (plain, ranged,
// berserk, healer, area), the effects they create (each tagged after itself so a test can count
// them), the bullet, the rival's name label, and leaders to put zombies under. The level is
// running and nothing moves unless a test moves it.

#include <string>
#include <vector>

#include "campaign/atk.hpp"
#include "campaign/bullet.hpp"
#include "campaign/enemy.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/name.hpp"
#include "campaign/zombie.hpp"
#include "campaign_fixture.hpp"
#include "platform/physics/collider.hpp"
#include "platform/template.hpp"
#include "platform/ui/world_text.hpp"

namespace ht::campaign::test {

/// Template values of every test zombie.
inline constexpr float kLife = 100;
inline constexpr float kAttack = 10;
inline constexpr float kRange = 8;           ///< ranged kind: firing range
inline constexpr float kShotCD = 0.5f;       ///< ranged kind: seconds between shot tests
inline constexpr float kBerserkSeconds = 2;  ///< berserk kind
inline constexpr float kBlastRadius = 5;     ///< area kind
inline constexpr float kBulletSpeed = 10;
/// Contact radius of a zombie; tests keep zombies further apart than twice this unless they
/// want them to touch.
inline constexpr float kBodyRadius = 0.5f;

class RivalTest : public CampaignTest {
 protected:
  RivalTest() {
    Resources& res = engine.resources();
    for (const char* fx : {"FX/Corpse_hit", "FX/FX_getCoin", "zhishi", "aura", "heal", "blast"})
      res.Register(fx, Effect(fx));
    res.Register("name", Template<GameObject>("name", [] {
                   GameObject* g = GameObject::Create("name");
                   g->set_tag("label");
                   g->AddComponent<name>()->colorList = {Color::white()};
                   GameObject::Create("nameText", &g->transform())->AddComponent<TextMesh>();
                   return g;
                 }));
    for (int kind = 0; kind < 5; ++kind) gm->zombieObj.push_back(ZombieTemplate(kind));
    // A level under way, with its full time still to run.
    gm->StartRound = true;
    gm->CurrentTime = gm->TimeRound;
    gm->TempTime = Now() + 1;
  }

  static Template<GameObject> Effect(std::string path) {
    return Template<GameObject>(path, [path] {
      GameObject* g = GameObject::Create(path);
      g->set_tag(path);
      return g;
    });
  }

  Template<GameObject> BulletTemplate() {
    return Template<GameObject>("bullet", [this] {
      GameObject* g = GameObject::Create("bullet");
      g->set_tag("bullet");
      g->AddComponent<bullet>()->speed = bullet_speed;
      SphereCollider* c = g->AddComponent<SphereCollider>();
      c->isTrigger = true;
      c->radius = 0.1f;
      return g;
    });
  }

  Template<GameObject> ZombieTemplate(int kind) {
    return Template<GameObject>("zombie" + std::to_string(kind), [this, kind] {
      GameObject* g = GameObject::Create("zombie");
      g->set_tag("zombie");
      SphereCollider* c = g->AddComponent<SphereCollider>();
      c->isTrigger = true;
      c->radius = kBodyRadius;
      zombie* z = g->AddComponent<zombie>();
      z->zombieNum = kind;
      z->indexZombie = kind;
      z->HP = kLife;
      z->atkCount = kAttack;
      atk* a = g->AddComponent<atk>();
      a->atkDistLong = kRange;
      a->atkCdlong = kShotCD;
      a->kuangbaoCD = kBerserkSeconds;
      a->atkDistCircle = kBlastRadius;
      switch (kind) {
        case 1:
          a->atkObj = BulletTemplate();
          break;
        case 2:
          a->atkObj = Effect("aura");
          break;
        case 3:
          a->atkObj = Effect("heal");
          break;
        case 4:
          a->atkObj = Effect("blast");
          break;
        default:
          break;
      }
      return g;
    });
  }

  /// A crowd's leader: the player's is named "playerTarget" and tagged "Player".
  GameObject* Leader(const std::string& nm, Vector3 at = {0, 0, -50}) {
    GameObject* g = GameObject::Create(nm);
    g->transform().SetPosition(at);
    if (nm == "playerTarget") g->set_tag("Player");
    return g;
  }

  /// A zombie of `kind` under `leader` (none: a zombie of no crowd), through its first frame.
  zombie* Zombie(int kind, GameObject* leader, Vector3 at) {
    zombie* z = Instantiate(Template<zombie>(gm->zombieObj[static_cast<size_t>(kind)]), at);
    z->target = leader;
    z->isPlayer = leader && leader->name() == "playerTarget";
    gm->ListZombie.push_back(z);
    Frame();
    return z;
  }
  static atk& Atk(zombie* z) { return *z->GetComponent<atk>(); }
  static int Count(const char* tag) {
    return static_cast<int>(GameObject::FindGameObjectsWithTag(tag).size());
  }

  /// Steps the game's generator until its next whole-number draw from 0 to 99 is below 20 (or,
  /// with `hit` false, is not): the skill chance of the next blow is then decided.
  void NextChance(bool hit) {
    for (;;) {
      Random probe = Rng();
      if ((probe.Range(0, 99) < 20) == hit) return;
      Rng().NextU32();
    }
  }

  float bullet_speed = kBulletSpeed;
};

}  // namespace ht::campaign::test

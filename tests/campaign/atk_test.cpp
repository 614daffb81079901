// Attack skills: the plain blow, ranged fire and its bullets, berserk, the self-heal and the area
// blow, and the searches that remember what they found.

#include <gtest/gtest.h>

#include "rival_fixture.hpp"

namespace ht::campaign {
namespace {

class AtkTest : public test::RivalTest {
 protected:
  AtkTest() {
    player = Leader("playerTarget");
    rival = Leader("Malcolm", {0, 0, 50});
  }
  /// A foe of the player's crowd that no ordinary blow kills.
  zombie* Foe(Vector3 at, int kind = 0) {
    zombie* z = Zombie(kind, rival, at);
    z->hpTemp = 1000;
    return z;
  }
  GameObject* player = nullptr;
  GameObject* rival = nullptr;
};

TEST_F(AtkTest, ContactBlowsByKind) {
  struct Case {
    int kind;
    bool skill;      ///< the blow's 20 % chance comes up
    float damage;    ///< dealt to the touched zombie
    const char* fx;  ///< the skill's effect, if any
  };
  const Case cases[] = {
      {0, true, test::kAttack, nullptr},
      {1, true, 0, nullptr},  // ranged zombies deal no contact damage
      {2, false, test::kAttack, nullptr},
      {2, true, test::kAttack * 1.5f, "aura"},  // the blow that starts berserk counts
      {3, false, test::kAttack, nullptr},
      {3, true, test::kAttack, "heal"},
      {7, true, 0, nullptr},  // no such kind: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " skill " << c.skill);
    zombie* me = Zombie(c.kind < 5 ? c.kind : 0, player, {0, 0, 0});
    Atk(me).zombieNum = c.kind;
    Atk(me).atkDistLong = 0;  // no ranged fire in the way
    zombie* foe = Foe({0, 0, 1.5f});
    const int hits = Count("FX/Corpse_hit");
    NextChance(c.skill);
    Atk(me).atkShow(&foe->gameObject());
    EXPECT_FLOAT_EQ(foe->hpTemp, 1000 - c.damage);
    EXPECT_EQ(Count("FX/Corpse_hit") - hits, c.damage > 0 ? 1 : 0);
    for (const char* fx : {"aura", "heal"}) {
      const bool shown = c.fx && std::string(c.fx) == fx;
      GameObject* effect = GameObject::FindWithTag(fx);
      EXPECT_EQ(effect != nullptr, shown) << fx;
      // Aura and heal sit on the zombie and go with it.
      if (effect) {
        EXPECT_EQ(effect->transform().parent(), &me->transform()) << fx;
      }
    }
    Destroy(&me->gameObject());
    Destroy(&foe->gameObject());
    for (const char* fx : {"aura", "heal", "FX/Corpse_hit"})
      for (GameObject* g : GameObject::FindGameObjectsWithTag(fx)) Destroy(g);
    Frame();
  }
}

TEST_F(AtkTest, OnContactThePlainKindStrikesAndTheRangedKindDoesNot) {
  zombie* foe = Foe({20, 0, 0});
  zombie* me = Zombie(1, player, {0, 0, 0});
  Atk(me).atkDistLong = 0;  // no shots: only the contact counts
  const float life = me->hpTemp;
  foe->transform().SetPosition({0.8f, 0, 0});  // the two volumes overlap from the next step
  Run(0.1);
  EXPECT_FLOAT_EQ(me->hpTemp, life - test::kAttack);
  EXPECT_FLOAT_EQ(foe->hpTemp, 1000);
}

TEST_F(AtkTest, TheHealersSkillHealsHalfItsFullLife) {
  zombie* me = Zombie(3, player, {0, 0, 0});
  zombie* foe = Foe({0, 0, 1.5f});
  me->hpTemp = 20;
  NextChance(true);
  Atk(me).atkShow(&foe->gameObject());
  EXPECT_FLOAT_EQ(me->hpTemp, 20 + test::kLife / 2);
  NextChance(true);
  Atk(me).atkShow(&foe->gameObject());
  EXPECT_FLOAT_EQ(me->hpTemp, test::kLife);  // never above full life
}

TEST_F(AtkTest, BerserkLastsItsDurationFromTheBlowThatStartedIt) {
  zombie* me = Zombie(2, player, {0, 0, 0});
  zombie* foe = Foe({0, 0, 1.5f});
  atk& a = Atk(me);
  NextChance(true);
  a.atkShow(&foe->gameObject());
  const float began = Now();
  ASSERT_TRUE(a.kuangbaoDO);
  EXPECT_EQ(me->transform().localScale(), Vector3(1.5f, 1.5f, 1.5f));

  // While berserk every blow is the stronger one and no new chance is drawn, so the state is
  // not renewed either.
  Run(1);
  const float hp = foe->hpTemp;
  Random before = Rng();
  a.atkShow(&foe->gameObject());
  EXPECT_EQ(Rng().NextU32(), before.NextU32());
  EXPECT_FLOAT_EQ(foe->hpTemp, hp - test::kAttack * 1.5f);

  while (a.kuangbaoDO) Frame();
  EXPECT_NEAR(Now() - began, test::kBerserkSeconds, test::kStep + 1e-4);
  EXPECT_EQ(me->transform().localScale(), Vector3::one());
  Frame();
  EXPECT_EQ(Count("aura"), 0);

  // After it a blow deals the plain damage again, and a new state can begin.
  NextChance(false);
  a.atkShow(&foe->gameObject());
  EXPECT_FLOAT_EQ(foe->hpTemp, hp - test::kAttack * 2.5f);
  NextChance(true);
  a.atkShow(&foe->gameObject());
  EXPECT_TRUE(a.kuangbaoDO);
}

TEST_F(AtkTest, TheAreaBlowStrikesForeignStandingZombiesInsideItsRadius) {
  zombie* me = Zombie(4, player, {0, 0, 0});
  zombie* near = Foe({3, 0, 0});
  zombie* edge = Foe({0, 0, 4.9f});
  zombie* out = Foe({-test::kBlastRadius, 0, 0});  // exactly on the radius: outside
  zombie* touched = Foe({0, 0, 6.5f});             // the touched one is no exception
  zombie* friendly = Zombie(0, player, {2, 0, 2});
  zombie* downed = Zombie(0, nullptr, {-2, 0, 2});
  downed->recoverDO = true;
  friendly->hpTemp = downed->hpTemp = 1000;

  Atk(me).atkShow(&touched->gameObject());
  EXPECT_FLOAT_EQ(near->hpTemp, 1000 - test::kAttack);
  EXPECT_FLOAT_EQ(edge->hpTemp, 1000 - test::kAttack);
  for (zombie* spared : {out, touched, friendly, downed}) EXPECT_FLOAT_EQ(spared->hpTemp, 1000);
  EXPECT_EQ(Count("FX/Corpse_hit"), 2);
  GameObject* blast = GameObject::FindWithTag("blast");
  ASSERT_NE(blast, nullptr);
  EXPECT_EQ(blast->transform().parent(), nullptr);
  EXPECT_EQ(blast->transform().position(), me->transform().position());
}

TEST_F(AtkTest, AnAreaBlowWithNobodyInRangeStillShowsItsBlast) {
  zombie* me = Zombie(4, player, {0, 0, 0});
  zombie* far = Foe({0, 0, 20});
  Atk(me).atkShow(&far->gameObject());
  EXPECT_FLOAT_EQ(far->hpTemp, 1000);
  EXPECT_EQ(Count("FX/Corpse_hit"), 0);
  EXPECT_EQ(Count("blast"), 1);
}

class RangedTest : public AtkTest {
 protected:
  RangedTest() { bullet_speed = 0; }  // bullets stay where they were fired: a test counts them
};

TEST_F(RangedTest, FiresOnlyInsideItsRangeAndTestsOncePerInterval) {
  zombie* foe = Foe({0, 0, test::kRange});  // exactly at the range: not inside
  zombie* me = Zombie(1, player, {0, 0, 0});
  atk& a = Atk(me);
  EXPECT_EQ(Count("bullet"), 0);
  const float next = a.timeTemp;
  EXPECT_NEAR(next - Now(), test::kShotCD, test::kStep + 1e-4);

  foe->transform().SetPosition({0, 0, test::kRange - 0.1f});
  while (Now() + 1e-4 < next) {
    Frame();
    EXPECT_EQ(Count("bullet"), 0);
  }
  Frame();
  ASSERT_EQ(Count("bullet"), 1);
  bullet* b = GameObject::FindWithTag("bullet")->GetComponent<bullet>();
  EXPECT_EQ(b->targetAtk.get(), &foe->gameObject());
  EXPECT_EQ(b->target.get(), player);
  EXPECT_FLOAT_EQ(b->atkCount, a.atkCount);
  EXPECT_EQ(b->transform().position(), me->transform().position());
}

TEST_F(RangedTest, ADyingOrDownedShooterHoldsItsFireUntilRescued) {
  Foe({0, 0, 3});
  zombie* me = Zombie(1, player, {0, 0, 0});
  Run(1);
  const int fired = Count("bullet");
  EXPECT_GE(fired, 2);
  Atk(me).unAtk = true;
  Run(2);
  EXPECT_EQ(Count("bullet"), fired);
  Atk(me).unAtk = false;
  Run(test::kShotCD + 0.05);
  EXPECT_GT(Count("bullet"), fired);
}

TEST_F(AtkTest, FindClosestEnemyRemembersItsLastFind) {
  zombie* me = Zombie(1, player, {0, 0, 0});
  atk& a = Atk(me);
  a.atkDistLong = 0;
  Zombie(0, player, {0, 0, 2});  // own crowd: never a candidate
  zombie* down = Zombie(0, nullptr, {3, 0, 0});
  down->recoverDO = true;
  zombie* farFoe = Foe({0, 0, 100});  // no distance limit inside the search
  zombie* nearFoe = Foe({0, 0, 30});
  EXPECT_EQ(a.FindClosestEnemy(), &nearFoe->gameObject());

  // Candidates that stop qualifying are passed over while another one qualifies...
  nearFoe->dieDO = true;
  EXPECT_EQ(a.FindClosestEnemy(), &farFoe->gameObject());
  // ...but with none left, the last find comes back even though it is downed now, or has joined
  // this zombie's crowd.
  farFoe->recoverDO = true;
  EXPECT_EQ(a.FindClosestEnemy(), &farFoe->gameObject());
  farFoe->recoverDO = false;
  farFoe->target = player;
  EXPECT_EQ(a.FindClosestEnemy(), &farFoe->gameObject());
  Destroy(&farFoe->gameObject());
  Frame();
  EXPECT_EQ(a.FindClosestEnemy(), nullptr);
}

TEST_F(RangedTest, TheRangeTestStillAppliesToARememberedFind) {
  zombie* foe = Foe({0, 0, 5});
  zombie* me = Zombie(1, player, {0, 0, 0});
  EXPECT_EQ(Count("bullet"), 1);
  foe->recoverDO = true;  // downed: no candidate left, but remembered and in range
  Run(test::kShotCD + 0.05);
  EXPECT_EQ(Count("bullet"), 2);
  foe->transform().SetPosition({0, 0, 20});
  Run(test::kShotCD * 2);
  EXPECT_EQ(Count("bullet"), 2);
  (void)me;
}

TEST_F(AtkTest, ABulletPassesItsOwnCrowdAndDownedZombiesAndStrikesOnce) {
  zombie* me = Zombie(1, player, {0, 0, 0});
  Atk(me).atkDistLong = 0;
  zombie* friendly = Zombie(0, player, {0, 0, 2});
  zombie* downed = Zombie(0, nullptr, {0, 0, 4});
  downed->recoverDO = true;
  zombie* first = Foe({0, 0, 6});
  zombie* second = Foe({0.2f, 0, 6});  // touched in the same step as the first
  zombie* aimed = Foe({0, 0, 9});
  friendly->hpTemp = downed->hpTemp = 1000;

  bullet* b = Instantiate(Template<bullet>(BulletTemplate()), {0, 0, 0.8f});
  b->targetAtk = &aimed->gameObject();
  b->target = player;
  b->atkCount = 7;
  Run(1);
  EXPECT_FLOAT_EQ(friendly->hpTemp, 1000);
  EXPECT_FLOAT_EQ(downed->hpTemp, 1000);
  EXPECT_FLOAT_EQ(first->hpTemp + second->hpTemp, 2000 - 7);  // one of them, once
  EXPECT_FLOAT_EQ(aimed->hpTemp, 1000);
  EXPECT_EQ(Count("bullet"), 0);
  EXPECT_EQ(Count("FX/Corpse_hit"), 1);
}

TEST_F(AtkTest, ABulletFliesStraightFromWhereItWasAimed) {
  zombie* aimed = Foe({30, 0, 40});
  bullet* b = Instantiate(Template<bullet>(BulletTemplate()), {0, 0, 0});
  b->targetAtk = &aimed->gameObject();
  b->target = player;
  Frame();
  const Vector3 heading = b->transform().forward();
  EXPECT_NEAR(heading.x, 0.6f, 1e-5f);
  EXPECT_NEAR(heading.z, 0.8f, 1e-5f);
  aimed->transform().SetPosition({-30, 0, 40});  // it does not follow
  Run(1);
  const Vector3 p = b->transform().position();
  EXPECT_NEAR(p.x, 0.6f * test::kBulletSpeed * 1.02f, 0.3f);
  EXPECT_NEAR(p.z / p.x, 0.8f / 0.6f, 1e-4f);
}

}  // namespace
}  // namespace ht::campaign

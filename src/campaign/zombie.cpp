/*
 * Runs a zombie from its first frame through walking, contacts and death to its pick-up by a
 * crowd. Two flags carry the state: neither is set while it is alive, dieDO is set from the fatal
 * hit, and recoverDO while it lies downed; walking, contacts, damage and healing are skipped while
 * either is set. The crowd is known only through target, while the head count sits on the leader,
 * so joining or dying has to update both. Stats follow from isPlayer, which must be right before
 * hpAndAtkCheck runs, and atkCheck then passes the result to the attack component.
 */
#include "campaign/zombie.hpp"

#include <algorithm>
#include <cmath>

#include "campaign/atk.hpp"
#include "campaign/controller_ambulo.hpp"
#include "campaign/enemy.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/player.hpp"
#include "campaign/progress.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/physics/collider.hpp"

namespace ht::campaign {

namespace {

/// The player's crowd is the one whose leader bears this name.
constexpr char kPlayerLeader[] = "playerTarget";

/// 7 deaths in 10 leave the zombie lying downed: a draw of 0..99 at or above this.
constexpr int kDownedFrom = 30;

bool IsPlayerLeader(const GameObject* leader) { return leader && leader->name() == kPlayerLeader; }

gameManage* TaggedController() {
  GameObject* g = GameObject::FindWithTag("gameManage");
  return g ? g->GetComponent<gameManage>() : nullptr;
}

/// One more zombie in the crowd led by `leader`: its count and its spread.
void CountJoined(GameObject& leader) {
  if (IsPlayerLeader(&leader)) {
    if (auto* p = leader.GetComponent<player>()) {
      p->zombieCountTemp += 1;
      p->scaleCheck();
    }
  } else if (auto* e = leader.GetComponent<enemy>()) {
    e->zombieCountTemp += 1;
    e->scaleCheck();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

void zombie::Awake() {
  atk_ = GetComponent<atk>();
  collider_ = GetComponent<Collider>();
}

void zombie::Start() {
  // A zombie made with no leader stands outside any level (the menu's preview).
  outside_level_ = !target;
  // Worked out for a rival's zombie too; isPlayer decides later whether the value is used. A base
  // of 50 at upgrade level 3 gives 65.
  HP_player = UpgradedStat(HP, PlayerPrefs::GetInt(keys::zombieLifeLevel(zombieNum)));
  atkCount_player = UpgradedStat(atkCount, PlayerPrefs::GetInt(keys::zombieAtkLevel(zombieNum)));
  hpAndAtkCheck();
  GatherTargetPoints();
  // The integer draw includes both ends, so the first change of point comes 2, 3, 4 or 5 seconds
  // from now, and later ones 3 or 4 seconds apart.
  timeTemp = Time::time() + static_cast<float>(Rng().Range(2, 5));
  pos = transform().position();
  atkCheck();
}

void zombie::FixedUpdate() {
  if (gameObject().destroying()) return;
  const gameManage* gm = gameManage::instance.get();
  // Once the round is over a level's zombies remove themselves here, one by one; a preview stays.
  if (gm && !gm->StartRound && !outside_level_) {
    LeaveList();
    Destroy(&gameObject());
    return;
  }
  if (dieDO || recoverDO) return;
  const Vector3 here = transform().position();
  // Movement is read from the position itself, so the run animation follows real displacement and
  // not merely having a destination.
  const bool moved = !(here == pos);
  if (moved) pos = here;
  if (ani) ani->SetBool("run", moved);
  if (Time::time() > timeTemp) {
    timeTemp = Time::time() + static_cast<float>(Rng().Range(3, 4));
    if (!targetPointS.empty()) targetPoint = Rng().Pick(targetPointS);
  }
  // Sent again at every step because the formation point moves along with its leader.
  if (targetPoint && cpz) cpz->SetDestination(targetPoint->transform().position());
}

// Also runs when a downed zombie changes crowds, so the old leader's points are dropped first.
// Without a leader the list stays empty and FixedUpdate sends no destination.
void zombie::GatherTargetPoints() {
  targetPointS.clear();
  targetPoint.reset();
  GameObject* leader = target.get();
  if (!leader) return;
  // The leader first, then its descendants depth first.
  std::vector<Transform*> stack{&leader->transform()};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    // Skipping before the children are pushed leaves out the whole branch under an inactive
    // object.
    if (!t->gameObject().activeInHierarchy()) continue;
    targetPointS.emplace_back(&t->gameObject());
    const auto& ch = t->children();
    // Pushed in reverse because the stack hands back the last one first: children A, B go on as B,
    // A and come off as A, B.
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
  }
  if (!targetPointS.empty()) targetPoint = Rng().Pick(targetPointS);
}

void zombie::LeaveList() {
  if (gameManage* gm = gameManage::instance.get()) gm->ListZombie.Remove(this);
}

// ---------------------------------------------------------------------------------------------
// Contacts

void zombie::OnTriggerEnter(Collider& other) {
  if (dieDO || recoverDO) return;
  GameObject& o = other.gameObject();
  if (o.CompareTag("people")) {
    GameObject* leader = target.get();
    gameManage* gm = gameManage::instance.get();
    if (!leader || !gm) return;  // a preview converts nobody
    if (ani) ani->SetTrigger("atk");
    GameObject* made = nullptr;
    if (indexZombie >= 0 && indexZombie < static_cast<int>(gm->zombieObj.size()))
      made = Instantiate(gm->zombieObj[static_cast<size_t>(indexZombie)], o.transform().position(),
                         o.transform().rotation());
    zombie* z = made ? made->GetComponent<zombie>() : nullptr;
    // Off at once, so a second zombie touching it in the same step cannot convert it again.
    o.SetActive(false);
    Destroy(&o);
    if (!z) {
      Log::Error("No zombie template for kind {}", indexZombie);
      if (made) Destroy(made);
      return;
    }
    z->target = leader;
    gm->ListZombie.Add(z);
    if (IsPlayerLeader(leader)) {
      z->indexZombie = indexZombie;
      z->isPlayer = true;
    }
    CountJoined(*leader);
    return;
  }
  if (!o.CompareTag("zombie")) return;
  zombie* z = o.GetComponent<zombie>();
  // Zombies of one crowd ignore each other. A downed one has no target, so it passes this test for
  // a toucher with a leader, but not for a preview, which has none either.
  if (!z || z->target == target) return;
  if (z->recoverDO) {
    z->target = target;
    z->recoverByOtherZombie();
    return;
  }
  if (ani) ani->SetTrigger("atk");
  if (atk_) atk_->atkShow(&o);
}

// ---------------------------------------------------------------------------------------------
// Life and death

float zombie::FullLife() const {
  if (isPlayer) return HP_player;
  // A rival gains a sixtieth of its base per level, rounded down: HP 100 at level 1 is 101.67 and
  // becomes 101, at level 3 it is 105.
  return std::floor(HP + HP * static_cast<float>(level) / 60.0f);
}

float zombie::FullAttack() const {
  if (isPlayer) return atkCount_player;
  return std::floor(atkCount + atkCount * static_cast<float>(level) / 60.0f);
}

// Refills life completely, whatever was lost before; a caller that wants to keep the damage must
// save hpTemp first.
void zombie::hpAndAtkCheck() {
  hpTemp = FullLife();
  atkCountTemp = FullAttack();
}

// Copies values, so it has to run again after target or atkCountTemp changes, and after
// hpAndAtkCheck.
void zombie::atkCheck() {
  if (!atk_) return;
  atk_->zombieNum = zombieNum;
  atk_->target = target;
  atk_->atkCount = atkCountTemp;
}

void zombie::zombieHit(float atkCount2, Ref<GameObject> targetObj) {
  // A zombie already dying cannot die twice (one coin, one count off its crowd).
  if (recoverDO || dieDO) return;
  hpTemp -= atkCount2;
  if (hpTemp > 0) return;

  LeaveList();
  dieDO = true;
  if (atk_) atk_->unAtk = true;
  // With the collider off the body makes no contacts until waitRecover turns it on again.
  if (collider_) collider_->set_enabled(false);
  const Vector3 here = transform().position();
  if (IsPlayerLeader(targetObj.get())) {
    Instantiate(Resources::Load("FX/FX_getCoin"), here);
    if (gameManage* gm = TaggedController()) gm->coinAdd();
  }
  if (target && target == targetObj) Log::Error("11");
  if (GameObject* leader = target.get()) {
    if (IsPlayerLeader(leader)) {
      if (auto* p = leader->GetComponent<player>()) p->zombieDown();
    } else if (auto* e = leader->GetComponent<enemy>()) {
      e->zombieDown();
    }
  }
  // Its own position as the destination ends the walk, since FixedUpdate sends no more of them
  // once dieDO is set.
  if (cpz) cpz->SetDestination(here);
  // Cleared only now, because the count above still had to reach the old leader.
  target.reset();
  if (Rng().Range(0, 99) >= kDownedFrom) {
    if (ani) ani->SetTrigger("die");
    StartCoroutine(waitRecover());
  } else {
    if (ani) ani->SetTrigger("dieReal");
    Destroy(&gameObject());
  }
}

Routine zombie::waitRecover() {
  co_await WaitForSeconds(3);
  if (collider_) collider_->set_enabled(true);
  recoverDO = true;
  if (GameObject* marker = Instantiate(Resources::Load("zhishi"), transform().position())) {
    marker->transform().SetParent(&transform());
    marker->transform().Translate({0, 2.3f, 0});
    zhishiObj = marker;
  }
  // Cleared after recoverDO is set, so at least one flag is up throughout and the zombie cannot
  // pass for a living one in between.
  dieDO = false;
  if (ani) {
    ani->SetBool("run", false);
    ani->SetTrigger("recover");
  }
}

// The caller sets target first: the formation points, the head count and the stat rule are all
// taken from it.
void zombie::recoverByOtherZombie() {
  GatherTargetPoints();
  if (ani) ani->SetTrigger("stand");
  recoverDO = false;
  if (atk_) atk_->unAtk = false;
  if (zhishiObj) Destroy(zhishiObj.get());
  Log::Warning("\tbody.material.mainTexture");
  if (GameObject* leader = target.get()) {
    CountJoined(*leader);
    // The zombie may have changed sides, so this is settled before the stats below are chosen by
    // it.
    isPlayer = IsPlayerLeader(leader);
  }
  hpAndAtkCheck();
  atkCheck();
}

void zombie::recoverSkill() {
  if (dieDO || recoverDO) return;
  const float old = hpTemp;
  hpAndAtkCheck();
  // Adds half of full life to what was left, capped at full: of 100, a zombie at 30 goes to 80 and
  // one at 70 to 100.
  hpTemp = std::min(old + 0.5f * FullLife(), FullLife());
}

void zombie::recover() {
  if (!dieDO && !recoverDO) hpAndAtkCheck();
}

}  // namespace ht::campaign

/*
 * Runs a rival leader on timers: Start makes the crowd and its label, waitBegin then lets
 * FixedUpdate act, and FixedUpdate picks a target and steers towards it. Walk points and prey
 * share the one field target, and fireDO guards it: while a chase runs neither timer may replace
 * the target, until waitFireOver clears the flag. zombieAdd and zombieDown keep the running count
 * that sets the leader's size, and a count of zero reports the defeat and starts the removal.
 */
#include "campaign/enemy.hpp"

#include <limits>

#include "campaign/game_manage.hpp"
#include "campaign/name.hpp"
#include "campaign/zombie.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/log.hpp"

namespace ht::campaign {

namespace {
constexpr float kBeginSeconds = 1;      ///< the crowd gathers before the leader moves
constexpr int kChasePlayerSeconds = 7;  ///< also for another crowd's leader
constexpr int kChasePeopleSeconds = 6;
constexpr float kTurnRate = 3;  ///< slerp factor per second towards the target
constexpr int kZombiesPerScaleStep = 10;
}  // namespace

// Uniform jitter of half the mean either way: a mean of 4 gives 2 to 6 seconds, so crowds drift
// out of step.
float enemy::NextInterval(float mean) { return mean + Rng().Range(-mean / 2, mean / 2); }

void enemy::Start() {
  const int templates = static_cast<int>(zombieObj.size());
  // The clamp comes before the level 1 test, so with a single template a crowd at level 5 also
  // starts with 2 zombies.
  if (level > templates) level = templates;
  if (level == 1) zombieCount = 2;

  gameManage* gm = gameManage::instance.get();
  const bool known = gm && zombieindex >= 0 && zombieindex < static_cast<int>(gm->zombieObj.size());
  if (!known && zombieCount > 0)
    Log::Warning("enemy: {} has no zombie template {}; its crowd starts empty", gameObject().name(),
                 zombieindex);
  for (int i = 0; known && i < zombieCount; ++i) {
    zombie* z = Instantiate(Template<zombie>(gm->zombieObj[static_cast<size_t>(zombieindex)]),
                            transform().position());
    if (!z) continue;
    gm->ListZombie.push_back(z);
    z->target = &gameObject();
    z->level = level;
  }

  StartCoroutine(waitBegin());
  // Until this first change falls due the leader has no walk point, and it stands still unless a
  // check finds prey.
  timeTemp_turn = Time::time() + NextInterval(turnCD);
  zombieCountTemp = zombieCount;
  scaleCheck();

  if (name* label = Instantiate(Resources::Load<name>("name"), transform().position())) {
    label->nameText = nameText;
    label->parentObj = &gameObject();
    nameObj = &label->gameObject();
  }
}

Routine enemy::waitBegin() {
  co_await WaitForSeconds(kBeginSeconds);
  beginDO = true;
  enemyWalkPoint.clear();
  for (GameObject* p : GameObject::FindGameObjectsWithTag("enemyWalkPoint"))
    enemyWalkPoint.emplace_back(p);
}

void enemy::FixedUpdate() {
  if (!beginDO) return;
  const float now = Time::time();

  // A change that fell due during a chase waits for the chase to end.
  if (now > timeTemp_turn && !fireDO && !enemyWalkPoint.empty()) {
    target = Rng().Pick(enemyWalkPoint);
    timeTemp_turn = now + NextInterval(turnCD);
  }

  // Placed after the wander pick, so prey found in the same step replaces the walk point just
  // chosen.
  if (now > timeTemp_check && !fireDO) {
    GameObject* player = nullptr;
    for (GameObject* p : GameObject::FindGameObjectsWithTag("Player"))
      if (p->name() == "playerTarget") {
        player = p;
        break;
      }
    if (player) {
      GameObject* prey = nullptr;
      int seconds = 0;
      const Vector3 here = transform().position();
      if (Vector3::Distance(player->transform().position(), here) < checkPlayerDist) {
        prey = player;
        seconds = kChasePlayerSeconds;
      } else if (GameObject* people = FindClosester("people")) {
        // A second search would find the same object: nothing moved in between.
        prey = people;
        seconds = kChasePeopleSeconds;
      } else if (GameObject* leader = FindClosester("Player")) {
        prey = leader;
        seconds = kChasePlayerSeconds;
      }
      if (prey) {
        target = prey;
        fireDO = true;
        StartCoroutine(waitFireOver(seconds));
      }
    }
    // After a chase has started this value no longer counts: waitFireOver sets a new one when the
    // chase ends.
    timeTemp_check = now + NextInterval(checkCD);
  }

  // No arrival test: the leader circles its target for as long as it has one.
  if (GameObject* t = target.get()) {
    Transform& me = transform();
    const float dt = Time::deltaTime();
    me.SetPosition(me.position() + me.forward() * (speed * dt));
    const Quaternion look = Quaternion::LookRotation(t->transform().position() - me.position());
    me.SetRotation(Quaternion::Slerp(me.rotation(), look, kTurnRate * dt));
  }
}

GameObject* enemy::FindClosester(const std::string& str) {
  const Vector3 here = transform().position();
  float best = std::numeric_limits<float>::infinity();
  GameObject* self = &gameObject();
  // Comparing squares saves the root: a checkDist of 100 reaches 10 units. At equal distance the
  // object listed first wins.
  for (GameObject* o : GameObject::FindGameObjectsWithTag(str)) {
    const float d2 = (o->transform().position() - here).sqrMagnitude();
    if (d2 < best && o != self && d2 < checkDist) {
      closest = o;
      best = d2;
    }
  }
  return closest.get();
}

// Leaves target alone, so the leader keeps heading for the prey until the next wander change,
// which comes on the next step if it is overdue.
Routine enemy::waitFireOver(int timeCount) {
  co_await WaitForSeconds(static_cast<float>(timeCount));
  fireDO = false;
  timeTemp_check = Time::time() + NextInterval(checkCD);
}

void enemy::scaleCheck() {
  // Integer division makes the size grow in whole steps: 9 zombies give scale 1, 10 give 2 and 25
  // give 3.
  const float s = static_cast<float>(zombieCountTemp / kZombiesPerScaleStep + 1);
  transform().SetLocalScale({s, s, s});
}

void enemy::zombieAdd() {
  zombieCountTemp += 1;
  scaleCheck();
}

void enemy::zombieDown() {
  zombieCountTemp -= 1;
  scaleCheck();
  if (zombieCountTemp > 0) return;
  if (GameObject* g = GameObject::FindWithTag("gameManage"))
    if (gameManage* gm = g->GetComponent<gameManage>()) gm->enemyDie(nameText);
  // The leader outlives its label and list entry by three seconds of game time.
  StartCoroutine(waitDestroy());
  if (GameObject* entry = nameInUI.get()) Destroy(entry);
  Destroy(nameObj.get());
}

Routine enemy::waitDestroy() {
  co_await WaitForSeconds(3);
  Destroy(&gameObject());
}

}  // namespace ht::campaign

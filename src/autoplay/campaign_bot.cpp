/*
 * Steers the player's crowd by turning one decision per interval into a joystick direction. Update
 * checks that a level is running, Decide surveys zombies, rival leaders and civilians and picks a
 * goal, and the resulting direction passes through the stuck guard before Steer hands it to the
 * stick. The same survey sets `heal_`, which together with `running_` answers the two skill
 * questions, so those answers can be as old as the last decision.
 */
#include "autoplay/campaign_bot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "campaign/enemy.hpp"
#include "campaign/game_manage.hpp"
#include "campaign/player.hpp"
#include "campaign/zombie.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/joystick.hpp"
#include "platform/log.hpp"
#include "platform/portable_math.hpp"

namespace ht {

namespace {

using campaign::gameManage;

// Stands for "nothing found": every real distance is smaller, and a range test against it fails
// without a separate flag.
constexpr float kFar = std::numeric_limits<float>::infinity();

float FlatDistance(Vector3 a, Vector3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Points closer than 0.0001 units on the ground give a zero vector, since normalizing so short a
// difference would yield no useful direction.
Vector3 FlatDirection(Vector3 from, Vector3 to) {
  const Vector3 d{to.x - from.x, 0, to.z - from.z};
  return d.sqrMagnitude() > 1e-8f ? d.normalized() : Vector3{};
}

}  // namespace

const std::vector<std::string_view>& CampaignBot::Names() {
  static const std::vector<std::string_view> names = {"greedy", "idle"};
  return names;
}

// `plays_` reads `name_`, not the moved-from parameter, which works because `name_` is declared
// first in the class.
CampaignBot::CampaignBot(std::string name, uint64_t seed)
    : name_(std::move(name)), plays_(name_ == "greedy"), random_(seed) {
  rivals_.reserve(32);
}

bool CampaignBot::WantsAddZombie() const { return plays_ && running_; }

bool CampaignBot::WantsHeal() const { return plays_ && running_ && heal_; }

void CampaignBot::Update() {
  if (!plays_) return;
  const float now = Time::time();
  if (now < next_decision_) return;
  // Counted from now rather than from the missed deadline, so a long frame leads to one decision
  // and not a burst of them.
  next_decision_ = now + DecisionInterval;

  gameManage* gm = gameManage::instance.get();
  const campaign::player* me = gm ? gm->playerScript.get() : nullptr;
  Joystick* stick = me ? me->etc.get() : nullptr;
  running_ = gm && gm->StartRound && me && me->gameObject().activeInHierarchy();
  if (!stick) return;
  // Outside a running level the stick is released and the stuck guard reset, so that waiting is
  // not mistaken for being blocked, and an old wish to heal does not carry over.
  if (!running_) {
    goal_ = Goal::None;
    stuck_.Reset();
    heal_ = false;
    Steer(*stick, {});
    return;
  }
  const Vector3 at = me->transform().position();
  Steer(*stick, Decide(*gm, *me, at, now));
}

void CampaignBot::ReadRivals(Vector3 at) {
  rivals_.clear();
  const auto span = Engine::current().world().ComponentsOfType<campaign::enemy>();
  for (size_t i = 0; i < span.size(); ++i) {
    const campaign::enemy* e = span[i];
    if (!e || e->zombieCountTemp <= 0 || !e->gameObject().activeInHierarchy()) continue;
    rivals_.push_back({e->transform().position(), e->zombieCountTemp});
  }
  (void)at;
}

// Flight comes first, then a near smaller crowd, then gathering, then a far smaller crowd, then
// roaming. Sizes compare strictly: with 10 of our own, a crowd of 11 is a threat, one of 9 is
// prey, and one of 10 is neither.
Vector3 CampaignBot::Decide(const gameManage& gm, const campaign::player& me, Vector3 at,
                            float now) {
  const int mine = me.zombieCountTemp;
  ReadRivals(at);

  // One pass over the level's zombies: the nearest threat, the nearest downed body, and how
  // hurt our own crowd is.
  float threat = kFar, downed = kFar;
  Vector3 threatAt, downedAt;
  float missing = 0, full = 0;
  int standing = 0;
  const GameObject* self = &me.gameObject();
  for (const Ref<campaign::zombie>& ref : gm.ListZombie) {
    const campaign::zombie* z = ref.get();
    if (!z || z->dieDO) continue;
    const Vector3 p = z->transform().position();
    // A downed zombie counts only as something to pick up, whoever led it: it is no threat and no
    // part of our crowd's health.
    if (z->recoverDO) {
      if (const float d = FlatDistance(at, p); d < downed) {
        downed = d;
        downedAt = p;
      }
      continue;
    }
    const GameObject* leader = z->target.get();
    if (leader == self) {
      full += z->FullLife();
      // Clamped at zero so that a zombie above its full life cannot hide the damage of another.
      missing += std::max(0.0f, z->FullLife() - z->hpTemp);
      ++standing;
      continue;
    }
    if (!leader) continue;
    const campaign::enemy* e = leader->GetComponent<campaign::enemy>();
    if (!e || e->zombieCountTemp <= mine) continue;
    if (const float d = FlatDistance(at, p); d < threat) {
      threat = d;
      threatAt = p;
    }
  }
  // With the default share of 0.3, three zombies of 100 life each ask for healing at 100 missing
  // in total, but not at 80.
  heal_ = standing >= 3 && full > 0 && missing >= HealWhenMissing * full;

  // Measured from the leaders of larger crowds, while the flight test below measures from their
  // single zombies.
  auto guarded = [&](Vector3 p) {
    for (const Crowd& c : rivals_)
      if (c.size > mine && FlatDistance(p, c.at) < ThreatRange) return true;
    return false;
  };

  Vector3 dir;
  float distance = kFar;
  if (threat < ThreatRange) {
    goal_ = Goal::Flee;
    // The arguments run from the threat to us, so the result points away from it. Standing right
    // on it gives zero, and any fixed direction is then better than staying.
    dir = FlatDirection(threatAt, at);
    if (dir.sqrMagnitude() == 0) dir = Vector3::forward();
  } else {
    // The nearest smaller crowd, at any distance; it is hunted first when near, and as the
    // last choice before roaming when far.
    float prey = kFar;
    Vector3 preyAt;
    for (const Crowd& c : rivals_)
      if (c.size < mine)
        if (const float d = FlatDistance(at, c.at); d < prey) {
          prey = d;
          preyAt = c.at;
        }
    float civilian = kFar;
    Vector3 civilianAt;
    // The guard test comes last because it walks all rivals; the cheaper distance tests spare most
    // calls.
    Engine::current().world().ForEachWithTag("people", [&](GameObject* o) {
      if (!o->activeInHierarchy()) return;
      const Vector3 p = o->transform().position();
      const float d = FlatDistance(at, p);
      if (d < civilian && d < GatherRange && !guarded(p)) {
        civilian = d;
        civilianAt = p;
      }
    });
    // Only the nearest body was kept, so if that one is guarded, picking up is off for this
    // decision.
    if (downed < GatherRange && guarded(downedAt)) downed = kFar;
    // A smaller crowd first (a win comes from rivals only), then free zombies, then civilians.
    if (prey < ChaseRange) {
      goal_ = Goal::Chase;
      dir = FlatDirection(at, preyAt);
      distance = prey;
    } else if (downed < GatherRange && downed <= civilian) {
      goal_ = Goal::PickUp;
      dir = FlatDirection(at, downedAt);
      distance = downed;
    } else if (civilian < kFar) {
      goal_ = Goal::Civilian;
      dir = FlatDirection(at, civilianAt);
      distance = civilian;
    } else if (prey < kFar) {
      goal_ = Goal::Chase;
      dir = FlatDirection(at, preyAt);
      distance = prey;
    } else {
      goal_ = Goal::Wander;
      dir = Wander(at, now);
      distance = FlatDistance(at, wander_point_);
    }
  }
  // Any other goal drops the roaming point, so the next roam picks a new one near the current
  // situation instead of resuming an old trip.
  if (goal_ != Goal::Wander) has_wander_point_ = false;
  return AvoidBeingStuck(dir, at, now, distance);
}

Vector3 CampaignBot::Wander(Vector3 at, float now) {
  if (has_wander_point_ &&
      (now > wander_until_ || FlatDistance(at, wander_point_) < ArriveDistance))
    has_wander_point_ = false;
  if (!has_wander_point_) {
    // The tag can only be walked, not indexed, here: one index is drawn from the count and the
    // walk stops caring after reaching it. The count check keeps Below from being asked for a
    // number out of none.
    const size_t n = Engine::current().world().TagCount("enemyWalkPoint");
    size_t pick = n > 0 ? random_.Below(static_cast<uint32_t>(n)) : 0, i = 0;
    bool found = false;
    Engine::current().world().ForEachWithTag("enemyWalkPoint", [&](GameObject* o) {
      if (i++ == pick) {
        wander_point_ = o->transform().position();
        found = true;
      }
    });
    // Without walk points the target lies 20 units away at a random angle; angle 0 means straight
    // along +z.
    if (!found) {
      const float angle = random_.Range(0.0f, 2 * Mathf::PI);
      wander_point_ = at + Vector3{pmath::Sin(angle), 0, pmath::Cos(angle)} * 20.0f;
    }
    has_wander_point_ = true;
    wander_until_ = now + WanderSeconds;
  }
  return FlatDirection(at, wander_point_);
}

Vector3 CampaignBot::AvoidBeingStuck(Vector3 desired, Vector3 at, float now, float goalDistance) {
  // The settings are passed on each call, so a changed public field takes effect at the next
  // decision. The guard shares `random_` with Wander.
  return stuck_.Apply(desired, at, now, goalDistance,
                      {StuckSeconds, StuckDistance, DetourSeconds, DecisionInterval}, random_);
}

// Projects the world direction onto what the stick's right and up mean in the world, undoing
// WorldDirection. A zero vector centres the stick.
void CampaignBot::Steer(Joystick& stick, Vector3 world) {
  const Vector3 right = Joystick::WorldDirection({1, 0});
  const Vector3 forward = Joystick::WorldDirection({0, 1});
  stick.SetDirection({Vector3::Dot(world, right), Vector3::Dot(world, forward)});
}

}  // namespace ht

#include "autoplay/arena_bot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/joystick.hpp"
#include "platform/log.hpp"
#include "platform/portable_math.hpp"

namespace ht {

namespace {

constexpr float kFar = std::numeric_limits<float>::infinity();
/// A crowd-less leader is caught by any touch: it counts as this much nearer when picking prey.
constexpr float kFreeKillPull = 0.5f;

Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

float FlatDistance(Vector3 a, Vector3 b) { return Flat(a - b).magnitude(); }

/// Unit flat direction from `from` to `to`; zero when they (nearly) coincide.
Vector3 FlatDirection(Vector3 from, Vector3 to) {
  const Vector3 d = Flat(to - from);
  return d.sqrMagnitude() > 1e-8f ? d.normalized() : Vector3{};
}

/// A creature that can still touch: alive and in play.
bool InPlay(const AgentController* c) {
  return c && !c->IsDead && c->gameObject().activeInHierarchy();
}

/// The computer's teams that take part in the round; `fn(index, team, leader)`.
template <class Fn>
void ForEachRival(const GameManager& gm, Fn&& fn) {
  const size_t teams =
      std::min(gm.TeamSettings.size(), static_cast<size_t>(std::max(gm.TeamCount, 0)));
  for (size_t i = 1; i < teams; ++i) {
    const GameManager::TeamSetting& t = gm.TeamSettings[i];
    const AgentController* leader = t.TargetSpawn.get();
    if (t.finishRound || !InPlay(leader)) continue;
    fn(i, t, *leader);
  }
}

}  // namespace

const std::vector<std::string_view>& ArenaBot::Names() {
  static const std::vector<std::string_view> names = {"greedy", "idle"};
  return names;
}

bool ArenaBot::IsKnown(std::string_view name) {
  const auto& names = Names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

ArenaBot::ArenaBot(std::string name, uint64_t seed)
    : name_(std::move(name)), plays_(name_ == "greedy"), random_(seed) {
  threat_leaders_.reserve(8);
}

void ArenaBot::Start() {
  if (!IsKnown(name_)) Log::Warning("ArenaBot: no bot named \"{}\"; it will stand still", name_);
}

void ArenaBot::Update() {
  if (!plays_) return;
  const float now = Time::time();
  if (now < next_decision_) return;
  next_decision_ = now + DecisionInterval;

  GameManager* gm = GameManager::instance.get();
  Joystick* stick = joystick ? joystick.get() : (gm ? gm->joystick.get() : nullptr);
  if (!stick) return;
  const AgentController* leader =
      gm && !gm->TeamSettings.empty() ? gm->TeamSettings[0].TargetSpawn.get() : nullptr;
  if (!gm || !gm->StartRound || !InPlay(leader)) {
    // Between rounds the stick rests, and the next round starts with a fresh stuck check.
    goal_ = Goal::None;
    stuck_.Reset();
    Steer(*stick, {});
    return;
  }
  const Vector3 at = leader->transform().position();
  Steer(*stick, AvoidBeingStuck(Decide(*gm, *leader, now), at, now));
}

// ---------------------------------------------------------------------------------------------
// Deciding

Vector3 ArenaBot::Decide(const GameManager& gm, const AgentController& leader, float now) {
  const Vector3 at = leader.transform().position();
  const int crowd = gm.CrowdSize(0);
  Vector3 dir;
  // Safety first, then a kill, then growth, then roaming.
  if (FindThreat(gm, at, crowd, dir)) {
    goal_ = Goal::Flee;
    goal_distance_ = kFar;
  } else if (FindPrey(gm, at, crowd, dir)) {
    goal_ = Goal::Chase;
  } else if (FindCivilian(gm, at, dir)) {
    goal_ = Goal::Civilian;
  } else {
    dir = Wander(gm, at, now);
    goal_ = Goal::Wander;
  }
  if (goal_ != Goal::Wander) has_wander_point_ = false;  // roam somewhere new afterwards
  return dir;
}

bool ArenaBot::FindThreat(const GameManager& gm, Vector3 at, int crowd, Vector3& away) {
  threat_leaders_.clear();
  float best = ThreatRange;
  Vector3 nearest;
  bool found = false;
  ForEachRival(gm, [&](size_t, const GameManager::TeamSetting& t, const AgentController& rival) {
    // A larger crowd converts our followers; with no followers, any enemy touch ends our round.
    const bool danger = static_cast<int>(t.ZombieList.size()) > crowd || crowd == 0;
    if (!danger) return;
    threat_leaders_.push_back(rival.transform().position());
    auto consider = [&](const AgentController& c) {
      const Vector3 p = c.transform().position();
      const float d = FlatDistance(at, p);
      if (d < best) {
        best = d;
        nearest = p;
        found = true;
      }
    };
    consider(rival);
    for (const Ref<AgentController>& member : t.ZombieList)
      if (const AgentController* c = member.get(); InPlay(c)) consider(*c);
  });
  if (!found) return false;
  away = FlatDirection(nearest, at);
  // Standing right on the threat: any way out is as good as another.
  if (away.sqrMagnitude() == 0) away = Vector3::forward();
  return true;
}

bool ArenaBot::FindPrey(const GameManager& gm, Vector3 at, int crowd, Vector3& toward) {
  if (crowd == 0) return false;  // nothing is smaller than no crowd
  float best = kFar;
  Vector3 target;
  float distance = 0;
  ForEachRival(gm, [&](size_t, const GameManager::TeamSetting& t, const AgentController& rival) {
    const int theirs = static_cast<int>(t.ZombieList.size());
    if (theirs >= crowd) return;
    const Vector3 p = rival.transform().position();
    const float d = FlatDistance(at, p);
    if (d > ChaseRange) return;
    const float score = theirs == 0 ? d * kFreeKillPull : d;
    if (score < best) {
      best = score;
      target = p;
      distance = d;
    }
  });
  if (best == kFar) return false;
  toward = FlatDirection(at, target);
  goal_distance_ = distance;
  return true;
}

bool ArenaBot::FindCivilian(const GameManager& gm, Vector3 at, Vector3& toward) {
  float best = kFar;
  Vector3 target;
  for (const Ref<AgentController>& ref : gm.PeopleSettings.PeopleListSum) {
    const AgentController* c = ref.get();
    if (!InPlay(c)) continue;
    const Vector3 p = c->transform().position();
    const float d = FlatDistance(at, p);
    if (d >= best) continue;
    // A civilian in a larger crowd's reach would only lead us into it.
    bool guarded = false;
    for (const Vector3& threat : threat_leaders_)
      if (FlatDistance(p, threat) < ThreatRange) {
        guarded = true;
        break;
      }
    if (guarded) continue;
    best = d;
    target = p;
  }
  if (best == kFar) return false;
  toward = FlatDirection(at, target);
  goal_distance_ = best;
  return true;
}

Vector3 ArenaBot::Wander(const GameManager& gm, Vector3 at, float now) {
  if (has_wander_point_ &&
      (now > wander_until_ || FlatDistance(at, wander_point_) < ArriveDistance))
    has_wander_point_ = false;
  if (!has_wander_point_) {
    const auto& points = gm.PeopleSettings.PeopleMovePoint;
    const GameObject* point =
        points.empty() ? nullptr
                       : points[random_.Below(static_cast<uint32_t>(points.size()))].get();
    if (point) {
      wander_point_ = point->transform().position();
    } else {
      // No move points in the scene: a point some way off in a random direction.
      const float angle = random_.Range(0.0f, 2 * Mathf::PI);
      wander_point_ = at + Vector3{pmath::Sin(angle), 0, pmath::Cos(angle)} * 20.0f;
    }
    has_wander_point_ = true;
    wander_until_ = now + WanderSeconds;
  }
  goal_distance_ = FlatDistance(at, wander_point_);
  return FlatDirection(at, wander_point_);
}

// ---------------------------------------------------------------------------------------------
// Steering

Vector3 ArenaBot::AvoidBeingStuck(Vector3 desired, Vector3 at, float now) {
  return stuck_.Apply(desired, at, now, goal_distance_,
                      {StuckSeconds, StuckDistance, DetourSeconds, DecisionInterval}, random_);
}

void ArenaBot::Steer(Joystick& stick, Vector3 world) {
  steering_ = world;
  // The stick's screen axes in the world, as the joystick itself maps them (camera heading).
  const Vector3 right = Joystick::WorldDirection({1, 0});
  const Vector3 forward = Joystick::WorldDirection({0, 1});
  stick.SetDirection({Vector3::Dot(world, right), Vector3::Dot(world, forward)});
}

}  // namespace ht

// The per-step work of the navigation service: agents follow outside moves, path requests are
// answered, agents steer along their corridors, keep apart and move on the surface; agents on
// off-mesh links cross them.

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

#include "platform/game_object.hpp"
#include "platform/navigation/nav_corridor.hpp"
#include "platform/navigation/nav_tuning.hpp"
#include "platform/navigation/navigation_system.hpp"

namespace ht {

using namespace nav_tuning;

namespace {

/// A straight way to the end counts as clear only this far (world units) inside its strip, so
/// rounding never lets it graze a portal's end.
constexpr float kStraightSlack = 1e-3f;
constexpr size_t kPrefetchAhead = 8;  // agents
constexpr uint32_t kNoGoal = ~0u;             // an agent without a path has no goal slot
constexpr uint64_t kNoGoalKey = ~uint64_t{0};  // an empty goal slot
/// A way that turns less than this at its first corner (sine of the angle) may lose that
/// corner from a little aside: the corners are found again.
constexpr float kMinTurn = 1e-2f;

/// A fixed direction for two agents standing on one point, opposite for the other of the pair,
/// so agents created on one spot spread the same way every run.
Vector3 PairDirection(uint32_t i, uint32_t j) {
  const uint32_t lo = std::min(i, j), hi = std::max(i, j);
  const uint32_t h = (lo * 2654435761u) ^ (hi * 40503u + 0x9e3779b9u);
  const float angle = static_cast<float>(h % 3600u) * (Mathf::PI / 1800.0f);
  const Vector3 d(std::cos(angle), 0, std::sin(angle));
  return i < j ? d : -d;
}

/// The turn about the vertical that faces +z toward (x, z) (not zero): LookRotation of a level
/// direction, from half-angle formulas instead of a rotation matrix.
Quaternion HeadingRotation(float x, float z) {
  const float len = std::sqrt(x * x + z * z);
  const float c = std::clamp(z / len, -1.0f, 1.0f);  // cosine of the heading
  return {0, std::copysign(std::sqrt(0.5f * (1 - c)), x), 0, std::sqrt(0.5f * (1 + c))};
}

}  // namespace

void NavigationSystem::Step(float dt) {
  if (query_) {
    // Phase 1, in one pass over the crowd: agents follow outside moves; those on the mesh have
    // their path requests answered (those for one destination share a search) and steer
    // toward their next corner, braking to stop at the end. Those on off-mesh links apart.
    live_.clear();
    crossing_.clear();
    BeginGather(agents_.size());
    agents_.Walk([this, dt](NavMeshAgent& a) {
      SyncAgent(a);
      if (!a.on_mesh_) return;
      if (a.on_link_) {
        crossing_.push_back(&a);
        return;
      }
      live_.push_back(&a);
      if (a.path_pending_) AnswerRequest(a);
      a.velocity_ = Vector3::MoveTowards(a.velocity_, DesiredVelocity(a), a.acceleration * dt);
      Gather(a, live_.size() - 1);
    });

    // Phase 2: path requests of the agents on links, after the others'.
    for (NavMeshAgent* a : crossing_)
      if (a->path_pending_) AnswerRequest(*a);

    // Phase 4: pushes that keep agents apart (read from this step's positions only).
    Separate(dt);

    // Phase 5: move along the surface and write the transforms.
    for (size_t i = 0; i < live_.size(); ++i) {
      // The agents lie all over the heap: ask for a later one's corridor and transform while
      // this one moves.
      if (i + 2 * kPrefetchAhead < live_.size()) {
        const NavMeshAgent* later = live_[i + 2 * kPrefetchAhead];
        __builtin_prefetch(&later->corridor_);
        __builtin_prefetch(&later->corners_[NavMeshAgent::kMaxCorners * 3 - 1]);
      }
      if (i + kPrefetchAhead < live_.size()) {
        const NavMeshAgent& later = *live_[i + kPrefetchAhead];
        later.corridor_->Prefetch();
        __builtin_prefetch(&later.transform());
      }
      live_[i]->settled_ = settled_next_[i] != 0;
      Integrate(*live_[i], push_[i], dt);
    }

    // Phase 6: agents on links cross them (or wait at them), straight, ignoring the others.
    for (NavMeshAgent* a : crossing_) Traverse(*a, dt);
  }
  // Shared searches last one step.
  target_move_.valid = false;
  dests_.clear();
  trees_used_ = 0;
}

bool NavigationSystem::PlaceAgent(NavMeshAgent& a, Vector3 point) {
  if (!query_) return false;
  Vector3 on;
  const NavPolyRef ref =
      FindNearest(point, Vector3(kAgentSnapHorizontal, settings.agentHeight, kAgentSnapHorizontal), &on);
  a.mesh_version_ = mesh_version_;
  a.on_link_ = false;
  a.link_ = {};
  if (!ref) {
    a.on_mesh_ = false;
    return false;
  }
  a.corridor_->Reset(ref, F(on));
  a.npos_ = on;
  a.on_mesh_ = true;
  a.corners_dirty_ = true;
  a.ncorners_ = 0;
  if (a.has_path_ || a.wants_path_) a.path_pending_ = true;
  return true;
}

void NavigationSystem::WriteTransform(NavMeshAgent& a) {
  const Vector3 p = a.npos_ + Vector3(0, a.baseOffset, 0);
  if (p == a.written_ && a.transform().position() == a.written_) return;
  a.transform().SetPosition(p);
  a.written_ = a.transform().position();
}

void NavigationSystem::SyncAgent(NavMeshAgent& a) {
  if (a.mesh_version_ != mesh_version_ || !a.on_mesh_) {
    PlaceAgent(a, a.transform().position() - Vector3(0, a.baseOffset, 0));
    return;
  }
  const Vector3 now = a.transform().position();
  if (now == a.written_) return;
  if (a.on_link_) {  // crossing (a jump, a climb): the body may be anywhere on the way
    a.npos_ = now - Vector3(0, a.baseOffset, 0);
    return;
  }
  // Moved from outside (a joystick, a script): a short move slides there along the surface.
  const Vector3 p = now - Vector3(0, a.baseOffset, 0);
  if (HorizontalDistance(p, a.npos_) <= kFollowOutsideMove) {
    a.corridor_->MovePosition(F(p), query_, filter_.get());
    a.npos_ = V(a.corridor_->pos());
    a.corners_dirty_ = true;
  } else {
    PlaceAgent(a, p);
  }
}

void NavigationSystem::AnswerRequest(NavMeshAgent& a) {
  a.path_pending_ = false;
  const bool hadPath = a.has_path_;
  const Vector3 oldEnd = a.path_end_;
  // An agent that stood at (or against the crowd at) the old end keeps standing when the end
  // moved only a little, as a leader's followers' goal does every step: Separate checks it
  // against the crowd again this step. Otherwise it would walk for one step each time and
  // squeeze into the crowd.
  const auto settleAgain = [&](Vector3 newEnd) {
    if (!hadPath || HorizontalDistance(oldEnd, newEnd) >= kKeepSettledDistance)
      a.arrived_ = a.settled_ = false;
  };
  const Vector3 dest = a.destination_;
  // A destination that moved a little: move the corridor's end along the surface.
  if (a.has_path_ && Vector3::Distance(V(a.corridor_->target()), dest) <= kRetargetDistance) {
    const int before = a.corridor_->path_count();
    const dtPolyRef lastBefore = a.corridor_->last_poly();
    MoveCorridorEnd(a, dest);
    const Vector3 t = V(a.corridor_->target());
    if (HorizontalDistance(t, dest) <= kCompleteTolerance) {
      ++stats_.retargets;
      settleAgain(t);
      a.path_end_ = t;
      a.path_status_ = NavMeshPathStatus::PathComplete;
      // The merge keeps the corridor up to the first of its polygons the move went through:
      // when that is the old last one, the corridor only grew. Corners that stop short of the
      // end then read the same portals: keep them, as a leader's followers far behind do every
      // step.
      // (An end that stayed in its polygon changed nothing: no need to read the buffer.)
      const NavCorridor& c = *a.corridor_;
      const bool kept =
          before > 0 && ((c.path_count() == before && c.last_poly() == lastBefore) ||
                         (c.path_count() >= before && c.path()[before - 1] == lastBefore));
      if (a.ncorners_ == 1 && a.corners_reach_end_ && !a.corners_to_link_ && !a.corners_dirty_) {
        // Walking straight at the end, as most followers in sight of their leader do: the
        // corner moves with the end while the straight way stays in the corridor.
        if (CornersHold(a)) {
          std::copy(F(t), F(t) + 3, a.corners_);
          a.corners_age_ = 0;
          a.pushed_ = false;
          UpdateRemaining(a);
        } else {
          a.corners_dirty_ = true;
        }
      } else if (!kept || a.corners_to_link_) {
        a.corners_dirty_ = true;
      } else if (a.corners_reach_end_) {
        // The last corner is the end: when it only moved a little, past other corners, move
        // that corner with it; the steps' refresh finds any corner the move added.
        if (a.ncorners_ >= kMinCornersToMoveEnd &&
            HorizontalDistance(V(&a.corners_[(a.ncorners_ - 1) * 3]), t) <= kCornerEndMove) {
          const Vector3 end = t;
          std::copy(F(end), F(end) + 3, &a.corners_[(a.ncorners_ - 1) * 3]);
          if (a.ncorners_ != 2 || !LastLegHolds(a)) a.end_corner_moved_ = true;
        } else {
          a.corners_dirty_ = true;
        }
      }
      return;
    }
  }
  scratch_polys_.resize(kNavMaxPathPolys);
  int n = 0;
  Vector3 end;
  const PlanResult r = Plan(a.corridor_->first_poly(), a.PlanFrom(), dest, scratch_polys_.data(), &n, &end);
  if (r == PlanResult::Invalid) {  // keeps the path it has
    a.arrived_ = a.settled_ = false;
    return;
  }
  settleAgain(end);
  a.corridor_->SetCorridor(F(end), scratch_polys_.data(), n);
  a.has_path_ = true;
  a.path_end_ = end;
  a.path_status_ =
      r == PlanResult::Complete ? NavMeshPathStatus::PathComplete : NavMeshPathStatus::PathPartial;
  a.corners_dirty_ = true;
}

void NavigationSystem::MoveCorridorEnd(NavMeshAgent& a, Vector3 to) {
  NavCorridor& c = *a.corridor_;
  TargetMove& m = target_move_;
  const Vector3 from = V(c.target());
  const auto same = [](const Vector3& u, const Vector3& v) {
    return u.x == v.x && u.y == v.y && u.z == v.z;
  };
  if (!m.valid || m.from_poly != c.last_poly() || !same(m.from, from) || !same(m.to, to)) {
    static_assert(sizeof(m.visited) / sizeof(m.visited[0]) == NavCorridor::kMaxVisited);
    m.valid = true;
    m.from_poly = c.last_poly();
    m.from = from;
    m.to = to;
    m.nvisited = 0;
    m.ok = c.path_count() > 0 &&
           dtStatusSucceed(query_->moveAlongSurface(m.from_poly, F(m.from), F(m.to), filter_.get(),
                                                    F(m.result), m.visited, &m.nvisited,
                                                    NavCorridor::kMaxVisited));
  }
  if (m.ok) c.ApplyTargetMove(F(m.result), m.visited, m.nvisited);
}

void NavigationSystem::RefreshCorners(NavMeshAgent& a) {
  unsigned char flags[NavMeshAgent::kMaxCorners];
  dtPolyRef refs[NavMeshAgent::kMaxCorners];
  a.ncorners_ = a.corridor_->FindCorners(a.corners_, flags, refs, NavMeshAgent::kMaxCorners, query_);
  a.corners_reach_end_ =
      a.ncorners_ == 0 || (flags[a.ncorners_ - 1] & DT_STRAIGHTPATH_END) != 0;
  // The corridor's corners stop at the start of an off-mesh link.
  a.corners_to_link_ =
      a.ncorners_ > 0 && (flags[a.ncorners_ - 1] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;
  a.corner_link_ = a.corners_to_link_ ? refs[a.ncorners_ - 1] : 0;
  a.corners_dirty_ = false;
  a.corners_age_ = 0;
  a.pushed_ = false;
  a.straight_half_ = -1;
  a.end_corner_moved_ = false;
  a.leg_half_ = -1;
  a.outside_state_ = -1;
  if (a.ncorners_ >= 2) {
    const float* c0 = a.corners_;
    const float* c1 = a.corners_ + 3;
    const float* p = a.corridor_->pos();
    a.turn_ = (c0[0] - p[0]) * (c1[2] - c0[2]) - (c0[2] - p[2]) * (c1[0] - c0[0]);
    a.corner_from_x_ = p[0] - c0[0];
    a.corner_from_z_ = p[2] - c0[2];
  }
}

bool NavigationSystem::CornersHold(NavMeshAgent& a) {
  if (a.ncorners_ < 1 || a.corners_dirty_ || a.on_link_) return false;
  const bool single = a.ncorners_ == 1;
  if (single && (!a.corners_reach_end_ || a.corners_to_link_)) return false;
  const NavCorridor& c = *a.corridor_;
  const Vector3 from = V(c.pos()), to = single ? V(c.target()) : V(a.corners_);
  const float len = HorizontalDistance(from, to);
  if (len <= kCornerReached) return false;  // a corner this near may be dropped
  if (!single) {
    if (a.end_corner_moved_) return false;
    // Still bending round the first corner's vertex the way it did, not short of it.
    const Vector3 next = V(&a.corners_[3]);
    const float in_x = (to.x - from.x) / len, in_z = (to.z - from.z) / len;
    const float out = HorizontalDistance(to, next);
    if (out <= kCornerReached) return false;
    const float turn = (in_x * (next.z - to.z) - in_z * (next.x - to.x)) / out;  // sine of the turn
    if (std::fabs(turn) < kMinTurn || a.turn_ == 0 || (turn > 0) != (a.turn_ > 0)) return false;
    // What lies inside the bend (outside the corridor at the corner) lay between the way in,
    // from where the corners were found, and the way out: it still does while the way in has
    // not swung toward the way out.
    const float outSide = a.corner_from_x_ * (next.z - to.z) - a.corner_from_z_ * (next.x - to.x);
    const float atSide = a.corner_from_x_ * (from.z - to.z) - a.corner_from_z_ * (from.x - to.x);
    if (atSide != 0 && (atSide > 0) == (outSide > 0)) {
      // It has: then what lies outside the corridor at the corner must still be inside the bend.
      if (a.outside_state_ < 0) {
        const int j = c.FirstWithVertex(F(to), query_);
        float w[2] = {0, 0};
        a.outside_state_ = j >= 0 && c.OutsideAt(F(to), j, c.LastWithVertex(F(to), j, query_),
                                                  query_, w);
        a.outside_x_ = w[0];
        a.outside_z_ = w[1];
      }
      if (a.outside_state_ == 0) return false;
      const float ux = from.x - to.x, uz = from.z - to.z;  // back to the agent
      const float ox = next.x - to.x, oz = next.z - to.z;  // on to the next corner
      const float bend = ux * oz - uz * ox;
      const float toOut = ux * a.outside_z_ - uz * a.outside_x_;
      const float fromOut = a.outside_x_ * oz - a.outside_z_ * ox;
      if (bend == 0 || toOut == 0 || fromOut == 0 || (toOut > 0) != (bend > 0) ||
          (fromOut > 0) != (bend > 0))
        return false;
    }
  }
  const auto inside = [&a](Vector3 p) {
    const float off =
        a.straight_dx_ * (p.z - a.straight_z_) - a.straight_dz_ * (p.x - a.straight_x_);
    return std::fabs(off) + kStraightSlack < a.straight_half_;
  };
  // The strip was measured over this corridor or one it has since shrunk from.
  if (a.straight_half_ > 0 && c.last_poly() == a.straight_last_ &&
      c.path_count() <= a.straight_count_ && inside(from) && inside(to))
    return true;
  // Measure a new strip round the line the agent would walk now: up to the end, or up to the
  // first polygon the first corner (a polygon's vertex) belongs to.
  const int last = single ? c.path_count() - 1 : c.FirstWithVertex(F(to), query_);
  a.straight_x_ = from.x;
  a.straight_z_ = from.z;
  a.straight_dx_ = (to.x - from.x) / len;
  a.straight_dz_ = (to.z - from.z) / len;
  const float dir[3] = {a.straight_dx_, 0, a.straight_dz_};
  a.straight_half_ = c.StraightClearance(F(from), dir, 0, last, query_);
  a.straight_last_ = c.last_poly();
  a.straight_count_ = c.path_count();
  return a.straight_half_ > kStraightSlack;
}

bool NavigationSystem::LastLegHolds(NavMeshAgent& a) {
  if (a.end_corner_moved_ || a.ncorners_ != 2) return false;
  const NavCorridor& c = *a.corridor_;
  const Vector3 from = V(a.corners_), to = V(c.target());
  const float len = HorizontalDistance(from, to);
  if (len <= kCornerReached) return false;
  // The strip was measured over this corridor, or one it has since shrunk from at its start
  // but not past the first corner's polygons.
  if (a.leg_half_ > 0 && c.last_poly() == a.leg_last_ && c.path_count() <= a.leg_count_ &&
      c.path_count() >= a.leg_polys_) {
    const float off = a.leg_dx_ * (to.z - from.z) - a.leg_dz_ * (to.x - from.x);
    if (std::fabs(off) + kStraightSlack < a.leg_half_) return true;
  }
  // From the last polygon round the corner (its vertex) on to the end.
  const int j = c.FirstWithVertex(F(from), query_);
  if (j < 0) return false;
  const int k = c.LastWithVertex(F(from), j, query_);
  a.leg_dx_ = (to.x - from.x) / len;
  a.leg_dz_ = (to.z - from.z) / len;
  const float dir[3] = {a.leg_dx_, 0, a.leg_dz_};
  a.leg_half_ = c.StraightClearance(F(from), dir, k, c.path_count() - 1, query_);
  a.leg_last_ = c.last_poly();
  a.leg_count_ = c.path_count();
  a.leg_polys_ = c.path_count() - k;
  return a.leg_half_ > kStraightSlack;
}

void NavigationSystem::UpdateRemaining(NavMeshAgent& a) {
  if (!a.has_path_) {
    a.remaining_ = 0;
    a.arrived_ = false;
    return;
  }
  if (a.corners_dirty_) RefreshCorners(a);
  // On a link the corners start at its end.
  float rem = a.on_link_ ? Vector3::Distance(a.npos_, a.link_.endPos) : 0;
  Vector3 prev = a.PlanFrom();
  for (int i = 0; i < a.ncorners_; ++i) {
    const Vector3 c = V(&a.corners_[i * 3]);
    rem += Vector3::Distance(prev, c);
    prev = c;
  }
  if (!a.corners_reach_end_ || a.ncorners_ == 0) rem += Vector3::Distance(prev, a.path_end_);
  a.arrived_ = !a.on_link_ && rem - a.stoppingDistance <= kArriveSlack;
  // Within a hair of its stopping point the agent is there, also for callers comparing
  // remainingDistance with stoppingDistance.
  a.remaining_ = a.arrived_ ? std::min(rem, std::max(a.stoppingDistance, 0.0f)) : rem;
  if (!a.on_link_ && a.ncorners_ > 0 && !(a.ncorners_ == 1 && a.corners_reach_end_) &&
      Vector3::Distance(a.npos_, V(a.corners_)) < kCornerReached)
    a.corners_dirty_ = true;
}

Vector3 NavigationSystem::DesiredVelocity(NavMeshAgent& a) {
  if (!a.has_path_) return Vector3::zero();
  // An agent nobody pushed walks the straight line its corners were found from: they hold.
  if (a.corners_dirty_ || (++a.corners_age_ >= kCornerRefreshSteps && a.pushed_)) {
    if (!a.corners_dirty_ && CornersHold(a)) {
      // Pushed, but the first corner (all the agent steers by) is still the one a search would
      // find; the ones past it are found again when it is reached.
      a.corners_age_ = 0;
      a.pushed_ = false;
    } else {
      RefreshCorners(a);
    }
    UpdateRemaining(a);
  }
  if (a.isStopped || a.arrived_ || a.settled_ || a.ncorners_ == 0) return Vector3::zero();
  float top = a.speed;
  if (a.corners_reach_end_) {
    // Brake so that the agent stops at its stopping point: v^2 = 2 a s.
    const float toStop = std::max(a.remaining_ - a.stoppingDistance, 0.0f);
    top = std::min(top, std::sqrt(2 * std::max(a.acceleration, 1e-3f) * toStop));
  }
  return (V(a.corners_) - a.npos_).normalized() * top;
}

void NavigationSystem::BeginGather(size_t agents) {
  size_t slots = 64;
  while (slots < 2 * agents) slots *= 2;
  goal_keys_.assign(slots, kNoGoalKey);
  goal_settled_.assign(slots, 0);
  goal_of_.resize(agents);
  points_.resize(agents);
  near_by_agent_.resize(agents);
  self_by_agent_.resize(agents);
  max_radius_ = 0.05f;
}

void NavigationSystem::Gather(const NavMeshAgent& b, size_t i) {
  // Agents per destination (hashed, open addressing), and how many of them have settled.
  uint32_t goal = kNoGoal;
  if (b.has_path_) {
    const auto q = [](float v) {
      const float f = v / kSameDestination;
      const int64_t t = static_cast<int64_t>(f);
      return static_cast<uint64_t>((t - (static_cast<float>(t) > f)) & 0x1fffff);  // floor
    };
    const Vector3 d = b.destination_;
    const uint64_t key = q(d.x) | (q(d.y) << 21) | (q(d.z) << 42);
    const size_t mask = goal_keys_.size() - 1;
    size_t s = (key * 0x9E3779B97F4A7C15ull >> 20) & mask;
    while (goal_keys_[s] != kNoGoalKey && goal_keys_[s] != key) s = (s + 1) & mask;
    goal_keys_[s] = key;
    goal = static_cast<uint32_t>(s);
    if (b.settled_) ++goal_settled_[s];
  }
  goal_of_[i] = goal;
  // What the pair tests read of the other agent (NearAgent) and what an agent's own test needs
  // (SelfAgent), read while the pass has the agent at hand, later put in the grid's order: a
  // neighbour loop reads memory straight through instead of visiting agents all over the heap.
  points_[i] = b.npos_;
  max_radius_ = std::max(max_radius_, b.radius);
  NearAgent& e = near_by_agent_[i];
  e.pos = b.npos_;
  e.radius = b.radius;
  e.index = static_cast<uint32_t>(i);
  e.settled_goal = b.settled_ ? goal : kNoGoal;
  e.priority = b.avoidancePriority;
  e.avoidance = b.avoidance;
  SelfAgent& me = self_by_agent_[i];
  me.end = b.path_end_;
  me.arrived = b.arrived_;
  me.may_block = b.has_path_ && !b.arrived_;
  me.remaining = b.remaining_;
  me.stopping = b.stoppingDistance;
  me.crowd_goal = kNoGoal;
}

void NavigationSystem::Separate(float /*dt*/) {
  const size_t n = live_.size();
  push_.assign(n, Vector3::zero());
  settled_next_.assign(n, 0);
  // Stop against a body standing on the goal, or against the crowd gathered there once within
  // the radius that crowd needs (so a queue does not freeze into a line).
  for (size_t i = 0; i < n; ++i) {
    SelfAgent& me = self_by_agent_[i];
    const uint32_t g = goal_of_[i];
    if (!me.may_block || g == kNoGoal) continue;
    const float radius = near_by_agent_[i].radius;
    const float settled = static_cast<float>(goal_settled_[g]);
    const float crowd = me.stopping + radius * (1 + std::sqrt(settled / kCrowdPacking));
    if (me.remaining <= crowd) me.crowd_goal = g;  // its goal, within its crowd's radius
  }
  const float maxRadius = max_radius_;
  grid_.Build(points_.data(), n, 2 * maxRadius * kTouchFactor);
  const std::vector<uint32_t>& order = grid_.items();
  near_.resize(n);
  self_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    near_[k] = near_by_agent_[order[k]];
    self_[k] = self_by_agent_[order[k]];
  }
  const float height = settings.agentHeight;
  // Agents in the grid's order too: neighbours of one agent are mostly the next one's.
  for (size_t k = 0; k < n; ++k) {
    const NearAgent& me = near_[k];
    const SelfAgent& self = self_[k];
    const uint32_t i = me.index;
    bool blocked = false;  // touches an agent that stands at (or has settled at) its goal
    if (me.avoidance) {
      const Vector3 pi = me.pos, end = self.end;
      const float ra = me.radius;
      const int prio = me.priority;
      const bool mayBlock = self.may_block;
      const uint32_t crowdGoal = self.crowd_goal;
      Vector3 push = Vector3::zero();
      grid_.ForEachNearRange(pi.x, pi.z, [&](uint32_t begin, uint32_t stop) {
        for (uint32_t m = begin; m < stop; ++m) {
          const NearAgent& b = near_[m];
          if (m == k || !b.avoidance) continue;
          const Vector3 d = pi - b.pos;
          if (std::fabs(d.y) > height) continue;  // another floor
          const float reach = ra + b.radius;
          const float dist2 = d.x * d.x + d.z * d.z;
          if (dist2 >= reach * kTouchFactor * reach * kTouchFactor) continue;
          if (mayBlock && !blocked)
            blocked = (crowdGoal != kNoGoal && b.settled_goal == crowdGoal) ||
                      HorizontalDistance(b.pos, end) <= reach;
          if (dist2 >= reach * reach) continue;
          // Of two agents that overlap the less important one gives way; equals share.
          const float share = prio < b.priority ? 0.0f : prio > b.priority ? 1.0f : 0.5f;
          if (share == 0) continue;
          const float dist = std::sqrt(dist2);
          const Vector3 dir = dist > 1e-4f ? Vector3(d.x, 0, d.z) / dist : PairDirection(i, b.index);
          push += dir * ((reach - dist) * share * kOverlapRelax);
        }
      });
      const float maxPush = kMaxPushShare * ra;
      const float len = push.magnitude();
      if (len > maxPush) push *= maxPush / len;
      push_[i] = push;
    }
    settled_next_[i] = self.arrived || blocked;
  }
}

void NavigationSystem::Integrate(NavMeshAgent& a, Vector3 push, float dt) {
  Vector3 step = a.velocity_ * dt;
  // Reaching the start of an off-mesh link this step: stand on it instead.
  if (a.has_path_ && a.corners_to_link_ && a.ncorners_ == 1 && !a.isStopped) {
    const Vector3 start = V(a.corners_);
    if (HorizontalDistance(a.npos_, start) <= step.magnitude() + kCornerReached &&
        EnterLink(a, start)) {
      Face(a, dt);
      WriteTransform(a);
      return;
    }
  }
  // Never step past the stopping point.
  if (a.has_path_ && a.corners_reach_end_ && a.ncorners_ == 1 && !a.arrived_) {
    const float toStop = std::max(a.remaining_ - a.stoppingDistance, 0.0f);
    const float len = step.magnitude();
    if (len > toStop) {
      step = len > 0 ? step * (toStop / len) : step;
      a.velocity_ = step / dt;
    }
  }
  const Vector3 move = step + push;
  if (push.sqrMagnitude() > 0) a.pushed_ = true;
  if (move.sqrMagnitude() > 1e-12f) {
    const Vector3 to = a.npos_ + move;
    a.corridor_->MovePosition(F(to), query_, filter_.get(), &level_);
    a.npos_ = V(a.corridor_->pos());
    // Crossing into a polygon further along the corridor leaves the corners as they are (the
    // steps' refresh still comes); stepping off the corridor finds them again.
    if (!a.corridor_->moved_along()) a.corners_dirty_ = true;
  }
  UpdateRemaining(a);
  if (a.arrived_ && a.velocity_.sqrMagnitude() < 1e-8f) a.velocity_ = Vector3::zero();
  Face(a, dt);
  WriteTransform(a);
}

void NavigationSystem::Face(NavMeshAgent& a, float dt) {
  // Face the way it moves.
  const Vector3 flat(a.velocity_.x, 0, a.velocity_.z);
  if (a.angularSpeed > 0 && flat.sqrMagnitude() > 1e-4f) {
    Transform& t = a.transform();
    t.SetRotation(Quaternion::RotateTowards(t.rotation(), HeadingRotation(flat.x, flat.z),
                                            a.angularSpeed * dt));
  }
}

bool NavigationSystem::EnterLink(NavMeshAgent& a, Vector3 start) {
  a.corridor_->MovePosition(F(start), query_, filter_.get());
  a.npos_ = V(a.corridor_->pos());
  // As DetourCrowd does: the corridor skips over the link and goes on from its end.
  dtPolyRef refs[2];
  float s[3], e[3];
  if (!a.corridor_->MoveOverOffMeshLink(a.corner_link_, refs, s, e, query_)) {
    a.corners_dirty_ = true;
    return false;
  }
  a.on_link_ = true;
  a.link_ = {};
  a.link_.valid = true;
  a.link_.activated = true;
  a.link_.startPos = V(s);
  a.link_.endPos = V(e);
  if (const dtOffMeshConnection* con = mesh_->getOffMeshConnectionByRef(refs[1]);
      con && con->userId < built_links_.size())
    a.link_.offMeshLink = built_links_[con->userId];
  a.ncorners_ = 0;
  a.corners_dirty_ = true;
  a.arrived_ = a.settled_ = false;
  if (!a.autoTraverseOffMeshLink) a.velocity_ = Vector3::zero();
  return true;
}

void NavigationSystem::Traverse(NavMeshAgent& a, float dt) {
  if (a.autoTraverseOffMeshLink && !a.isStopped) {
    // Straight to the end at full speed.
    const Vector3 d = a.link_.endPos - a.npos_;
    const float len = d.magnitude(), step = a.speed * dt;
    a.velocity_ = len > 1e-6f ? d * (a.speed / len) : Vector3::zero();
    if (len <= step) {
      a.npos_ = a.link_.endPos;
      FinishLink(a);
    } else {
      a.npos_ += d * (step / len);
    }
  } else {
    a.velocity_ = Vector3::zero();  // waits for game code to cross
  }
  if (a.on_link_) UpdateRemaining(a);
  Face(a, dt);
  WriteTransform(a);
}

void NavigationSystem::FinishLink(NavMeshAgent& a) {
  a.on_link_ = false;
  a.link_ = {};
  a.corners_dirty_ = true;
  UpdateRemaining(a);
}

}  // namespace ht

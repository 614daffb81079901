#include "platform/navigation/nav_crowd.hpp"

#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

#include "platform/game_object.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/navigation/nav_tuning.hpp"
#include "platform/worker_pool.hpp"

namespace ht {

using namespace nav_tuning;

namespace {

/// How many agents ahead the step's walks ask for an agent's component and transform, which lie
/// all over the heap (the crowd's own arrays are read in order).
constexpr size_t kAhead = 8;
/// Fewer agents than this per thread do not pay for waking one.
constexpr size_t kAgentsPerShare = 2048;
/// Chunks each thread's share is cut into, so that those running take over a late one's.
constexpr size_t kChunksPerShare = 4;
/// Search nodes of the worker threads' queries: they only move along the surface, which uses
/// the query's own small pool, so the least Detour takes.
constexpr int kMoveQueryNodes = 1;

/// The turn about the vertical that faces +z toward (x, z) (not zero): LookRotation of a level
/// direction, from half-angle formulas instead of a rotation matrix.
Quaternion HeadingRotation(float x, float z) {
  const float len = std::sqrt(x * x + z * z);
  const float c = std::clamp(z / len, -1.0f, 1.0f);  // cosine of the heading
  return {0, std::copysign(std::sqrt(0.5f * (1 - c)), x), 0, std::sqrt(0.5f * (1 + c))};
}

}  // namespace

NavCrowd::NavCrowd(PathPlanner& planner, const NavMeshBuildSettings& settings, NavStats& stats,
                   const dtQueryFilter& filter, const std::vector<Ref<OffMeshLink>>& links)
    : planner_(planner), settings_(settings), stats_(stats), filter_(filter), built_links_(links) {}

void NavCrowd::Attach(const dtNavMesh& mesh, dtNavMeshQuery& query, uint64_t version) {
  mesh_ = &mesh;
  query_ = &query;
  mesh_version_ = version;
  move_queries_.clear();
  // One query for each chunk a step's walk may be cut into (the first one is query_).
  const size_t chunks = WorkerPool::Get().ChunksFor(~size_t{0}, 1, kChunksPerShare);
  for (size_t k = 1; k < chunks; ++k) {
    std::unique_ptr<dtNavMeshQuery, void (*)(dtNavMeshQuery*)> q(dtAllocNavMeshQuery(),
                                                                 dtFreeNavMeshQuery);
    // Moves along the surface use only the query's small fixed pool, not its search nodes.
    if (!q || dtStatusFailed(q->init(&mesh, kMoveQueryNodes))) {
      move_queries_.clear();  // the moves then stay on this thread
      break;
    }
    move_queries_.push_back(std::move(q));
  }
}

void NavCrowd::Detach() {
  mesh_ = nullptr;
  query_ = nullptr;
  move_queries_.clear();
}

void NavCrowd::PlaceAll() {
  CloseHoles();
  for (const uint32_t s : order_) {
    Pull(s);
    const NavCrowdAgent& a = agents_[s];
    if (PlaceAgent(s, a.transform->position() - Vector3(0, a.params.baseOffset, 0)))
      WriteTransform(s);
  }
}

// ---------------------------------------------------------------------------------------------
// Slots

uint32_t NavCrowd::Create(NavMeshAgent& owner) {
  uint32_t s;
  if (!free_.empty()) {
    s = free_.back();
    free_.pop_back();
    agents_[s] = NavCrowdAgent{};
    corridors_[s] = NavCorridor{};
    links_[s] = OffMeshLinkData{};
  } else {
    s = static_cast<uint32_t>(agents_.size());
    agents_.emplace_back();
    corridors_.emplace_back();
    links_.emplace_back();
    owners_.push_back(nullptr);
    order_at_.push_back(kNoSlot);
  }
  owners_[s] = &owner;
  return s;
}

void NavCrowd::Reserve(size_t more) {
  const size_t n = agents_.size() + more;
  agents_.reserve(n);
  corridors_.reserve(n);
  links_.reserve(n);
  owners_.reserve(n);
  order_at_.reserve(n);
  order_.reserve(order_.size() + more);
  live_.reserve(n);
  steer_.reserve(n);
  separation_.Reserve(n);
}

void NavCrowd::Free(uint32_t s) {
  if (order_at_[s] != kNoSlot) Disable(s);  // removed without being switched off first
  owners_[s] = nullptr;
  links_[s] = OffMeshLinkData{};  // lets go of the link's handle
  free_.push_back(s);
}

void NavCrowd::Enable(uint32_t s) {
  // Lists switched on and off often without a step in between stay small.
  if (holes_ > order_.size() / 2) CloseHoles();
  order_at_[s] = static_cast<uint32_t>(order_.size());
  order_.push_back(s);
  Pull(s);
  NavCrowdAgent& a = agents_[s];
  a.on_mesh = false;
  a.written = a.transform->position();
  a.npos = a.written - Vector3(0, a.params.baseOffset, 0);
  if (attached() && PlaceAgent(s, a.npos)) WriteTransform(s);
}

void NavCrowd::Disable(uint32_t s) {
  if (order_at_[s] != kNoSlot) {
    order_[order_at_[s]] = kNoSlot;
    order_at_[s] = kNoSlot;
    ++holes_;
  }
  NavCrowdAgent& a = agents_[s];
  a.on_mesh = false;
  a.has_path = a.path_pending = a.wants_path = false;
  a.arrived = a.settled = false;
  a.on_link = false;
  links_[s] = {};
  a.velocity = Vector3::zero();
  a.remaining = 0;
}

void NavCrowd::PrefetchOwner(uint32_t s) const {
  const NavMeshAgent& o = *owners_[s];
  __builtin_prefetch(&o.speed);  // what Pull copies
  __builtin_prefetch(&o.autoTraverseOffMeshLink);
  if (const Transform* t = agents_[s].transform) __builtin_prefetch(t);
}

void NavCrowd::PrefetchMove(uint32_t s) const {
  __builtin_prefetch(agents_[s].transform);  // set by the step's first pass
  corridors_[s].Prefetch();
}

void NavCrowd::CloseHoles() {
  if (holes_ == 0) return;
  size_t w = 0;
  for (const uint32_t s : order_) {
    if (s == kNoSlot) continue;
    order_at_[s] = static_cast<uint32_t>(w);
    order_[w++] = s;
  }
  order_.resize(w);
  holes_ = 0;
}

void NavCrowd::Pull(uint32_t s) {
  const NavMeshAgent& o = *owners_[s];
  agents_[s].transform = &o.transform();  // not known yet when the slot was made
  NavAgentParams& p = agents_[s].params;
  p.speed = o.speed;
  p.acceleration = o.acceleration;
  p.angularSpeed = o.angularSpeed;
  p.stoppingDistance = o.stoppingDistance;
  p.baseOffset = o.baseOffset;
  p.radius = o.radius;
  p.avoidancePriority = o.avoidancePriority;
  p.avoidance = o.avoidance;
  p.isStopped = o.isStopped;
  p.autoTraverseOffMeshLink = o.autoTraverseOffMeshLink;
}

Vector3 NavCrowd::PlanFrom(uint32_t s) const {
  const NavCrowdAgent& a = agents_[s];
  return a.on_link ? links_[s].endPos : a.npos;
}

// ---------------------------------------------------------------------------------------------
// The step

void NavCrowd::Step(float dt) {
  if (query_) {
    // Phase 1: agents follow outside moves; those on the mesh have their path requests answered
    // (those for one destination share a search) and steer toward their next corner, braking
    // to stop at the end. Those on off-mesh links apart. One pass over the crowd, or with
    // threads, what each agent does alone shared out first (SteerShared).
    live_.clear();
    crossing_.clear();
    CloseHoles();
    separation_.Begin(order_.size());
    if (!move_queries_.empty() && order_.size() >= 2 * kAgentsPerShare) {
      SteerShared(dt);
    } else {
      for (size_t i = 0; i < order_.size(); ++i) {
        if (i + kAhead < order_.size()) PrefetchOwner(order_[i + kAhead]);
        const uint32_t s = order_[i];
        Pull(s);
        SyncAgent(s, query_, true);
        SteerInOrder(s, dt);
      }
    }

    // Phase 2: path requests of the agents on links, after the others'.
    for (const uint32_t s : crossing_)
      if (agents_[s].path_pending) AnswerRequest(s);

    // Phase 3: pushes that keep agents apart (read from this step's positions only). An agent's
    // steering changes no other agent, so all are read once all have steered.
    separation_.Gather(agents_.data(), live_.data(), live_.size());
    separation_.Separate(live_.size(), settings_.agentHeight);

    // Phase 4: move along the surface and write the transforms. Each agent writes only its
    // own state and transform (their parents' poses were made current in SteerShared), so the
    // crowd is shared out over the worker pool, each share with its own query.
    const auto move = [&](size_t share, size_t first, size_t last) {
      const dtNavMeshQuery* q = share == 0 ? query_ : move_queries_[share - 1].get();
      for (size_t i = first; i < last; ++i) {
        if (i + kAhead < last) PrefetchMove(live_[i + kAhead]);
        agents_[live_[i]].settled = separation_.settles(i);
        Integrate(live_[i], separation_.push(i), separation_.brake(i), dt, q);
      }
    };
    if (move_queries_.empty())
      move(0, 0, live_.size());
    else
      WorkerPool::Get().ParallelFor(live_.size(), kAgentsPerShare, move, kChunksPerShare);

    // Phase 5: agents on links cross them (or wait at them), straight, ignoring the others.
    for (const uint32_t s : crossing_) Traverse(s, dt);
  }
  // Shared searches last one step.
  target_move_.valid = false;
  planner_.EndStep();
}

bool NavCrowd::PlaceAgent(uint32_t s, Vector3 point) {
  if (!query_) return false;
  NavCrowdAgent& a = agents_[s];
  Vector3 on;
  const NavPolyRef ref = planner_.FindNearest(
      point, Vector3(kAgentSnapHorizontal, settings_.agentHeight, kAgentSnapHorizontal), &on);
  a.mesh_version = mesh_version_;
  a.on_link = false;
  links_[s] = {};
  if (!ref) {
    a.on_mesh = false;
    return false;
  }
  corridors_[s].Reset(ref, F(on));
  a.npos = on;
  a.on_mesh = true;
  a.corners.dirty = true;
  a.corners.n = 0;
  if (a.has_path || a.wants_path) a.path_pending = true;
  return true;
}

void NavCrowd::WriteTransform(uint32_t s) {
  NavCrowdAgent& a = agents_[s];
  const Vector3 p = a.npos + Vector3(0, a.params.baseOffset, 0);
  if (p == a.written && a.transform->position() == a.written) return;
  a.transform->SetPosition(p);
  a.written = a.transform->position();
}

bool NavCrowd::SyncAgent(uint32_t s, const dtNavMeshQuery* q, bool mayPlace) {
  NavCrowdAgent& a = agents_[s];
  if (a.mesh_version != mesh_version_ || !a.on_mesh) {
    if (!mayPlace) return false;
    PlaceAgent(s, a.transform->position() - Vector3(0, a.params.baseOffset, 0));
    return true;
  }
  const Vector3 now = a.transform->position();
  if (now == a.written) return true;
  if (a.on_link) {  // crossing (a jump, a climb): the body may be anywhere on the way
    a.npos = now - Vector3(0, a.params.baseOffset, 0);
    return true;
  }
  // Moved from outside (a joystick, a script): a short move slides there along the surface.
  const Vector3 p = now - Vector3(0, a.params.baseOffset, 0);
  if (HorizontalDistance(p, a.npos) <= kFollowOutsideMove) {
    NavCorridor& c = corridors_[s];
    c.MovePosition(F(p), q, &filter_);
    a.npos = V(c.pos());
    a.corners.dirty = true;
  } else {
    if (!mayPlace) return false;
    PlaceAgent(s, p);
  }
  return true;
}

void NavCrowd::SteerInOrder(uint32_t s, float dt) {
  NavCrowdAgent& a = agents_[s];
  if (!a.on_mesh) return;
  if (a.on_link) {
    crossing_.push_back(s);
    return;
  }
  live_.push_back(s);
  if (a.path_pending) AnswerRequest(s);
  a.velocity = Vector3::MoveTowards(a.velocity, DesiredVelocity(s), a.params.acceleration * dt);
}

void NavCrowd::SteerShared(float dt) {
  // Shared out, the reads of the agents' poses (here and in phase 4) go through their parents'
  // kept values: made current first, on this thread, those reads write nothing of them.
  // Most crowds have no parents at all: which chunks hold an agent with one is found out over
  // the pool, reading only, and only those are walked here.
  const auto transform_of = [this](uint32_t s) {
    return agents_[s].transform ? agents_[s].transform : &owners_[s]->transform();
  };
  bool parented[WorkerPool::kMaxChunks];
  const size_t chunks = WorkerPool::Get().ParallelFor(
      order_.size(), kAgentsPerShare,
      [&](size_t chunk, size_t first, size_t last) {
        bool any = false;
        for (size_t i = first; i < last && !any; ++i) {
          // One miss per agent otherwise: the transforms lie wherever their objects do.
          if (i + kAhead < last)
            if (const Transform* t = agents_[order_[i + kAhead]].transform) __builtin_prefetch(t);
          any = transform_of(order_[i])->parent() != nullptr;
        }
        parented[chunk] = any;
      },
      kChunksPerShare);
  const Transform* warmed = nullptr;
  for (size_t k = 0; k < chunks; ++k) {
    if (!parented[k]) continue;
    for (size_t i = order_.size() * k / chunks; i < order_.size() * (k + 1) / chunks; ++i) {
      const Transform* parent = transform_of(order_[i])->parent();
      if (parent && parent != warmed) {
        (void)parent->rotation();
        warmed = parent;
      }
    }
  }
  // What each agent does with its own state alone goes over the pool: following an outside
  // move along the surface, and steering when it has no path request. Placing an agent anew
  // and answering requests use the planner, whose shared searches depend on the order they are
  // asked in: those stay on this thread, in the crowd's order, as does everything that builds
  // the step's lists. So the step is the same as one taken in a single pass.
  steer_.resize(order_.size());
  WorkerPool::Get().ParallelFor(
      order_.size(), kAgentsPerShare,
      [&](size_t share, size_t first, size_t last) {
        const dtNavMeshQuery* q = share == 0 ? query_ : move_queries_[share - 1].get();
        for (size_t i = first; i < last; ++i) {
          if (i + kAhead < last) PrefetchOwner(order_[i + kAhead]);
          const uint32_t s = order_[i];
          Pull(s);
          NavCrowdAgent& a = agents_[s];
          if (!SyncAgent(s, q, false)) {
            steer_[i] = Steering::InOrder;
          } else if (!a.on_mesh || a.on_link || a.path_pending) {
            steer_[i] = Steering::Synced;
          } else {
            a.velocity =
                Vector3::MoveTowards(a.velocity, DesiredVelocity(s), a.params.acceleration * dt);
            steer_[i] = Steering::Steered;
          }
        }
      },
      kChunksPerShare);
  for (size_t i = 0; i < order_.size(); ++i) {
    const uint32_t s = order_[i];
    switch (steer_[i]) {
      case Steering::InOrder:
        SyncAgent(s, query_, true);
        SteerInOrder(s, dt);
        break;
      case Steering::Synced:
        SteerInOrder(s, dt);
        break;
      case Steering::Steered:
        live_.push_back(s);
        break;
    }
  }
}

void NavCrowd::AnswerRequest(uint32_t s) {
  NavCrowdAgent& a = agents_[s];
  NavCorridor& c = corridors_[s];
  NavCorners& k = a.corners;
  a.path_pending = false;
  const bool hadPath = a.has_path;
  const Vector3 oldEnd = a.path_end;
  // An agent that stood at (or against the crowd at) the old end keeps standing when the end
  // moved only a little, as a leader's followers' goal does every step: the separation pass
  // checks it against the crowd again this step. Otherwise it would walk for one step each
  // time and squeeze into the crowd.
  const auto settleAgain = [&](Vector3 newEnd) {
    if (!hadPath || HorizontalDistance(oldEnd, newEnd) >= kKeepSettledDistance)
      a.arrived = a.settled = false;
  };
  const Vector3 dest = a.destination;
  // A destination that moved a little: move the corridor's end along the surface.
  if (a.has_path && Vector3::Distance(V(c.target()), dest) <= kRetargetDistance) {
    const int before = c.path_count();
    const NavPolyRef lastBefore = c.last_poly();
    MoveCorridorEnd(s, dest);
    const Vector3 t = V(c.target());
    if (HorizontalDistance(t, dest) <= kCompleteTolerance) {
      ++stats_.retargets;
      settleAgain(t);
      a.path_end = t;
      a.path_status = NavMeshPathStatus::PathComplete;
      // The merge keeps the corridor up to the first of its polygons the move went through:
      // when that is the old last one, the corridor only grew. Corners that stop short of the
      // end then read the same portals: keep them, as a leader's followers far behind do every
      // step.
      // (An end that stayed in its polygon changed nothing: no need to read the buffer.)
      const bool kept =
          before > 0 && ((c.path_count() == before && c.last_poly() == lastBefore) ||
                         (c.path_count() >= before && c.path()[before - 1] == lastBefore));
      if (k.n == 1 && k.reach_end && !k.to_link && !k.dirty) {
        // Walking straight at the end, as most followers in sight of their leader do: the
        // corner moves with the end while the straight way stays in the corridor.
        if (k.Hold(c, a.on_link, query_, &planner_.graph())) {
          k.Set(0, t);
          k.reuse.Held();
          UpdateRemaining(s);
        } else {
          k.dirty = true;
        }
      } else if (!kept || k.to_link) {
        k.dirty = true;
      } else if (k.reach_end) {
        // The last corner is the end: when it only moved a little, past other corners, move
        // that corner with it; the steps' refresh finds any corner the move added.
        if (k.n >= kMinCornersToMoveEnd && HorizontalDistance(k.at(k.n - 1), t) <= kCornerEndMove) {
          k.Set(k.n - 1, t);
          if (k.n != 2 || !k.LastLegHolds(c, query_, &planner_.graph())) k.reuse.end_moved = true;
        } else {
          k.dirty = true;
        }
      }
      return;
    }
  }
  polys_.resize(kNavMaxPathPolys);
  int n = 0;
  Vector3 end;
  const PathPlanner::PlanResult r =
      planner_.Plan(c.first_poly(), PlanFrom(s), dest, polys_.data(), &n, &end);
  if (r == PathPlanner::PlanResult::Invalid) {  // keeps the path it has
    a.arrived = a.settled = false;
    return;
  }
  settleAgain(end);
  c.SetCorridor(F(end), polys_.data(), n);
  a.has_path = true;
  a.path_end = end;
  a.path_status = r == PathPlanner::PlanResult::Complete ? NavMeshPathStatus::PathComplete
                                                         : NavMeshPathStatus::PathPartial;
  k.dirty = true;
}

void NavCrowd::MoveCorridorEnd(uint32_t s, Vector3 to) {
  NavCorridor& c = corridors_[s];
  TargetMove& m = target_move_;
  const Vector3 from = V(c.target());
  const auto same = [](const Vector3& u, const Vector3& v) {
    return u.x == v.x && u.y == v.y && u.z == v.z;
  };
  if (!m.valid || m.from_poly != c.last_poly() || !same(m.from, from) || !same(m.to, to)) {
    m.valid = true;
    m.from_poly = c.last_poly();
    m.from = from;
    m.to = to;
    m.nvisited = 0;
    m.ok = c.path_count() > 0 && dtStatusSucceed(query_->moveAlongSurface(
                                     m.from_poly, F(m.from), F(m.to), &filter_, F(m.result),
                                     m.visited, &m.nvisited, NavCorridor::kMaxVisited));
  }
  if (m.ok) c.ApplyTargetMove(F(m.result), m.visited, m.nvisited);
}

void NavCrowd::UpdateRemaining(uint32_t s) {
  NavCrowdAgent& a = agents_[s];
  NavCorners& k = a.corners;
  if (!a.has_path) {
    a.remaining = 0;
    a.arrived = false;
    return;
  }
  if (k.dirty) k.Find(corridors_[s], query_, &planner_.graph());
  // On a link the corners start at its end.
  float rem = a.on_link ? Vector3::Distance(a.npos, links_[s].endPos) : 0;
  Vector3 prev = PlanFrom(s);
  float to_first = 0;  // off a link: how far the first corner is
  for (int i = 0; i < k.n; ++i) {
    const Vector3 c = k.at(i);
    const float leg = Vector3::Distance(prev, c);
    if (i == 0) to_first = leg;
    rem += leg;
    prev = c;
  }
  if (!k.reach_end || k.n == 0) rem += Vector3::Distance(prev, a.path_end);
  const float stopping = a.params.stoppingDistance;
  a.arrived = !a.on_link && rem - stopping <= kArriveSlack;
  // Within a hair of its stopping point the agent is there, also for callers comparing
  // remainingDistance with stoppingDistance. So is one held short of it by agents that stand
  // at the same destination (a leader whose crowd got there first): it can come no closer, and
  // a caller waiting for it to arrive would wait for ever.
  const bool there = a.arrived || (a.settled && !a.on_link);
  a.remaining = there ? std::min(rem, std::max(stopping, 0.0f)) : rem;
  if (!a.on_link && k.n > 0 && !(k.n == 1 && k.reach_end) && to_first < kCornerReached)
    k.dirty = true;
}

Vector3 NavCrowd::DesiredVelocity(uint32_t s) {
  NavCrowdAgent& a = agents_[s];
  NavCorners& k = a.corners;
  if (!a.has_path) return Vector3::zero();
  // An agent nobody pushed walks the straight line its corners were found from: they hold.
  if (k.dirty || (++k.reuse.age >= kCornerRefreshSteps && k.reuse.pushed)) {
    const NavCorridor& c = corridors_[s];
    if (!k.dirty && k.Hold(c, a.on_link, query_, &planner_.graph())) {
      // Pushed, but the first corner (all the agent steers by) is still the one a search would
      // find; the ones past it are found again when it is reached.
      k.reuse.Held();
    } else {
      k.Find(c, query_, &planner_.graph());
    }
    UpdateRemaining(s);
  }
  const NavAgentParams& p = a.params;
  if (p.isStopped || a.arrived || a.settled || k.n == 0) return Vector3::zero();
  float top = p.speed;
  if (k.reach_end) {
    // Brake so that the agent stops at its stopping point: v^2 = 2 a s.
    const float toStop = std::max(a.remaining - p.stoppingDistance, 0.0f);
    top = std::min(top, std::sqrt(2 * std::max(p.acceleration, 1e-3f) * toStop));
  }
  return (k.at(0) - a.npos).normalized() * top;
}

void NavCrowd::Integrate(uint32_t s, Vector3 push, Vector3 brake, float dt,
                         const dtNavMeshQuery* q) {
  NavCrowdAgent& a = agents_[s];
  NavCorners& k = a.corners;
  Vector3 step = (a.velocity + brake) * dt;
  // Reaching the start of an off-mesh link this step: stand on it instead.
  if (a.has_path && k.to_link && k.n == 1 && !a.params.isStopped) {
    const Vector3 start = k.at(0);
    if (HorizontalDistance(a.npos, start) <= step.magnitude() + kCornerReached &&
        EnterLink(s, start, q)) {
      Face(s, dt);
      WriteTransform(s);
      return;
    }
  }
  // Never step past the stopping point.
  if (a.has_path && k.reach_end && k.n == 1 && !a.arrived) {
    const float toStop = std::max(a.remaining - a.params.stoppingDistance, 0.0f);
    const float len = step.magnitude();
    if (len > toStop) {
      step = len > 0 ? step * (toStop / len) : step;
      a.velocity = step / dt;
    }
  }
  const Vector3 move = step + push;
  if (push.sqrMagnitude() > 0) k.reuse.pushed = true;
  if (move.sqrMagnitude() > 1e-12f) {
    NavCorridor& c = corridors_[s];
    const Vector3 to = a.npos + move;
    c.MovePosition(F(to), q, &filter_, &planner_.graph().level);
    a.npos = V(c.pos());
    // Crossing into a polygon further along the corridor leaves the corners as they are (the
    // steps' refresh still comes); stepping off the corridor finds them again.
    if (!c.moved_along()) k.dirty = true;
  }
  UpdateRemaining(s);
  if ((a.arrived || a.settled) && a.velocity.sqrMagnitude() < 1e-8f) a.velocity = Vector3::zero();
  Face(s, dt);
  WriteTransform(s);
}

void NavCrowd::Face(uint32_t s, float dt) {
  // Face the way it moves.
  const NavCrowdAgent& a = agents_[s];
  const Vector3 flat(a.velocity.x, 0, a.velocity.z);
  if (a.params.angularSpeed > 0 && flat.sqrMagnitude() > 1e-4f) {
    Transform& t = *a.transform;
    const Quaternion now = t.rotation();
    const Quaternion to =
        Quaternion::TurnTowards(now, HeadingRotation(flat.x, flat.z), a.params.angularSpeed * dt);
    // Most agents already face the way they walk: leave their pose (and its kept world values)
    // as it is.
    if (to.x != now.x || to.y != now.y || to.z != now.z || to.w != now.w) t.SetRotation(to);
  }
}

}  // namespace ht

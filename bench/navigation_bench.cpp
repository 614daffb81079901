// Navigation against Detour's own answers on the same town mesh:
//  - many paths to one point: our shared search (one Dijkstra tree per destination and step)
//    against one dtNavMeshQuery A* + string-pull per path;
//  - one physics step of a crowd following a leader that moves every step: our agents against
//    dtCrowd with the same agents and targets.
// The scene is built once per benchmark run; only the paths or steps are timed.

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/navigation/nav_graph.hpp"
#include "platform/navigation/nav_scenes.hpp"
#include "platform/navigation/nav_tuning.hpp"
#include "platform/navigation/navigation_system.hpp"
#include "platform/navigation/path_planner_lone.hpp"
#include "platform/random.hpp"

namespace ht {
namespace {

constexpr float kStep = 0.02f;  // one physics step (seconds)

/// The 300 x 300 town, built and ready for queries.
struct TownScene {
  Engine engine;
  NavigationSystem& nav = NavigationSystem::Get();
  TownScene() {
    nav_scenes::Town();
    if (!nav.Build()) {
      std::fprintf(stderr, "navigation bench: the town did not build a navigation mesh\n");
      std::abort();
    }
  }
};

/// `n` points of the walkable surface, uniform over a `side` x `side` square round the origin
/// (points that fall in a building are drawn again).
std::vector<Vector3> SurfacePoints(NavigationSystem& nav, int n, float side, uint64_t seed) {
  Random rng(seed);
  std::vector<Vector3> out;
  out.reserve(static_cast<size_t>(n));
  while (out.size() < static_cast<size_t>(n)) {
    const Vector3 p(rng.Range(-side / 2, side / 2), 0, rng.Range(-side / 2, side / 2));
    if (auto hit = nav.SamplePosition(p, 0.25f)) out.push_back(hit->position);
  }
  return out;
}

float Length(const Vector3* corners, size_t n) {
  float len = 0;
  for (size_t i = 1; i < n; ++i) len += Vector3::Distance(corners[i - 1], corners[i]);
  return len;
}

// --- Paths: many starts, one destination ----------------------------------------------------

constexpr int kPathStarts = 2000;
const Vector3 kPathGoal{10, 0, 10};  // the crossing next to the town's centre
constexpr uint64_t kPathSeed = 2000;

/// Detour on its own: findNearestPoly for each end, findPath (A*), findStraightPath.
class LonePaths {
 public:
  explicit LonePaths(const NavigationSystem& nav)
      : query_(*nav.detour_query()), filter_(nav.detour_filter()) {}

  /// Puts the destination on the mesh; false when nothing of the mesh is near it.
  bool SetGoal(Vector3 goal) {
    const float ext[3] = {nav_tuning::kDestSnapHorizontal, 2, nav_tuning::kDestSnapHorizontal};
    goal_ref_ = 0;
    query_.findNearestPoly(&goal.x, ext, &filter_, &goal_ref_, goal_pos_);
    return goal_ref_ != 0;
  }

  /// Corners of the path from `from` into corners(); their count (0: no path).
  int Find(Vector3 from) {
    const float ext[3] = {nav_tuning::kAgentSnapHorizontal, 2, nav_tuning::kAgentSnapHorizontal};
    dtPolyRef start = 0;
    float startPos[3];
    if (dtStatusFailed(query_.findNearestPoly(&from.x, ext, &filter_, &start, startPos)) || !start)
      return 0;
    int npolys = 0;
    query_.findPath(start, goal_ref_, startPos, goal_pos_, &filter_, polys_, &npolys,
                    kNavMaxPathPolys);
    int ncorners = 0;
    if (npolys == 0 ||
        dtStatusFailed(query_.findStraightPath(startPos, goal_pos_, polys_, npolys, corners_,
                                               nullptr, nullptr, &ncorners, kNavMaxPathPolys)))
      return 0;
    return ncorners;
  }

  float LastLength(int ncorners) const {
    float len = 0;
    for (int i = 1; i < ncorners; ++i) len += dtVdist(&corners_[(i - 1) * 3], &corners_[i * 3]);
    return len;
  }
  const float* corners() const { return corners_; }

 private:
  dtNavMeshQuery& query_;
  const dtQueryFilter& filter_;
  dtPolyRef goal_ref_ = 0;
  float goal_pos_[3] = {};
  dtPolyRef polys_[kNavMaxPathPolys];
  float corners_[kNavMaxPathPolys * 3];
};

/// All starts to the goal in one step, as agents that ask together: the first request searches
/// alone, the others read the shared tree. The step is closed afterwards so the next call grows
/// a new tree.
void SharedPaths(NavigationSystem& nav, const std::vector<Vector3>& starts,
                 std::vector<NavMeshPath>& paths) {
  for (size_t i = 0; i < starts.size(); ++i) nav.CalculatePath(starts[i], kPathGoal, paths[i]);
  nav.Step(kStep);
  // Each step is a new goal to the game (a leader moves): its search starts from nothing.
  nav.ForgetSharedSearches();
}

struct PathAgreement {
  double mean_diff = 0;  // |ours - Detour's|, world units
  double max_diff = 0;
  double mean_signed = 0;  // ours - Detour's: > 0 when ours are longer on the whole
  int ours_longer = 0;     // paths where ours is more than 1 % longer
  int ours_shorter = 0;    // ... more than 1 % shorter
  int longer_2pct = 0;     // paths where ours is more than 2 % longer
  int compared = 0;        // paths both sides found complete
  int failed = 0;          // either side found no complete path
};

PathAgreement ComparePaths(NavigationSystem& nav, const std::vector<Vector3>& starts) {
  std::vector<NavMeshPath> ours(starts.size());
  SharedPaths(nav, starts, ours);
  LonePaths lone(nav);
  PathAgreement a;
  if (!lone.SetGoal(kPathGoal)) {
    a.failed = static_cast<int>(starts.size());
    return a;
  }
  int compared = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    const int m = lone.Find(starts[i]);
    if (m < 2 || ours[i].status != NavMeshPathStatus::PathComplete) {
      ++a.failed;
      continue;
    }
    const double mine = Length(ours[i].corners.data(), ours[i].corners.size());
    const double theirs = lone.LastLength(m);
    const double d = std::fabs(mine - theirs);
    a.mean_diff += d;
    a.mean_signed += mine - theirs;
    a.max_diff = std::max(a.max_diff, d);
    if (d > 0.01 * theirs) ++(mine > theirs ? a.ours_longer : a.ours_shorter);
    a.longer_2pct += mine > 1.02 * theirs;
    ++compared;
  }
  a.compared = compared;
  if (compared > 0) {
    a.mean_diff /= compared;
    a.mean_signed /= compared;
  }
  return a;
}

void PerItem(benchmark::State& state, const char* name, int items) {
  state.counters[name] = benchmark::Counter(
      items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Paths_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TownScene town;
  const auto starts = SurfacePoints(town.nav, n, 296, kPathSeed);
  const PathAgreement agree = ComparePaths(town.nav, starts);
  std::vector<NavMeshPath> paths(starts.size());
  SharedPaths(town.nav, starts, paths);  // the paths' buffers reach their size
  town.nav.ResetStats();
  for (auto _ : state) {
    SharedPaths(town.nav, starts, paths);
    benchmark::ClobberMemory();
  }
  const auto& st = town.nav.stats();
  const auto iters = static_cast<int64_t>(state.iterations());
  if (st.shared_trees != iters || st.shared_corridors != iters * (n - 1)) {
    state.SkipWithError("the paths did not share one search per step");
    return;
  }
  PerItem(state, "per_path", n);
  state.counters["len_diff_mean"] = agree.mean_diff;
  state.counters["len_diff_max"] = agree.max_diff;
  state.counters["len_diff_signed"] = agree.mean_signed;
  state.counters["over_1pct"] = agree.ours_longer + agree.ours_shorter;
  state.counters["longer_1pct"] = agree.ours_longer;
  state.counters["shorter_1pct"] = agree.ours_shorter;
  state.counters["longer_2pct"] = agree.longer_2pct;
  state.counters["compared"] = agree.compared;
  state.counters["failed"] = agree.failed;
  state.counters["polygons"] = town.nav.polygon_count();
  state.counters["build_s"] = town.nav.last_build_seconds();
}
BENCHMARK(BM_Paths_Ours)->Arg(kPathStarts)->Unit(benchmark::kMillisecond);

void BM_Paths_Detour(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TownScene town;
  const auto starts = SurfacePoints(town.nav, n, 296, kPathSeed);
  LonePaths lone(town.nav);
  int failed = 0;
  for (auto _ : state) {
    failed = 0;
    if (!lone.SetGoal(kPathGoal)) failed = n;  // once per step, as the shared search does
    for (const Vector3& s : starts) {
      failed += lone.Find(s) < 2;
      benchmark::DoNotOptimize(lone.corners());
    }
  }
  PerItem(state, "per_path", n);
  state.counters["failed"] = failed;
}
BENCHMARK(BM_Paths_Detour)->Arg(kPathStarts)->Unit(benchmark::kMillisecond);

// --- Lone corridors: one start and one end each, as a wanderer's first request ------------

constexpr int kLonePairs = 500;

/// `n` (start, end) pairs on the town's surface, each end put on the mesh as the planner does.
struct LonePairs {
  struct End {
    dtPolyRef ref = 0;
    Vector3 pos;
  };
  std::vector<std::pair<End, End>> pairs;
  LonePairs(NavigationSystem& nav, int n) {
    const auto pts = SurfacePoints(nav, 2 * n, 296, kPathSeed + 1);
    const float ext[3] = {nav_tuning::kAgentSnapHorizontal, 2, nav_tuning::kAgentSnapHorizontal};
    const auto put = [&](Vector3 p) {
      End e;
      nav.detour_query()->findNearestPoly(&p.x, ext, &nav.detour_filter(), &e.ref, &e.pos.x);
      return e;
    };
    for (size_t i = 0; i + 1 < pts.size(); i += 2) pairs.emplace_back(put(pts[i]), put(pts[i + 1]));
  }
};

/// Times `find(start, end, polys, &n)` over every pair; polys_total (the corridors' polygons,
/// added up) must read the same for ours and Detour's.
template <typename Find>
void TimeLoneCorridors(benchmark::State& state, const LonePairs& lp, Find find) {
  std::vector<dtPolyRef> polys(kNavMaxPathPolys);
  int64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const auto& [s, e] : lp.pairs) {
      int n = 0;
      find(s, e, polys.data(), &n);
      total += n;
    }
    benchmark::ClobberMemory();
  }
  PerItem(state, "per_path", static_cast<int>(lp.pairs.size()));
  state.counters["polys_total"] = static_cast<double>(total);
}

// The planner's lone search over its graph.
void BM_LoneCorridors_Ours(benchmark::State& state) {
  TownScene town;
  const LonePairs lp(town.nav, static_cast<int>(state.range(0)));
  NavGraph graph;
  if (!graph.Build(*town.nav.detour_mesh(), town.nav.detour_filter()) || !graph.lone_ready) {
    state.SkipWithError("no graph for lone searches");
    return;
  }
  NavLoneSearch search;
  TimeLoneCorridors(state, lp, [&](const auto& s, const auto& e, dtPolyRef* polys, int* n) {
    search.Find(graph, graph.PolyIndex(s.ref), graph.PolyIndex(e.ref), s.pos, e.pos, polys, n,
                kNavMaxPathPolys, nav_tuning::kQueryNodes);
  });
}
BENCHMARK(BM_LoneCorridors_Ours)->Arg(kLonePairs)->Unit(benchmark::kMillisecond);

void BM_LoneCorridors_Detour(benchmark::State& state) {
  TownScene town;
  const LonePairs lp(town.nav, static_cast<int>(state.range(0)));
  dtNavMeshQuery& q = *town.nav.detour_query();
  const dtQueryFilter& filter = town.nav.detour_filter();
  TimeLoneCorridors(state, lp, [&](const auto& s, const auto& e, dtPolyRef* polys, int* n) {
    q.findPath(s.ref, e.ref, &s.pos.x, &e.pos.x, &filter, polys, n, kNavMaxPathPolys);
  });
}
BENCHMARK(BM_LoneCorridors_Detour)->Arg(kLonePairs)->Unit(benchmark::kMillisecond);

// --- Agents: a crowd following a moving leader ----------------------------------------------

constexpr int kWarmupSteps = 200;   // 4 s: the crowd is on its way and gathering when timed
constexpr int kTimedSteps = 100;    // every run times the same 2 s of the same walk
constexpr float kTownPerAgent = 7;  // square metres of town (streets and blocks) per agent
constexpr float kLeaderSpeed = 3;   // world units per second

/// Walks the streets round the central block: a square loop through the crossings (+-10, +-10).
struct Leader {
  float walked = 0;  // world units along the loop
  void Walk() { walked += kLeaderSpeed * kStep; }
  Vector3 Position() const {
    const float side = 20, t = std::fmod(walked, 4 * side);
    const float u = std::fmod(t, side) - 10;
    switch (static_cast<int>(t / side)) {
      case 0:
        return {u, 0, -10};
      case 1:
        return {10, 0, u};
      case 2:
        return {-u, 0, 10};
      default:
        return {-10, 0, -u};
    }
  }
};

float CrowdSide(int n) {
  return std::min(296.0f, std::sqrt(static_cast<float>(n) * kTownPerAgent));
}

constexpr double kTouching = 1;       // both sides' agents have radius 0.5
constexpr double kDeepOverlap = 0.8;  // centres closer than this (radii sum to 1) overlap deeply

/// How the crowd stands (horizontal distances, world units).
struct Spread {
  double min_gap = 0;         // smallest distance between two agents
  int deep_overlaps = 0;      // pairs closer than kDeepOverlap
  int overlaps = 0;           // pairs closer than kTouching: their bodies overlap
  double mean_to_leader = 0;  // mean distance to the leader
};

Spread Measure(const std::vector<Vector3>& p, Vector3 to) {
  Spread s;
  double best = 1e30, sum = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    sum += nav_tuning::HorizontalDistance(p[i], to);
    for (size_t j = i + 1; j < p.size(); ++j) {
      const double dx = p[i].x - p[j].x, dz = p[i].z - p[j].z, d2 = dx * dx + dz * dz;
      best = std::min(best, d2);
      s.deep_overlaps += d2 < kDeepOverlap * kDeepOverlap;
      s.overlaps += d2 < kTouching * kTouching;
    }
  }
  s.min_gap = std::sqrt(best);
  s.mean_to_leader = p.empty() ? 0 : sum / static_cast<double>(p.size());
  return s;
}

void ReportCrowd(benchmark::State& state, int n, const Spread& start, const Spread& warm,
                 const Spread& end) {
  PerItem(state, "per_agent_step", n);
  state.counters["min_gap"] = warm.min_gap;
  state.counters["deep_overlaps"] = warm.deep_overlaps;
  state.counters["to_leader_0"] = start.mean_to_leader;
  state.counters["to_leader_warm"] = warm.mean_to_leader;
  state.counters["to_leader_end"] = end.mean_to_leader;
  // After the run: how far agents stand inside each other (world units).
  state.counters["end_overlaps"] = end.overlaps;
  state.counters["end_max_overlap"] = std::max(0.0, kTouching - end.min_gap);
}

void BM_Agents_Ours(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TownScene town;
  const auto starts = SurfacePoints(town.nav, n, CrowdSide(n), static_cast<uint64_t>(n));
  std::vector<NavMeshAgent*> agents;
  agents.reserve(starts.size());
  for (const Vector3& p : starts) {
    GameObject* g = GameObject::Create("Follower");
    g->transform().SetPosition(p);
    agents.push_back(g->AddComponent<NavMeshAgent>());
  }
  std::vector<Vector3> where(agents.size());
  const auto positions = [&]() -> const std::vector<Vector3>& {
    for (size_t i = 0; i < agents.size(); ++i) where[i] = agents[i]->nextPosition();
    return where;
  };
  Leader leader;
  int refused = 0;
  // Followers send the leader's position every step; the service answers in its step.
  const auto step = [&] {
    leader.Walk();
    const Vector3 at = leader.Position();
    for (NavMeshAgent* a : agents) refused += !a->SetDestination(at);
    town.nav.Step(kStep);
  };
  const Spread start = Measure(positions(), leader.Position());
  for (int i = 0; i < kWarmupSteps; ++i) step();
  const Spread warm = Measure(positions(), leader.Position());
  for (auto _ : state) step();
  if (refused > 0) {
    state.SkipWithError("an agent refused the leader as destination");
    return;
  }
  ReportCrowd(state, n, start, warm, Measure(positions(), leader.Position()));
}
BENCHMARK(BM_Agents_Ours)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(kTimedSteps)
    ->Unit(benchmark::kMillisecond);

struct CrowdFree {
  void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

/// `fair`: DetourCrowd in its fastest setting that still does the job: no obstacle avoidance
/// (separation keeps agents apart) and the target asked again only once the leader has moved a
/// metre, instead of the sample's setting and a request every step.
void RunDetourCrowd(benchmark::State& state, bool fair) {
  const int n = static_cast<int>(state.range(0));
  TownScene town;
  const auto starts = SurfacePoints(town.nav, n, CrowdSide(n), static_cast<uint64_t>(n));
  std::unique_ptr<dtCrowd, CrowdFree> crowd(dtAllocCrowd());
  // dtCrowd only reads the mesh, through its own query object.
  if (!crowd || !crowd->init(n, 0.5f, const_cast<dtNavMesh*>(town.nav.detour_mesh()))) {
    state.SkipWithError("dtCrowd::init failed");
    return;
  }
  crowd->getEditableFilter(0)->setIncludeFlags(town.nav.detour_filter().getIncludeFlags());
  // The same body as our agents (radius 0.5, 2 tall, 3.5 u/s, 8 u/s^2), with the sample's
  // steering: turns anticipated, corridor optimised, obstacle avoidance (default parameters)
  // and separation.
  dtCrowdAgentParams ap{};
  ap.radius = 0.5f;
  ap.height = 2;
  ap.maxAcceleration = 8;
  ap.maxSpeed = 3.5f;
  ap.collisionQueryRange = ap.radius * 12;
  ap.pathOptimizationRange = ap.radius * 30;
  ap.separationWeight = 2;
  ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                   DT_CROWD_SEPARATION;
  if (!fair) ap.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
  ap.obstacleAvoidanceType = 0;
  ap.queryFilterType = 0;
  std::vector<int> ids;
  for (const Vector3& p : starts) {
    const int id = crowd->addAgent(&p.x, &ap);
    if (id < 0) {
      state.SkipWithError("dtCrowd::addAgent failed");
      return;
    }
    ids.push_back(id);
  }
  std::vector<Vector3> where(ids.size());
  const auto positions = [&]() -> const std::vector<Vector3>& {
    for (size_t i = 0; i < ids.size(); ++i) {
      const float* p = crowd->getAgent(ids[i])->npos;
      where[i] = {p[0], p[1], p[2]};
    }
    return where;
  };
  const dtNavMeshQuery& query = *crowd->getNavMeshQuery();
  Leader leader;
  int refused = 0;
  bool asked = false;
  Vector3 asked_at;
  // The leader moved: every agent gets a new move request to it (fair: once it has gone a
  // metre from where it was last asked for), then the crowd updates.
  const auto step = [&] {
    leader.Walk();
    const Vector3 at = leader.Position();
    if (!fair || !asked || Vector3::Distance(at, asked_at) >= 1.0f) {
      asked = true;
      asked_at = at;
      dtPolyRef ref = 0;
      float onMesh[3];
      query.findNearestPoly(&at.x, crowd->getQueryHalfExtents(), crowd->getFilter(0), &ref, onMesh);
      for (const int id : ids) refused += !crowd->requestMoveTarget(id, ref, onMesh);
    }
    crowd->update(kStep, nullptr);
  };
  const Spread start = Measure(positions(), leader.Position());
  for (int i = 0; i < kWarmupSteps; ++i) step();
  const Spread warm = Measure(positions(), leader.Position());
  for (auto _ : state) step();
  if (refused > 0) {
    state.SkipWithError("dtCrowd refused the leader as move target");
    return;
  }
  ReportCrowd(state, n, start, warm, Measure(positions(), leader.Position()));
}
void BM_Agents_DetourCrowd(benchmark::State& state) { RunDetourCrowd(state, false); }
void BM_Agents_DetourCrowdFair(benchmark::State& state) { RunDetourCrowd(state, true); }
BENCHMARK(BM_Agents_DetourCrowd)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(kTimedSteps)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Agents_DetourCrowdFair)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(kTimedSteps)
    ->Unit(benchmark::kMillisecond);

// Start-up's navigation: the 300 x 300 town's mesh rasterised (0) or read back from the cache
// in the data folder (1), with the service's own work on the mesh (query, polygon graph).
void BM_MeshBuild(benchmark::State& state) {
  const bool warm = state.range(0) != 0;
  char folder[] = "/tmp/hordetown-bench-XXXXXX";
  EngineOptions options;
  if (warm && !mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  if (warm) options.data_folder = folder;
  {
    Engine engine(options);
    nav_scenes::Town();
    NavigationSystem& nav = NavigationSystem::Get();
    if (!nav.Build()) state.SkipWithError("no mesh");
    for (auto _ : state) nav.Build();
    state.counters["cached"] = nav.last_build_cached();
    state.counters["polygons"] = nav.polygon_count();
  }
  if (warm) std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MeshBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ht

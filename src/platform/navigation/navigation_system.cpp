/*
 * Turns the scene's walkable sources and off-mesh links into a Detour mesh and answers surface
 * queries on it. Build gathers the input, loads or bakes the mesh data, creates the mesh and its
 * query object, then attaches the planner and the crowd, which share both. Raycast,
 * MoveAlongSurface and CalculatePath first snap their start to a polygon through the planner and
 * give up early when none is found. FreeMesh undoes a Build and also serves its failure path and
 * the destructor.
 */
#include "platform/navigation/navigation_system.hpp"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <chrono>
#include <filesystem>
#include <type_traits>

#include "platform/game_object.hpp"
#include "platform/log.hpp"
#include "platform/navigation/nav_mesh_cache.hpp"
#include "platform/navigation/nav_tuning.hpp"

namespace ht {

// Refs and arrays of refs pass to Detour without conversion, so a Detour configured with another
// ref width must stop the compile here.
static_assert(std::is_same_v<NavPolyRef, dtPolyRef>, "NavPolyRef mirrors Detour's dtPolyRef");

using namespace nav_tuning;

// The planner and the crowd keep to members initialised before them: filter_ is dereferenced here,
// so it has to stay declared above crowd_.
NavigationSystem::NavigationSystem(Engine& engine)
    : engine_(engine),
      sources_(&NavMeshSource::live_slot_),
      links_(&OffMeshLink::live_slot_),
      filter_(std::make_unique<dtQueryFilter>()),
      planner_(settings, stats_),
      crowd_(planner_, settings, stats_, *filter_, built_links_) {
  filter_->setIncludeFlags(kNavWalkFlag);
  engine_.AddSystem(Phase::NavigationStep, [this] { Step(static_cast<float>(Clock::kFixedStep)); });
}

// Runs while crowd_ and planner_ still exist, since FreeMesh detaches both.
NavigationSystem::~NavigationSystem() { FreeMesh(); }

NavigationSystem& NavigationSystem::Get() { return Engine::current().Service<NavigationSystem>(); }

const dtQueryFilter& NavigationSystem::detour_filter() const { return *filter_; }

// Users detach first, then the query goes before the mesh it points into. Detour's free functions
// accept null, so this also works before the first Build or twice in a row.
void NavigationSystem::FreeMesh() {
  crowd_.Detach();
  planner_.Detach();
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
  query_ = nullptr;
  mesh_ = nullptr;
  offmesh_connected_ = 0;
}

bool NavigationSystem::Build() {
  const auto t0 = std::chrono::steady_clock::now();
  // The old mesh goes before any step can fail, so a failed Build leaves built() false.
  FreeMesh();
  last_build_cached_ = false;
  NavMeshInputs in;
  NavMeshBuilder::Gather(sources_, links_, in);
  // The same scene gives the same bytes: read them when an earlier start-up kept them.
  const NavMeshCache cache(engine_.options().nav_mesh_cache
                               ? NavMeshCache::FolderIn(engine_.options().data_folder)
                               : std::filesystem::path());
  const uint64_t key = NavMeshCache::Key(settings, in);
  std::vector<unsigned char> data;
  last_build_cached_ = !in.tris.empty() && cache.Load(key, data);
  if (!last_build_cached_) {
    if (!NavMeshBuilder::BuildData(settings, in, data)) return false;
    cache.Store(key, data);
  }
  mesh_ = NavMeshBuilder::MeshFromData(data);
  if (!mesh_) return false;
  NavMeshBuilder::ApplyLinks(in, *filter_, built_links_);
  // From here mesh_ is set, so a failure must free it or built() would report a half-prepared
  // mesh.
  const auto fail = [this](const char* what) {
    FreeMesh();
    Log::Error(fmt::format("NavigationSystem: Recast failed to {}", what));
    return false;
  };
  query_ = dtAllocNavMeshQuery();
  if (!query_ || dtStatusFailed(query_->init(mesh_, kQueryNodes)))
    return fail("initialise the Detour query");
  if (!planner_.Attach(*mesh_, *query_, *filter_)) return fail("read the polygon graph");
  offmesh_connected_ = NavMeshBuilder::CheckLinks(*mesh_, built_links_);
  // Raised after the last failure exit and before the crowd receives the number.
  ++mesh_version_;
  planner_.EndStep();
  crowd_.Attach(*mesh_, *query_, mesh_version_);
  // Taken before PlaceAll, so re-placing the agents is not counted.
  last_build_seconds_ =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  // Agents stand on polygons of the old mesh: put them on the new one and plan again.
  crowd_.PlaceAll();
  return true;
}

std::optional<NavMeshHit> NavigationSystem::SamplePosition(Vector3 point, float maxDistance) const {
  Vector3 on;
  const NavPolyRef ref =
      planner_.FindNearest(point, Vector3(maxDistance, maxDistance, maxDistance), &on);
  if (!ref) return std::nullopt;
  const float d = Vector3::Distance(point, on);
  // The search extent applies per axis, so its corners lie beyond the radius: with maxDistance 2,
  // an offset of (1.5, 0, 1.5) is 2.12 away and is rejected.
  if (d > maxDistance) return std::nullopt;
  return NavMeshHit{on, d, ref};
}

std::optional<NavMeshHit> NavigationSystem::Raycast(Vector3 from, Vector3 to) const {
  Vector3 start;
  const NavPolyRef ref = planner_.FindNearest(
      from, Vector3(kAgentSnapHorizontal, settings.agentHeight, kAgentSnapHorizontal), &start);
  if (!ref) return std::nullopt;
  float t = 0;
  float normal[3];
  dtPolyRef path[kNavMaxPathPolys];
  int n = 0;
  if (dtStatusFailed(query_->raycast(ref, F(start), F(to), filter_.get(), &t, normal, path, &n,
                                     kNavMaxPathPolys)))
    return std::nullopt;
  if (t > 1) return std::nullopt;  // FLT_MAX: nothing in the way
  // t is a fraction of the way from the snapped start, not from `from`: start x 0, to x 10 and t
  // 0.25 give x 2.5.
  Vector3 hit = start + (to - start) * t;
  if (n > 0) {
    float h = hit.y;
    // Detour casts in the xz plane, so the interpolated height can miss the ground; it stays only
    // if this lookup fails.
    if (dtStatusSucceed(query_->getPolyHeight(path[n - 1], F(hit), &h))) hit.y = h;
  }
  return NavMeshHit{hit, Vector3::Distance(start, hit), n > 0 ? path[n - 1] : ref};
}

Vector3 NavigationSystem::MoveAlongSurface(Vector3 from, Vector3 to) const {
  Vector3 start;
  const NavPolyRef ref = planner_.FindNearest(
      from, Vector3(kAgentSnapHorizontal, settings.agentHeight, kAgentSnapHorizontal), &start);
  if (!ref) return to;
  float result[3];
  dtPolyRef visited[16];
  int nvisited = 0;
  if (dtStatusFailed(query_->moveAlongSurface(ref, F(start), F(to), filter_.get(), result, visited,
                                              &nvisited, 16)))
    return to;
  Vector3 out = V(result);
  float h = out.y;
  // Detour does not project the result's height onto the surface, so it is read from the last
  // polygon visited.
  if (nvisited > 0 && dtStatusSucceed(query_->getPolyHeight(visited[nvisited - 1], result, &h)))
    out.y = h;
  return out;
}

bool NavigationSystem::CalculatePath(Vector3 from, Vector3 to, NavMeshPath& path) {
  // Cleared before the snap, so a start off the mesh leaves no corners of an earlier path.
  path.ClearCorners();
  Vector3 start;
  const NavPolyRef ref = planner_.FindNearest(
      from, Vector3(kAgentSnapHorizontal, settings.agentHeight, kAgentSnapHorizontal), &start);
  if (!ref) return false;
  planner_.FillPath(ref, start, to, mesh_version_, path);
  return path.status != NavMeshPathStatus::PathInvalid;
}

}  // namespace ht

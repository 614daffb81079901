#include "platform/navigation/nav_mesh_agent.hpp"

#include "platform/game_object.hpp"
#include "platform/navigation/nav_corridor.hpp"
#include "platform/navigation/nav_tuning.hpp"
#include "platform/navigation/navigation_system.hpp"

namespace ht {

using namespace nav_tuning;

NavMeshAgent::NavMeshAgent() : corridor_(std::make_unique<NavCorridor>()) {}

NavMeshAgent::~NavMeshAgent() = default;

void NavMeshAgent::OnEnable() {
  NavigationSystem& nav = NavigationSystem::Get();
  nav.Add(*this);
  on_mesh_ = false;
  written_ = transform().position();
  npos_ = written_ - Vector3(0, baseOffset, 0);
  if (nav.built() && nav.PlaceAgent(*this, npos_)) nav.WriteTransform(*this);
}

void NavMeshAgent::OnDisable() {
  NavigationSystem::Get().Remove(*this);
  on_mesh_ = false;
  has_path_ = path_pending_ = wants_path_ = false;
  arrived_ = settled_ = false;
  on_link_ = false;
  link_ = {};
  velocity_ = Vector3::zero();
  remaining_ = 0;
}

bool NavMeshAgent::SetDestination(Vector3 target) {
  NavigationSystem& nav = NavigationSystem::Get();
  if (!nav.built() || !isActiveAndEnabled()) return false;
  if (!on_mesh_ || mesh_version_ != nav.mesh_version()) {
    if (!nav.PlaceAgent(*this, transform().position() - Vector3(0, baseOffset, 0))) return false;
    nav.WriteTransform(*this);
  }
  // The same destination again (sent every step by followers) costs nothing.
  if ((has_path_ || path_pending_) &&
      (target - destination_).sqrMagnitude() < kSameDestination * kSameDestination)
    return true;
  const NavigationSystem::DestEntry* d = nav.LookupDestination(target);
  if (!d || !d->end_ref) return false;
  destination_ = target;
  wants_path_ = true;
  path_pending_ = true;
  return true;
}

bool NavMeshAgent::CalculatePath(Vector3 target, NavMeshPath& path) {
  path.ClearCorners();
  NavigationSystem& nav = NavigationSystem::Get();
  if (!nav.built() || !isActiveAndEnabled()) return false;
  if (!on_mesh_ || mesh_version_ != nav.mesh_version()) {
    if (!nav.PlaceAgent(*this, transform().position() - Vector3(0, baseOffset, 0))) return false;
    nav.WriteTransform(*this);
  }
  nav.FillPath(corridor_->first_poly(), PlanFrom(), target, path);
  return path.status != NavMeshPathStatus::PathInvalid;
}

bool NavMeshAgent::SetPath(const NavMeshPath& path) {
  NavigationSystem& nav = NavigationSystem::Get();
  if (path.status == NavMeshPathStatus::PathInvalid || path.polys_.empty() ||
      path.mesh_version_ != nav.mesh_version() || !isActiveAndEnabled())
    return false;
  if (!on_mesh_ || mesh_version_ != nav.mesh_version()) {
    if (!nav.PlaceAgent(*this, transform().position() - Vector3(0, baseOffset, 0))) return false;
    nav.WriteTransform(*this);
  }
  destination_ = path.end_;
  wants_path_ = true;
  arrived_ = settled_ = false;
  // Follow the path from the agent's polygon; an agent that left the path's polygons since it
  // was computed plans again to its end.
  const NavPolyRef cur = corridor_->first_poly();
  const auto n = static_cast<int>(path.polys_.size());
  int k = 0;
  while (k < n && path.polys_[static_cast<size_t>(k)] != cur) ++k;
  if (k == n) {
    path_pending_ = true;
    return true;
  }
  const Vector3 from = PlanFrom();
  corridor_->Reset(cur, &from.x);
  corridor_->SetCorridor(&path.end_.x, path.polys_.data() + k, n - k);
  has_path_ = true;
  path_pending_ = false;
  path_status_ = path.status;
  path_end_ = path.end_;
  corners_dirty_ = true;
  nav.UpdateRemaining(*this);
  return true;
}

void NavMeshAgent::ResetPath() {
  const Vector3 from = PlanFrom();
  if (on_mesh_) corridor_->Reset(corridor_->first_poly(), &from.x);
  has_path_ = path_pending_ = wants_path_ = false;
  arrived_ = settled_ = false;
  path_status_ = NavMeshPathStatus::PathInvalid;
  remaining_ = 0;
  ncorners_ = 0;
}

bool NavMeshAgent::Warp(Vector3 position) {
  NavigationSystem& nav = NavigationSystem::Get();
  if (!nav.built() || !isActiveAndEnabled()) return false;
  if (!nav.PlaceAgent(*this, position - Vector3(0, baseOffset, 0))) return false;
  velocity_ = Vector3::zero();
  nav.WriteTransform(*this);
  return true;
}

void NavMeshAgent::Move(Vector3 offset) {
  NavigationSystem& nav = NavigationSystem::Get();
  if (!nav.built() || !isActiveAndEnabled()) return;
  if (!on_mesh_ || mesh_version_ != nav.mesh_version()) {
    if (!nav.PlaceAgent(*this, transform().position() - Vector3(0, baseOffset, 0))) return;
  }
  if (on_link_) {  // crossing: off the surface
    npos_ += offset;
    nav.WriteTransform(*this);
    return;
  }
  const Vector3 to = npos_ + offset;
  corridor_->MovePosition(&to.x, nav.detour_query(), &nav.detour_filter());
  npos_ = V(corridor_->pos());
  corners_dirty_ = true;
  nav.WriteTransform(*this);
}

OffMeshLinkData NavMeshAgent::currentOffMeshLinkData() const {
  OffMeshLinkData d = link_;
  if (const OffMeshLink* link = d.offMeshLink.get()) d.activated = link->activated;
  return d;
}

void NavMeshAgent::CompleteOffMeshLink() {
  if (!on_link_) return;
  NavigationSystem& nav = NavigationSystem::Get();
  npos_ = link_.endPos;
  velocity_ = Vector3::zero();
  nav.FinishLink(*this);
  nav.WriteTransform(*this);
}

}  // namespace ht

/*
 * Passes each agent's calls on to its slot in the shared crowd; the component holds the slot
 * number and the game's settings, the crowd holds the state. The getters read that slot as the
 * last call or step left it. Calls that act on the surface first place the agent if it is off the
 * mesh or was placed on an older one, then change its record or corridor. SetDestination only
 * records a request and marks the path pending, without planning it.
 */
#include "platform/navigation/nav_mesh_agent.hpp"

#include "platform/game_object.hpp"
#include "platform/navigation/nav_crowd.hpp"
#include "platform/navigation/nav_tuning.hpp"
#include "platform/navigation/navigation_system.hpp"

namespace ht {

using namespace nav_tuning;

// The slot belongs to this component from here until the destructor frees it, so the crowd has to
// outlive its agents.
NavMeshAgent::NavMeshAgent() : crowd_(&NavigationSystem::Get().crowd()) {
  slot_ = crowd_->Create(*this);
}

NavMeshAgent::~NavMeshAgent() { crowd_->Free(slot_); }

const NavCrowdAgent& NavMeshAgent::state() const { return crowd_->agent(slot_); }
Vector3 NavMeshAgent::destination() const { return state().destination; }
float NavMeshAgent::remainingDistance() const { return state().remaining; }
Vector3 NavMeshAgent::velocity() const { return state().velocity; }
bool NavMeshAgent::pathPending() const { return state().path_pending; }
bool NavMeshAgent::hasPath() const { return state().has_path; }
NavMeshPathStatus NavMeshAgent::pathStatus() const { return state().path_status; }
bool NavMeshAgent::isOnNavMesh() const { return state().on_mesh; }
bool NavMeshAgent::isOnOffMeshLink() const { return state().on_link; }
Vector3 NavMeshAgent::pathEndPosition() const { return state().path_end; }
Vector3 NavMeshAgent::nextPosition() const { return state().npos; }

void NavMeshAgent::OnEnable() { crowd_->Enable(slot_); }

void NavMeshAgent::OnDisable() { crowd_->Disable(slot_); }

void NavMeshAgent::ExpectMore(size_t count) { crowd_->Reserve(count); }

// The calls below work on this agent's slot, after copying in what game code set on it where
// they use it.

bool NavMeshAgent::SetDestination(Vector3 target) {
  NavCrowd& crowd = *crowd_;
  if (!crowd.attached() || !isActiveAndEnabled()) return false;
  NavCrowdAgent& a = crowd.agents_[slot_];
  // A mesh version that differs means the mesh changed since placement, so the agent is placed
  // again before its corridor is relied on. Pull comes first because the transform pointer is set
  // along with the parameters.
  if (!a.on_mesh || a.mesh_version != crowd.mesh_version_) {
    crowd.Pull(slot_);
    if (!crowd.PlaceAgent(slot_, a.transform->position() - Vector3(0, baseOffset, 0))) return false;
    crowd.WriteTransform(slot_);
  }
  // The same destination again (sent every step by followers) costs nothing.
  if ((a.has_path || a.path_pending) &&
      (target - a.destination).sqrMagnitude() < kSameDestination * kSameDestination)
    return true;
  // A target the planner finds no polygon for is refused before anything is written, so the
  // earlier destination and path stay in force.
  const PathPlanner::Destination* d = crowd.planner_.LookupDestination(target);
  if (!d || !d->end_ref) return false;
  // has_path, remaining and path_end are not touched here, so they still describe the old path
  // while the new one is pending.
  a.destination = target;
  a.wants_path = true;
  a.path_pending = true;
  return true;
}

bool NavMeshAgent::CalculatePath(Vector3 target, NavMeshPath& path) {
  // Cleared before the checks, so a failed call does not leave the corners of an earlier path
  // behind.
  path.ClearCorners();
  NavCrowd& crowd = *crowd_;
  if (!crowd.attached() || !isActiveAndEnabled()) return false;
  crowd.Pull(slot_);
  const NavCrowdAgent& a = crowd.agents_[slot_];
  if (!a.on_mesh || a.mesh_version != crowd.mesh_version_) {
    if (!crowd.PlaceAgent(slot_, a.transform->position() - Vector3(0, baseOffset, 0))) return false;
    crowd.WriteTransform(slot_);
  }
  crowd.planner_.FillPath(crowd.corridors_[slot_].first_poly(), crowd.PlanFrom(slot_), target,
                          crowd.mesh_version_, path);
  return path.status != NavMeshPathStatus::PathInvalid;
}

bool NavMeshAgent::SetPath(const NavMeshPath& path) {
  NavCrowd& crowd = *crowd_;
  // Polygon references mean something only in the mesh they came from, so a path from another mesh
  // version is refused.
  if (path.status == NavMeshPathStatus::PathInvalid || path.polys_.empty() ||
      path.mesh_version_ != crowd.mesh_version_ || !crowd.attached() || !isActiveAndEnabled())
    return false;
  crowd.Pull(slot_);
  NavCrowdAgent& a = crowd.agents_[slot_];
  if (!a.on_mesh || a.mesh_version != crowd.mesh_version_) {
    if (!crowd.PlaceAgent(slot_, a.transform->position() - Vector3(0, baseOffset, 0))) return false;
    crowd.WriteTransform(slot_);
  }
  a.destination = path.end_;
  a.wants_path = true;
  a.arrived = a.settled = false;
  // Follow the path from the agent's polygon; an agent that left the path's polygons since it
  // was computed plans again to its end.
  NavCorridor& corridor = crowd.corridors_[slot_];
  const NavPolyRef cur = corridor.first_poly();
  const auto n = static_cast<int>(path.polys_.size());
  // The part already walked is cut off: with polygons 5, 8, 9, 12 and the agent on 9, k is 2 and
  // the corridor becomes 9, 12.
  int k = 0;
  while (k < n && path.polys_[static_cast<size_t>(k)] != cur) ++k;
  if (k == n) {
    // Still a success for the caller: destination and wants_path are set above, and the pending
    // flag asks for a fresh plan to the same end.
    a.path_pending = true;
    return true;
  }
  const Vector3 from = crowd.PlanFrom(slot_);
  // The corridor is first reset to the agent's polygon and position, and only then given the
  // remaining polygons, which begin with that same one.
  corridor.Reset(cur, &from.x);
  corridor.SetCorridor(&path.end_.x, path.polys_.data() + k, n - k);
  a.has_path = true;
  a.path_pending = false;
  a.path_status = path.status;
  a.path_end = path.end_;
  a.corners.dirty = true;
  crowd.UpdateRemaining(slot_);
  return true;
}

// Unlike the other calls this works with the crowd detached or the agent disabled. The corridor
// shrinks to the polygon the agent stands on, so it keeps its place on the mesh. Clearing
// wants_path keeps a later placement from planning to the old destination, which itself stays
// readable.
void NavMeshAgent::ResetPath() {
  NavCrowd& crowd = *crowd_;
  NavCrowdAgent& a = crowd.agents_[slot_];
  const Vector3 from = crowd.PlanFrom(slot_);
  NavCorridor& corridor = crowd.corridors_[slot_];
  if (a.on_mesh) corridor.Reset(corridor.first_poly(), &from.x);
  a.has_path = a.path_pending = a.wants_path = false;
  a.arrived = a.settled = false;
  a.path_status = NavMeshPathStatus::PathInvalid;
  a.remaining = 0;
  a.corners.n = 0;
}

bool NavMeshAgent::Warp(Vector3 position) {
  NavCrowd& crowd = *crowd_;
  if (!crowd.attached() || !isActiveAndEnabled()) return false;
  crowd.Pull(slot_);
  // `position` is meant for the transform, which sits baseOffset above the surface: y = 3 with an
  // offset of 0.5 looks for the mesh at 2.5. If no place is found, the velocity is left as it was.
  if (!crowd.PlaceAgent(slot_, position - Vector3(0, baseOffset, 0))) return false;
  crowd.agents_[slot_].velocity = Vector3::zero();
  crowd.WriteTransform(slot_);
  return true;
}

void NavMeshAgent::Move(Vector3 offset) {
  NavCrowd& crowd = *crowd_;
  if (!crowd.attached() || !isActiveAndEnabled()) return;
  crowd.Pull(slot_);
  NavCrowdAgent& a = crowd.agents_[slot_];
  if (!a.on_mesh || a.mesh_version != crowd.mesh_version_) {
    // No transform write is needed here, as both ways on from this point end with one.
    if (!crowd.PlaceAgent(slot_, a.transform->position() - Vector3(0, baseOffset, 0))) return;
  }
  if (a.on_link) {  // crossing: off the surface
    a.npos += offset;
    crowd.WriteTransform(slot_);
    return;
  }
  NavCorridor& corridor = crowd.corridors_[slot_];
  const Vector3 to = a.npos + offset;
  corridor.MovePosition(&to.x, crowd.query_, &crowd.filter_);
  // The corridor decides where the agent ends up, so npos is read back from it and can differ from
  // `to`.
  a.npos = V(corridor.pos());
  a.corners.dirty = true;
  crowd.WriteTransform(slot_);
}

OffMeshLinkData NavMeshAgent::currentOffMeshLinkData() const {
  OffMeshLinkData d = crowd_->link(slot_);
  // The stored copy was marked activated on entering the link, so the flag is read again from the
  // component while that still exists.
  if (const OffMeshLink* link = d.offMeshLink.get()) d.activated = link->activated;
  return d;
}

void NavMeshAgent::CompleteOffMeshLink() {
  NavCrowd& crowd = *crowd_;
  NavCrowdAgent& a = crowd.agents_[slot_];
  if (!a.on_link) return;
  crowd.Pull(slot_);
  // endPos must be read before FinishLink, which clears the slot's link data.
  a.npos = crowd.link(slot_).endPos;
  a.velocity = Vector3::zero();
  crowd.FinishLink(slot_);
  crowd.WriteTransform(slot_);
}

}  // namespace ht

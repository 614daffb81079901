// The crowd's agents on off-mesh links: stepping onto a link when its start is reached, crossing
// it straight at full speed (or waiting for game code to move them), stepping off at its end.
// No steering and no separation while on it.

#include <DetourNavMesh.h>

#include "platform/navigation/nav_crowd.hpp"
#include "platform/navigation/nav_tuning.hpp"

namespace ht {

using namespace nav_tuning;

bool NavCrowd::EnterLink(uint32_t s, Vector3 start, const dtNavMeshQuery* q) {
  NavCrowdAgent& a = agents_[s];
  NavCorridor& c = corridors_[s];
  c.MovePosition(F(start), q, &filter_);
  a.npos = V(c.pos());
  // As DetourCrowd does: the corridor skips over the link and goes on from its end.
  NavPolyRef refs[2];
  float from[3], to[3];
  if (!c.MoveOverOffMeshLink(a.corners.link, refs, from, to, query_)) {
    a.corners.dirty = true;
    return false;
  }
  a.on_link = true;
  OffMeshLinkData& l = links_[s];
  l = {};
  l.valid = true;
  l.activated = true;
  l.startPos = V(from);
  l.endPos = V(to);
  if (const dtOffMeshConnection* con = mesh_->getOffMeshConnectionByRef(refs[1]);
      con && con->userId < built_links_.size())
    l.offMeshLink = built_links_[con->userId];
  a.corners.n = 0;
  a.corners.dirty = true;
  a.arrived = a.settled = false;
  if (!a.params.autoTraverseOffMeshLink) a.velocity = Vector3::zero();
  return true;
}

void NavCrowd::Traverse(uint32_t s, float dt) {
  NavCrowdAgent& a = agents_[s];
  if (a.params.autoTraverseOffMeshLink && !a.params.isStopped) {
    // Straight to the end at full speed.
    const Vector3 d = links_[s].endPos - a.npos;
    const float len = d.magnitude(), step = a.params.speed * dt;
    a.velocity = len > 1e-6f ? d * (a.params.speed / len) : Vector3::zero();
    if (len <= step) {
      a.npos = links_[s].endPos;
      FinishLink(s);
    } else {
      a.npos += d * (step / len);
    }
  } else {
    a.velocity = Vector3::zero();  // waits for game code to cross
  }
  if (a.on_link) UpdateRemaining(s);
  Face(s, dt);
  WriteTransform(s);
}

void NavCrowd::FinishLink(uint32_t s) {
  agents_[s].on_link = false;
  links_[s] = {};
  agents_[s].corners.dirty = true;
  UpdateRemaining(s);
}

}  // namespace ht

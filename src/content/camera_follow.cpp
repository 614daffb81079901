#include "content/camera_follow.hpp"

#include <cmath>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/portable_math.hpp"

namespace ht::arena_content {

Transform* CameraFollow::Followed() const {
  if (target) return target.get();
  GameManager* gm = GameManager::instance.get();
  if (!gm || gm->TeamSettings.empty()) return nullptr;
  AgentController* leader = gm->TeamSettings[0].TargetSpawn.get();
  return leader ? &leader->transform() : nullptr;
}

int CameraFollow::Crowd() const {
  if (crowd) return crowd();
  GameManager* gm = GameManager::instance.get();
  if (!gm || gm->TeamSettings.empty()) return 0;
  return gm->CrowdSize(0);
}

Vector3 CameraFollow::Wanted(const Transform& t) const {
  const float pull = pullBackPerSqrtFollower * std::sqrt(static_cast<float>(Crowd()));
  return t.position() + Vector3(0, height + pull, -(distance + pull));
}

void CameraFollow::Snap() {
  Transform* t = Followed();
  if (!t) return;
  transform().SetPosition(Wanted(*t));
  transform().LookAt(t->position());
}

void CameraFollow::LateUpdate() {
  Transform* t = Followed();
  if (!t) return;
  const Vector3 wanted = Wanted(*t);
  const float dt = Time::deltaTime();
  // Frame-rate independent easing: the share of the gap closed this frame.
  const float k = smoothing <= 0 ? 1.0f : 1.0f - pmath::Exp(-smoothing * dt);
  const Vector3 now = transform().position();
  transform().SetPosition(now + (wanted - now) * k);
  transform().LookAt(t->position());
}

}  // namespace ht::arena_content

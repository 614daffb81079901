#include "content/camera_follow.hpp"

#include <algorithm>
#include <cmath>

#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/joystick.hpp"
#include "platform/portable_math.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/looks.hpp"

namespace ht::arena_content {

namespace {
/// The eye aims at the chest of a figure standing at the target, world units above its feet.
constexpr float kAimHeight = 1.2f;
/// The menu's eye, lower and nearer, as the skin model in front of the camera is set out for:
/// world units above and behind the target with no crowd, and both again per square root of a
/// follower. The stick always turns with this eye's heading.
constexpr float kMenuHeight = 22, kMenuDistance = 16, kMenuPullBack = 2.2f;
}  // namespace

Transform* CameraFollow::Followed() const {
  if (target) return target.get();
  GameManager* gm = GameManager::instance.get();
  if (!gm || gm->TeamSettings.empty()) return nullptr;
  AgentController* leader = gm->TeamSettings[0].TargetSpawn.get();
  return leader ? &leader->transform() : nullptr;
}

int CameraFollow::Crowd() const {
  if (crowdSize) return crowdSize();
  GameManager* gm = GameManager::instance.get();
  if (!gm || gm->TeamSettings.empty()) return 0;
  return gm->CrowdSize(0);
}

float CameraFollow::Aspect() const {
  const Camera* cam = GetComponent<Camera>();
  return cam ? cam->aspect() : 16.0f / 9.0f;
}

float CameraFollow::CrowdRadius(int crowd) {
  // A crowd packs about one creature per square unit round its leader, and trails a little.
  return 2 + 0.6f * std::sqrt(static_cast<float>(std::max(crowd, 0)));
}

float CameraFollow::ViewDistance(int crowd, float aspect) const {
  const float base = std::sqrt(height * height + distance * distance);
  const float d =
      base + pullBackPerSqrtFollower * std::sqrt(static_cast<float>(std::max(crowd, 0)));
  // On a screen taller than wide, the view across shrinks with the width: stand further back,
  // by the square root so the figures do not shrink to nothing.
  return aspect > 0 && aspect < 1 ? d / std::sqrt(aspect) : d;
}

Vector3 CameraFollow::Eye(Vector3 at, float viewDistance) const {
  const Vector3 back = Vector3(0, height, -distance).normalized();
  return at + back * viewDistance;
}

bool CameraFollow::InRound() const {
  if (playing) return playing();
  const GameManager* gm = GameManager::instance.get();
  return gm && gm->StartRound;
}

void CameraFollow::Aim(Vector3 at, int crowd) {
  transform().LookAt(at + Vector3(0, kAimHeight * play_, 0));
  if (Camera* cam = GetComponent<Camera>())
    cam->fieldOfView = Mathf::Lerp(menuFieldOfView, fieldOfView, play_);
  KeepInSight* sight = GetComponent<KeepInSight>();
  if (!sight) sight = gameObject().AddComponent<KeepInSight>();
  sight->point = at;
  sight->radius = CrowdRadius(crowd);
}

Vector3 CameraFollow::Head(Vector3 at, int crowd, bool snap) {
  const float pull = kMenuPullBack * std::sqrt(static_cast<float>(crowd));
  const Vector3 wanted = at + Vector3(0, kMenuHeight + pull, -(kMenuDistance + pull));
  if (snap) {
    heading_eye_ = wanted;
  } else {
    const float dt = Time::deltaTime();
    const float k = smoothing <= 0 ? 1.0f : 1.0f - pmath::Exp(-smoothing * dt);
    heading_eye_ = heading_eye_ + (wanted - heading_eye_) * k;
  }
  StickHeading* heading = GetComponent<StickHeading>();
  if (!heading) heading = gameObject().AddComponent<StickHeading>();
  const Vector3 d = at - heading_eye_;
  if (d.sqrMagnitude() > 1e-12f)
    heading->forward = Quaternion::LookRotation(d, Vector3::up()) * Vector3::forward();
  return wanted;
}

void CameraFollow::Snap() {
  Transform* t = Followed();
  if (!t) return;
  const int crowd = Crowd();
  play_ = InRound() ? 1.0f : 0.0f;
  pulled_ = ViewDistance(crowd, Aspect());
  const Vector3 menu = Head(t->position(), crowd, true);
  transform().SetPosition(Vector3::Lerp(menu, Eye(t->position(), pulled_), play_));
  Aim(t->position(), crowd);
}

void CameraFollow::LateUpdate() {
  Transform* t = Followed();
  if (!t) return;
  const int crowd = Crowd();
  const float dt = Time::deltaTime();
  // Frame-rate independent easing: the share of the gap closed this frame.
  auto share = [dt](float rate) { return rate <= 0 ? 1.0f : 1.0f - pmath::Exp(-rate * dt); };
  const float want = ViewDistance(crowd, Aspect());
  pulled_ = pulled_ < 0 ? want : pulled_ + (want - pulled_) * share(pullSmoothing);
  play_ += ((InRound() ? 1.0f : 0.0f) - play_) * share(pullSmoothing);
  const Vector3 menu = Head(t->position(), crowd, false);
  const Vector3 wanted = Vector3::Lerp(menu, Eye(t->position(), pulled_), play_);
  const Vector3 now = transform().position();
  transform().SetPosition(now + (wanted - now) * share(smoothing));
  Aim(t->position(), crowd);
}

}  // namespace ht::arena_content

#include "campaign/hp_show.hpp"

#include "platform/game_object.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/screen.hpp"
#include "platform/ui/gui.hpp"

namespace ht::campaign {

namespace {
constexpr float kAnchorHeight = 2;       ///< world units above the unit's position
constexpr float kShowSeconds = 3;        ///< how long one hit or heal shows the bar
constexpr float kReferenceWidth = 1280;  ///< screen width at which full health 100 is 50 px wide
}  // namespace

void HPshow::Start() {
  cameraOBJ = GameObject::FindWithTag("MainCamera");
  StartCoroutine(waitHP());
}

Routine HPshow::waitHP() {
  co_await WaitForSeconds(0.1f);
  HPAll = HP;
}

void HPshow::hit(float HPdown) {
  HP = HP - HPdown;
  if (HP <= 0) {
    HP = 0;
    bloodPlayDO = false;
    return;
  }
  bloodPlayDO = true;
  StartCoroutine(waitBloodPlay());
}

void HPshow::recover() {
  bloodPlayDO = true;
  StartCoroutine(waitBloodPlay());
}

// Each call starts its own wait and each wait hides the bar: a run of hits shows it for 3 s
// from the first.
Routine HPshow::waitBloodPlay() {
  co_await WaitForSeconds(kShowSeconds);
  bloodPlayDO = false;
}

void HPshow::OnGUI() {
  if (!bloodPlayDO) return;
  const Camera* cam = cameraOBJ ? cameraOBJ->GetComponent<Camera>() : nullptr;
  if (!cam) return;
  const Vector3 anchor =
      cam->WorldToScreenPoint(transform().position() + Vector3{0, kAnchorHeight, 0});
  // A unit behind the camera would come out mirrored onto the screen, where no unit stands.
  if (anchor.z <= 0) return;
  const float gx = anchor.x;
  const float gy = static_cast<float>(Screen::height()) - anchor.y;
  const float W = static_cast<float>(Screen::width()) * HPAll * 0.5f / kReferenceWidth;
  const float H = W / 10;
  if (HP < 0) HP = 0;
  GUI::DrawTexture({gx - W / 2, gy - H, W, H}, blood_black);
  // Before full health is known (the first 0.1 s) the bar has no width, and neither has its fill.
  const float fill = HPAll > 0 ? W * HP / HPAll : 0;
  GUI::DrawTexture({gx - W / 2, gy - H, fill, H}, isPlayer ? blood_red : blood_green);
}

}  // namespace ht::campaign

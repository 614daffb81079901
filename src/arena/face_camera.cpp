/*
 * SetAnimText starts the clip that keeps the text up. Update turns it to the camera while the clip
 * plays, then switches off object and component, so each showing must enable both again.
 */
#include "arena/face_camera.hpp"

#include "arena/meta_data_team.hpp"
#include "platform/animation/animation_clip_player.hpp"
#include "platform/game_object.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/world_text.hpp"

namespace ht {

void FaceCamera::Start() { m_Camera = Camera::main(); }

void FaceCamera::SetAnimText(Color cl) {
  if (TextAdd) TextAdd->color = cl;
  if (Anim) Anim->Play("TextAnimation");
}

void FaceCamera::Update() {
  if (Anim && Anim->IsPlaying("TextAnimation")) {
    if (Camera* cam = m_Camera.get()) FaceTowardCamera(transform(), *cam);
    return;
  }
  gameObject().SetActive(false);
  set_enabled(false);
}

}  // namespace ht

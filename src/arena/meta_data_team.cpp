/*
 * Fills in a team's billboard and turns it each frame to match the orientation of the camera found
 * in Start. Every part is optional: an unset reference is skipped.
 */
#include "arena/meta_data_team.hpp"

#include <string>

#include "platform/game_object.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/screen_edge_indicator.hpp"
#include "platform/ui/world_text.hpp"

namespace ht {

void FaceTowardCamera(Transform& t, const Camera& camera) {
  const Transform& cam = camera.transform();
  // Look at the point one unit ahead along the camera's forward, with the camera's up.
  t.LookAt(t.position() + cam.forward(), cam.up());
}

// Looked up once, so Update keeps following this camera even if another becomes the main one.
void MetaDataTeam::Start() { m_Camera = Camera::main(); }

void MetaDataTeam::Update() {
  if (Camera* cam = m_Camera.get()) FaceTowardCamera(transform(), *cam);
}

void MetaDataTeam::ShowTeam(const std::string& name, Color color, int crowd) {
  if (TextMesh* t = MetaInfos.TeamName.get()) {
    t->text = name;
    t->color = color;
  }
  // Sets only the counter on the billboard; the screen-edge label changes through
  // SetIndicatorLabel alone.
  SetCounter(crowd);
  if (SpriteRenderer* s = MetaInfos.Back.get()) s->color = color;
  if (SpriteRenderer* s = MetaInfos.Triangle.get()) s->color = color;
}

void MetaDataTeam::SetCounter(int crowd) {
  if (TextMesh* t = MetaInfos.TeamCounter.get()) t->text = std::to_string(crowd);
}

void MetaDataTeam::SetIndicatorLabel(int crowd) {
  if (ScreenEdgeIndicator* i = MetaInfos.HUDElement.get()) i->label = std::to_string(crowd);
}

}  // namespace ht

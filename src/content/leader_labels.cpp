#include "content/leader_labels.hpp"

#include <algorithm>
#include <cmath>

#include "arena/agent_controller.hpp"
#include "arena/meta_data_team.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/portable_math.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/looks.hpp"
#include "platform/world.hpp"

namespace ht::arena_content {

namespace {
// A board's parts at scale 1, world units from its origin (see the creature's billboard): the
// plate 2.2 wide from 0.425 below to 0.825 above, the pointer's tip 0.65 below.
constexpr float kHalfWidth = 1.1f, kTop = 0.825f, kTip = 0.65f, kPlateHeight = 1.25f;
/// A figure's height at scale 1, world units.
constexpr float kFigureHeight = 2.0f;
}  // namespace

void LeaderLabels::Collect(const Camera& cam) {
  placed_.clear();
  const float w = static_cast<float>(cam.pixelWidth()), h = static_cast<float>(cam.pixelHeight());
  const float tanHalf = pmath::Tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad);
  const float plate = plateShare * std::min(w, h);  // pixels
  const ComponentSpan<MetaDataTeam> boards =
      Engine::current().world().ComponentsOfType<MetaDataTeam>();
  for (size_t i = 0; i < boards.size(); ++i) {
    MetaDataTeam* board = boards[i];
    const GameObject* o = boards.owner(i);
    if (!board || !o || !o->activeInHierarchy()) continue;
    const Transform* leader = board->transform().parent();
    if (!leader) continue;
    const Figure* figure = leader->gameObject().GetComponent<Figure>();
    const float tall = kFigureHeight * (figure ? figure->scale : 1.0f);
    const Vector3 head = leader->position() + Vector3(0, tall, 0);
    const Vector3 p = cam.WorldToScreenPoint(head);
    if (p.z <= cam.nearClipPlane) continue;  // behind the camera: left as it is
    Placed e;
    e.board = board;
    e.depth = p.z;
    e.perUnit = h / (2 * p.z * tanHalf);
    e.scale = Mathf::Clamp(plate / (kPlateHeight * e.perUnit), 0.5f, 8.0f);
    e.head = {p.x, p.y};
    const float unit = e.scale * e.perUnit;  // pixels per board unit
    e.x0 = p.x - kHalfWidth * unit;
    e.x1 = p.x + kHalfWidth * unit;
    e.y0 = p.y + gap;
    e.y1 = e.y0 + (kTip + kTop) * unit;
    const AgentController* agent = leader->gameObject().GetComponent<AgentController>();
    e.player = agent && agent->PlayerControl;
    placed_.push_back(e);
  }
}

void LeaderLabels::Separate() {
  // The player's first, then the nearest: later ones give way upwards.
  std::sort(placed_.begin(), placed_.end(), [](const Placed& a, const Placed& b) {
    if (a.player != b.player) return a.player;
    return a.depth < b.depth;
  });
  for (size_t i = 1; i < placed_.size(); ++i) {
    Placed& e = placed_[i];
    // Each pass lifts the label over one it overlaps; a handful of leaders settle in as many.
    for (size_t pass = 0; pass < i; ++pass) {
      bool moved = false;
      for (size_t k = 0; k < i; ++k) {
        const Placed& o = placed_[k];
        if (e.x1 <= o.x0 || e.x0 >= o.x1 || e.y1 <= o.y0 || e.y0 >= o.y1) continue;
        const float up = o.y1 + gap - e.y0;
        e.y0 += up;
        e.y1 += up;
        moved = true;
      }
      if (!moved) break;
    }
  }
}

void LeaderLabels::LateUpdate() {
  const Camera* cam = GetComponent<Camera>();
  if (!cam) return;
  Collect(*cam);
  Separate();
  const Vector3 up = cam->transform().up();
  for (const Placed& e : placed_) {
    Transform& t = e.board->transform();
    t.SetLocalScale({e.scale, e.scale, e.scale});
    // The board's origin sits its pointer's length above the box's bottom, at the head's depth.
    const float lift = (e.y0 - e.head.y) / e.perUnit + kTip * e.scale;
    const Transform* leader = t.parent();
    const Figure* figure = leader->gameObject().GetComponent<Figure>();
    const float tall = kFigureHeight * (figure ? figure->scale : 1.0f);
    t.SetPosition(leader->position() + Vector3(0, tall, 0) + up * lift);
  }
}

}  // namespace ht::arena_content

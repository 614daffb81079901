#include "app/render/scene_gather.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "app/render/scene_meshes.hpp"
#include "arena/agent_controller.hpp"
#include "arena/game_manager.hpp"
#include "arena/meta_data_team.hpp"
#include "arena/projectile_actor.hpp"
#include "content/arena_creature.hpp"
#include "content/arena_looks.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/navigation/nav_mesh_source.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/world_text.hpp"
#include "platform/world.hpp"

namespace ht::render {

using arena_content::BuildingLook;
using arena_content::CreatureLook;
using arena_content::ParkLook;
using arena_content::RankEffectLook;
using arena_content::SkinPreview;
using arena_content::TreeLook;

namespace {

constexpr Color kAsphalt{0.30f, 0.31f, 0.33f, 1};
constexpr Color kPavement{0.66f, 0.65f, 0.62f, 1};
constexpr Color kPlainBox{0.72f, 0.70f, 0.66f, 1};
constexpr Color kTrunk{0.42f, 0.30f, 0.20f, 1};
constexpr Color kPuddle{0.55f, 0.04f, 0.05f, 1};
constexpr float kPavementMargin = 1.2f;  // world units of pavement round a building

/// Clothes of the civilian looks: casual, office, worker, student, elder.
struct CivilianPalette {
  Color skin, shirt, pants, hair;
};
constexpr CivilianPalette kCivilians[] = {
    {{0.96f, 0.78f, 0.62f, 1}, {0.90f, 0.36f, 0.22f, 1}, {0.24f, 0.34f, 0.62f, 1}, {0.40f, 0.26f, 0.14f, 1}},
    {{0.86f, 0.66f, 0.50f, 1}, {0.94f, 0.94f, 0.96f, 1}, {0.22f, 0.23f, 0.27f, 1}, {0.10f, 0.08f, 0.07f, 1}},
    {{0.70f, 0.50f, 0.34f, 1}, {1.00f, 0.58f, 0.10f, 1}, {0.16f, 0.22f, 0.40f, 1}, {0.98f, 0.84f, 0.12f, 1}},
    {{0.98f, 0.82f, 0.70f, 1}, {0.56f, 0.30f, 0.72f, 1}, {0.70f, 0.62f, 0.44f, 1}, {0.92f, 0.80f, 0.42f, 1}},
    {{0.92f, 0.74f, 0.62f, 1}, {0.82f, 0.74f, 0.58f, 1}, {0.42f, 0.30f, 0.22f, 1}, {0.82f, 0.82f, 0.84f, 1}},
};
/// Zombie skins 1..8: a greenish tint each, with the torn trousers and hair that go with it.
constexpr CivilianPalette kZombies[] = {
    {{0.56f, 0.74f, 0.44f, 1}, {}, {0.30f, 0.26f, 0.22f, 1}, {0.20f, 0.24f, 0.14f, 1}},
    {{0.46f, 0.64f, 0.52f, 1}, {}, {0.22f, 0.26f, 0.34f, 1}, {0.16f, 0.16f, 0.16f, 1}},
    {{0.64f, 0.72f, 0.38f, 1}, {}, {0.36f, 0.30f, 0.20f, 1}, {0.34f, 0.24f, 0.12f, 1}},
    {{0.52f, 0.68f, 0.62f, 1}, {}, {0.26f, 0.24f, 0.30f, 1}, {0.58f, 0.58f, 0.56f, 1}},
    {{0.68f, 0.76f, 0.54f, 1}, {}, {0.40f, 0.22f, 0.20f, 1}, {0.12f, 0.10f, 0.08f, 1}},
    {{0.40f, 0.58f, 0.38f, 1}, {}, {0.20f, 0.20f, 0.22f, 1}, {0.44f, 0.30f, 0.18f, 1}},
    {{0.60f, 0.66f, 0.60f, 1}, {}, {0.30f, 0.32f, 0.22f, 1}, {0.26f, 0.10f, 0.08f, 1}},
    {{0.50f, 0.70f, 0.30f, 1}, {}, {0.34f, 0.18f, 0.30f, 1}, {0.86f, 0.86f, 0.80f, 1}},
};
/// Team colours when no GameManager holds the teams (previews, bare scenes).
constexpr Color kFallbackTeams[] = {{0.20f, 0.80f, 0.25f, 1}, {0.90f, 0.15f, 0.15f, 1},
                                    {0.15f, 0.35f, 0.95f, 1}, {0.98f, 0.85f, 0.10f, 1},
                                    {0.62f, 0.20f, 0.85f, 1}, {1.00f, 0.50f, 0.05f, 1}};
/// Rank effect colours from the first rank up.
constexpr Color kRankColors[] = {{0.85f, 0.55f, 0.25f, 1}, {0.80f, 0.86f, 0.95f, 1},
                                 {1.00f, 0.82f, 0.20f, 1}, {0.30f, 0.95f, 0.55f, 1},
                                 {0.35f, 0.85f, 1.00f, 1}, {1.00f, 0.30f, 0.45f, 1}};

template <class T, size_t N>
const T& Pick(const T (&table)[N], int i) {
  const size_t n = N;
  return table[static_cast<size_t>(i < 0 ? -i : i) % n];
}

uint8_t Byte(float v) { return static_cast<uint8_t>(Mathf::Clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
void Pack(uint8_t out[4], Color c, float alpha) {
  out[0] = Byte(c.r);
  out[1] = Byte(c.g);
  out[2] = Byte(c.b);
  out[3] = Byte(alpha);
}

float YawOf(Vector3 forward) { return std::atan2(forward.x, forward.z); }

template <class T>
const T& Pick(const std::vector<T>& table, int i) {
  return table[static_cast<size_t>(i < 0 ? -i : i) % table.size()];
}

inline void Prefetch(const void* p) {
  if (p) __builtin_prefetch(p);
}

PackedLook PackLook(const CivilianPalette& c, bool zombie) {
  PackedLook p;
  Pack(p.skin, c.skin, zombie ? 1.0f : 0.0f);  // the alpha tells the shader to hold the arms out
  // Zombies without a team wear rags of their own skin's hue.
  Pack(p.shirt, zombie ? Color::Lerp(c.skin, {0.45f, 0.42f, 0.36f, 1}, 0.6f) : c.shirt, 1);
  Pack(p.pants, c.pants, 1);
  Pack(p.hair, c.hair, 0);
  return p;
}

const std::vector<PackedLook>& CivilianLooks() {
  static const std::vector<PackedLook> looks = [] {
    std::vector<PackedLook> v;
    for (const CivilianPalette& c : kCivilians) v.push_back(PackLook(c, false));
    return v;
  }();
  return looks;
}

const std::vector<PackedLook>& ZombieLooks() {
  static const std::vector<PackedLook> looks = [] {
    std::vector<PackedLook> v;
    for (const CivilianPalette& c : kZombies) v.push_back(PackLook(c, true));
    return v;
  }();
  return looks;
}

const std::vector<PackedColor>& FallbackTeamColors() {
  static const std::vector<PackedColor> colors = [] {
    std::vector<PackedColor> v;
    for (const Color& c : kFallbackTeams) Pack(v.emplace_back().rgba, c, 1);
    return v;
  }();
  return colors;
}

}  // namespace

SceneGather::SceneGather() = default;
SceneGather::~SceneGather() = default;

int SceneGather::instance_count() const {
  size_t n = figures_.size();
  for (const auto& p : props_) n += p.size();
  return static_cast<int>(n);
}

void SceneGather::Gather(int width, int height) {
  for (auto& p : props_) p.clear();
  figures_.clear();
  view_.has_camera = false;
  if (!Engine::exists()) return;
  World& world = Engine::current().world();
  PairScenery(world);
  if (!SetUpView(width, height)) return;
  GatherScenery(world);
  GatherCreatures(world);
  GatherBoards(world);
  GatherEffects(world);
}

// ---------------------------------------------------------------------------------------------
// Finding what to draw

void SceneGather::PairScenery(World& world) {
  const ComponentSpan<NavMeshSource> boxes = world.ComponentsOfType<NavMeshSource>();
  const ComponentSpan<BuildingLook> buildings = world.ComponentsOfType<BuildingLook>();
  const ComponentSpan<TreeLook> trees = world.ComponentsOfType<TreeLook>();
  if (boxes.stamp() == box_stamp_ && buildings.stamp() == building_stamp_ && trees.stamp() == tree_stamp_) return;
  // A scene load or a new prop: the town's few hundred boxes are paired again.
  box_stamp_ = boxes.stamp();
  building_stamp_ = buildings.stamp();
  tree_stamp_ = trees.stamp();
  buildings_.clear();
  trees_.clear();
  plain_boxes_.clear();
  for (size_t i = 0; i < boxes.size(); ++i) {
    const NavMeshSource* s = boxes[i];
    if (!s) continue;
    if (const BuildingLook* b = s->GetComponent<BuildingLook>()) {
      buildings_.push_back({s, b});
    } else if (const TreeLook* t = s->GetComponent<TreeLook>()) {
      trees_.push_back({s, t});
    } else {
      plain_boxes_.push_back(s);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Camera

bool SceneGather::SetUpView(int width, int height) {
  Camera* cam = Camera::main();
  if (!cam) return false;
  const Transform& t = cam->transform();
  Vector3 eye = t.position();
  if (auto* shake = cam->GetComponent<CameraShake>()) eye += shake->offset();
  const Quaternion q = t.rotation();
  const Vector3 r = q * Vector3::right(), u = q * Vector3::up(), f = q * Vector3::forward();
  const float aspect = static_cast<float>(std::max(width, 1)) / static_cast<float>(std::max(height, 1));
  const float n = std::max(cam->nearClipPlane, 0.01f);
  const float fa = std::max(cam->farClipPlane, n + 0.01f);
  const float fy = 1.0f / std::tan(cam->fieldOfView * 0.5f * Mathf::Deg2Rad);
  const float a = (fa + n) / (fa - n), b = -2 * fa * n / (fa - n);
  // Rows of world → camera (x right, y up, z forward), then the projection looking along +z.
  const float v0[4] = {r.x, r.y, r.z, -Vector3::Dot(r, eye)};
  const float v1[4] = {u.x, u.y, u.z, -Vector3::Dot(u, eye)};
  const float v2[4] = {f.x, f.y, f.z, -Vector3::Dot(f, eye)};
  float rows[4][4];
  for (int c = 0; c < 4; ++c) {
    rows[0][c] = fy / aspect * v0[c];
    rows[1][c] = fy * v1[c];
    rows[2][c] = a * v2[c] + (c == 3 ? b : 0);
    rows[3][c] = v2[c];
  }
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) view_.view_proj[c * 4 + row] = rows[row][c];
  // Frustum planes, inside where a·p + d ≥ 0.
  for (int k = 0; k < 3; ++k)
    for (int s = 0; s < 2; ++s) {
      float* p = planes_[k * 2 + s];
      const float sign = s == 0 ? 1.0f : -1.0f;
      for (int c = 0; c < 4; ++c) p[c] = rows[3][c] + sign * rows[k][c];
      const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      if (len > 0)
        for (int c = 0; c < 4; ++c) p[c] /= len;
    }
  view_.has_camera = true;
  view_.eye = eye;
  view_.right = r;
  view_.up = u;
  view_.forward = f;
  view_.background = cam->backgroundColor;
  view_.far_plane = fa;
  view_.time = Time::time();
  return true;
}

bool SceneGather::Visible(Vector3 c, float radius) const {
  for (const auto& p : planes_)
    if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Props

void SceneGather::AddProp(PropMesh m, Vector3 center, float yaw, Vector3 size, PropStyle style,
                          Color c, Color c2, float floors, float pulse) {
  PropInstance& p = props_[static_cast<int>(m)].push();
  p.center[0] = center.x;
  p.center[1] = center.y;
  p.center[2] = center.z;
  p.yaw = yaw;
  p.size[0] = size.x;
  p.size[1] = size.y;
  p.size[2] = size.z;
  p.style = static_cast<float>(static_cast<int>(style));
  Pack(p.color, c, c.a);
  Pack(p.color2, c2, c2.a);
  p.floors = floors;
  p.pulse = pulse;
}

void SceneGather::GatherScenery(World& world) {
  for (const NavMeshSource* s : plain_boxes_) {
    if (!s->isActiveAndEnabled()) continue;
    const bool ground = s->kind == NavMeshSource::Kind::Ground;
    if (!ground && !Visible(s->center, s->size.magnitude() * 0.5f)) continue;
    AddProp(PropMesh::Box, s->center, 0, s->size, PropStyle::Lit, ground ? kAsphalt : kPlainBox);
  }

  const ComponentSpan<ParkLook> parks = world.ComponentsOfType<ParkLook>();
  for (size_t i = 0; i < parks.size(); ++i) {
    const ParkLook* p = parks[i];
    if (!p || !p->isActiveAndEnabled()) continue;
    // A thin slab just above the asphalt.
    AddProp(PropMesh::Box, {p->center.x, p->center.y + 0.03f, p->center.z}, 0, {p->size.x, 0.06f, p->size.y},
            PropStyle::Lit, p->ground);
  }

  for (const Building& b : buildings_) {
    const NavMeshSource* s = b.box;
    const BuildingLook* look = b.look;
    if (!look->isActiveAndEnabled()) continue;
    if (!Visible(s->center, s->size.magnitude() * 0.5f + kPavementMargin)) continue;
    const PropStyle style = look->windows == BuildingLook::Windows::Rows      ? PropStyle::WindowRows
                            : look->windows == BuildingLook::Windows::Grid    ? PropStyle::WindowGrid
                            : look->windows == BuildingLook::Windows::Tall    ? PropStyle::WindowTall
                            : look->windows == BuildingLook::Windows::Shopfront ? PropStyle::Shopfront
                                                                               : PropStyle::Lit;
    // Lit plain walls still take the roof colour on top through the window styles' code path,
    // so buildings without windows use Rows with no floors.
    const bool none = style == PropStyle::Lit;
    AddProp(PropMesh::Box, s->center, 0, s->size, none ? PropStyle::WindowRows : style, look->wall, look->roof,
            none ? 0.0f : static_cast<float>(std::max(1, look->floors)));
    const float base = s->center.y - s->size.y * 0.5f;
    AddProp(PropMesh::Box, {s->center.x, base + 0.06f, s->center.z}, 0,
            {s->size.x + 2 * kPavementMargin, 0.12f, s->size.z + 2 * kPavementMargin}, PropStyle::Lit, kPavement);
  }

  for (const Tree& t : trees_) {
    const NavMeshSource* s = t.box;
    const TreeLook* look = t.look;
    if (!look->isActiveAndEnabled()) continue;
    const float r = look->crownRadius;
    const float top = s->center.y + s->size.y * 0.5f;
    const Vector3 crown{s->center.x, top + r * 0.55f, s->center.z};
    if (!Visible(crown, r * 1.2f + s->size.y)) continue;
    AddProp(PropMesh::Box, s->center, 0, {s->size.x * 0.45f, s->size.y, s->size.z * 0.45f}, PropStyle::Lit, kTrunk);
    AddProp(PropMesh::Crown, crown, 0.4f, {2 * r, 1.7f * r, 2 * r}, PropStyle::Lit, look->crown);
  }
}

// ---------------------------------------------------------------------------------------------
// Creatures

const SceneGather::PoseTable& SceneGather::PoseTableOf(const AnimatorController* controller) {
  for (const PoseTable& t : pose_tables_)
    if (t.controller == controller) return t;
  // Read once per controller: state names to the pose the figure takes in them.
  PoseTable& table = pose_tables_.emplace_back();
  table.controller = controller;
  for (const AnimatorState& s : controller->states()) {
    const std::string_view n = s.name;
    auto has = [&](std::string_view w) { return n.find(w) != std::string_view::npos; };
    Pose p = Pose::Move;
    if (n == "Dead" || has("dead") || has("Lie")) p = Pose::Lie;
    else if (has("Die") || has("die") || has("Fall") || has("fall")) p = Pose::Fall;
    else if (has("Stand") || has("stand")) p = Pose::StandUp;
    else if (has("atk") || has("Attack") || has("attack") || has("Blow") || has("blow") || has("Hit")) p = Pose::Blow;
    table.by_state.push_back(p);
  }
  return table;
}

int SceneGather::CivilianLook(size_t slot, const AgentController& c) {
  if (slot >= looks_.size()) looks_.resize(slot + 1);
  LookSlot& l = looks_[slot];
  // Slots are reused as creatures come and go: the creature's handle says whose look it is.
  if (l.creature != c.ref_id()) {
    l.creature = c.ref_id();
    l.look = c.GetComponent<CreatureLook>();
  }
  const CreatureLook* look = l.look.get();
  return look ? look->look : 0;
}

void SceneGather::GatherCreatures(World& world) {
  const float now = view_.time;
  // Team colours packed once a frame; looks packed once for good.
  team_colors_.clear();
  if (const GameManager* gm = GameManager::instance.get())
    for (const GameManager::TeamSetting& t : gm->TeamSettings) {
      PackedColor& c = team_colors_.emplace_back();
      Pack(c.rgba, t.ColorTeam, 1);
    }
  const int teams = static_cast<int>(team_colors_.size());
  const std::vector<PackedLook>& civilians = CivilianLooks();
  const std::vector<PackedLook>& zombies = ZombieLooks();
  const std::vector<PackedColor>& fallback = FallbackTeamColors();
  const PoseTable* poses = nullptr;  // the last controller's, as creatures mostly share one

  const ComponentSpan<AgentController> agents = world.ComponentsOfType<AgentController>();
  const size_t count = agents.size();
  // At most one figure and one ring each, written in place.
  FigureInstance* const figures = figures_.Reserve(count);
  PropInstance* const rings = props_[static_cast<int>(PropMesh::Ring)].Reserve(count);
  size_t nf = 0, nr = 0;
  // A creature's parts are separate heap allocations. Most of a big crowd is out of view, so a
  // first pass reads only what culling needs, the objects' flags and pose (the list holds the
  // objects beside the creatures); the second reads the rest for the creatures in view. Both
  // fetch ahead; the byte offsets only aim the prefetches: a wrong guess costs speed, never
  // correctness.
  constexpr float kTallest = 1.3f;  // the player's leader
  // Creatures ahead whose parts are fetched: culling does little per creature, so it looks further.
  constexpr size_t kCullAhead = 40, kFar = 16, kNear = 8;
  // A slice at a time, so what the first pass brought into the cache is still there for the second.
  constexpr size_t kBlock = 256;
  for (size_t block = 0; block < count; block += kBlock) {
    const size_t end = std::min(count, block + kBlock);
    in_view_.clear();
    for (size_t i = block; i < end; ++i) {
      if (i + kCullAhead < count)
        if (const GameObject* far = agents.owner(i + kCullAhead)) {
          const char* t = reinterpret_cast<const char*>(&far->transform());
          Prefetch(t - 24);  // the active flags just before it
          Prefetch(t + 40);  // the local pose, which may run into the next line
          Prefetch(t + 68);
        }
      const GameObject* g = agents.owner(i);
      if (!g || !g->activeInHierarchy()) continue;
      const Transform& t = g->transform();
      const Vector3 p = t.position();
      if (!Visible({p.x, p.y + 1.2f * kTallest, p.z}, 2.4f * kTallest)) continue;
      in_view_.push_back({agents[i], static_cast<uint32_t>(i), p, t.rotation()});
    }

    const size_t shown = in_view_.size();
    for (size_t k = 0; k < shown; ++k) {
      if (k + kFar < shown) {
        const char* a = reinterpret_cast<const char*>(in_view_[k + kFar].creature);
        Prefetch(a);
        Prefetch(a + 64);
        Prefetch(&in_view_[k + kFar].creature->Team);
        Prefetch(&in_view_[k + kFar].creature->PlayerControl);
      }
      if (k + kNear < shown) {
        const AgentController* near = in_view_[k + kNear].creature;
        if (const NavMeshAgent* nav = near->agent.get()) Prefetch(reinterpret_cast<const char*>(&nav->speed) + 96);
        if (const Animator* anim = near->AgentAnimator.get()) {
          Prefetch(&anim->speed);
          Prefetch(reinterpret_cast<const char*>(&anim->speed) + 48);
        }
      }
      const AgentController* c = in_view_[k].creature;
      if (!c->enabled()) continue;
      const size_t i = in_view_[k].slot;
      const Vector3 p = in_view_[k].at;
      const float scale = c->PlayerControl ? 1.3f : c->ThisTargetForTeam ? 1.15f : 1.0f;
      // The puddle sits on the creature: out of view with it (the UI draws its texts).
      if (scale < kTallest && !Visible({p.x, p.y + 1.2f * scale, p.z}, 2.4f * scale)) continue;

      const NavMeshAgent* nav = c->agent.get();
      const Animator* anim = c->AgentAnimator.get();
      if (const GameObject* fx = c->FXDie.get(); fx && fx->activeInHierarchy()) {
        const Vector3 at = fx->transform().position();
        AddProp(PropMesh::Cylinder, {at.x, 0.035f, at.z}, 0, {1.9f, 0.05f, 1.9f}, PropStyle::Lit, kPuddle);
      }

      FigureInstance& f = figures[nf++];
      f.pos[0] = p.x;
      f.pos[1] = p.y;
      f.pos[2] = p.z;
      f.scale = scale;
      const Vector3 fwd = in_view_[k].rotation * Vector3::forward();
      const float len2 = fwd.x * fwd.x + fwd.z * fwd.z;
      const float inv = len2 > 1e-8f ? 1.0f / std::sqrt(len2) : 0.0f;
      f.dir[0] = len2 > 1e-8f ? fwd.x * inv : 0;
      f.dir[1] = len2 > 1e-8f ? fwd.z * inv : 1;

      float speed2 = 0;
      if (nav) {
        const Vector3 v = nav->velocity();
        speed2 = v.x * v.x + v.z * v.z;
      }
      float phase = now / 0.8f, swing = 0, fall = 0, blow = 0;
      if (!anim) {
        if (c->IsDead) fall = 1;
      } else {
        const AnimatorStateInfo st = anim->GetCurrentState();
        const float nt = st.normalizedTime;
        Pose pose = Pose::Move;
        if (const AnimatorController* controller = anim->runtimeAnimatorController().get(); controller && st.index >= 0) {
          if (!poses || poses->controller != controller) poses = &PoseTableOf(controller);
          const size_t state = static_cast<size_t>(st.index);
          if (state < poses->by_state.size()) pose = poses->by_state[state];
        }
        switch (pose) {
          case Pose::Move: phase = nt; break;
          case Pose::Fall: fall = Mathf::Clamp(nt, 0.0f, 1.0f); break;
          case Pose::Lie: fall = 1; break;
          case Pose::StandUp: fall = 1 - Mathf::Clamp(nt, 0.0f, 1.0f); break;
          case Pose::Blow: blow = std::sin(Mathf::Clamp(nt, 0.0f, 1.0f) * Mathf::PI); break;
        }
      }
      // Walking pace swings the limbs; above a brisk walk the cycle quickens into a run.
      if (fall == 0 && speed2 > 0.05f * 0.05f) {
        const float speed = std::sqrt(speed2);
        swing = std::min(speed / 3.5f, 1.5f);
        if (speed > 5) phase *= 1.4f;
      }
      f.phase = phase;
      f.swing = swing;
      f.fall = fall;

      const int skin = c->IndexCreature;
      const PackedLook& look = skin > 0 ? Pick(zombies, skin - 1) : Pick(civilians, CivilianLook(i, *c));
      std::memcpy(f.skin, look.skin, 4);
      std::memcpy(f.pants, look.pants, 4);
      std::memcpy(f.hair, look.hair, 4);
      f.hair[3] = Byte(blow);
      if (c->Team >= 0) {
        // The team reads from the shirt and from the ring under the feet.
        const PackedColor& team = c->Team < teams ? team_colors_[static_cast<size_t>(c->Team)] : Pick(fallback, c->Team);
        std::memcpy(f.shirt, team.rgba, 4);
        PropInstance& ring = rings[nr++];
        ring.center[0] = p.x;
        ring.center[1] = p.y + 0.05f;
        ring.center[2] = p.z;
        ring.yaw = 0;
        ring.size[0] = ring.size[2] = 1.35f * scale;
        ring.size[1] = 1;
        ring.style = static_cast<float>(static_cast<int>(PropStyle::Unlit));
        std::memcpy(ring.color, team.rgba, 4);
        std::memset(ring.color2, 0, 4);
        ring.floors = 0;
        ring.pulse = 1;
      } else {
        std::memcpy(f.shirt, look.shirt, 4);
      }
    }
  }
  figures_.Commit(nf);
  props_[static_cast<int>(PropMesh::Ring)].Commit(nr);

  // The menu's skin selector: a zombie of that skin, turned to the camera.
  const ComponentSpan<SkinPreview> previews = world.ComponentsOfType<SkinPreview>();
  for (size_t i = 0; i < previews.size(); ++i) {
    const SkinPreview* sp = previews[i];
    if (!sp || !sp->isActiveAndEnabled()) continue;
    const Vector3 p = sp->transform().position();
    FigureInstance& f = figures_.push();
    f.pos[0] = p.x;
    f.pos[1] = p.y;
    f.pos[2] = p.z;
    f.scale = 1;
    const Vector3 to = view_.eye - p;
    const float len = std::sqrt(to.x * to.x + to.z * to.z);
    f.dir[0] = len > 1e-4f ? to.x / len : 0;
    f.dir[1] = len > 1e-4f ? to.z / len : -1;
    f.phase = now / 0.8f;
    f.swing = 0;
    f.fall = 0;
    const PackedLook& look = Pick(ZombieLooks(), sp->skinIndex - 1);
    std::memcpy(f.skin, look.skin, 4);
    std::memcpy(f.shirt, look.shirt, 4);
    std::memcpy(f.pants, look.pants, 4);
    std::memcpy(f.hair, look.hair, 4);
  }
}

// ---------------------------------------------------------------------------------------------
// Billboards and effects

void SceneGather::GatherBoards(World& world) {
  const ComponentSpan<MetaDataTeam> boards = world.ComponentsOfType<MetaDataTeam>();
  for (size_t i = 0; i < boards.size(); ++i) {
    const MetaDataTeam* m = boards[i];
    if (!m || !m->gameObject().activeInHierarchy()) continue;
    const Vector3 at = m->transform().position();
    if (!Visible(at, 2)) continue;
    const MetaDataTeam::MetaInfo& info = m->MetaInfos;
    if (const SpriteRenderer* back = info.Back.get(); back && back->isActiveAndEnabled())
      AddProp(PropMesh::Quad, back->transform().position(), 0, {2.2f, 1.25f, 1}, PropStyle::Billboard, back->color);
    if (const SpriteRenderer* tri = info.Triangle.get(); tri && tri->isActiveAndEnabled())
      AddProp(PropMesh::Pointer, tri->transform().position(), 0, {0.6f, 0.4f, 1}, PropStyle::Billboard, tri->color);
  }

  const ComponentSpan<RankEffectLook> effects = world.ComponentsOfType<RankEffectLook>();
  for (size_t i = 0; i < effects.size(); ++i) {
    const RankEffectLook* r = effects[i];
    if (!r || !r->isActiveAndEnabled()) continue;
    const Vector3 at = r->transform().position();
    const Color c = Pick(kRankColors, r->rank);
    const float pulse = 0.75f + 0.25f * std::sin(view_.time * 6);
    if (r->big) {
      // The rank-up burst in front of the camera.
      AddProp(PropMesh::GlowQuad, at, 0, {5 * pulse, 5 * pulse, 1}, PropStyle::GlowSprite, c, {}, 0, 1.4f);
    } else {
      if (!Visible(at, 3)) continue;
      AddProp(PropMesh::GlowQuad, at, 0, {1.4f * pulse, 1.4f * pulse, 1}, PropStyle::GlowSprite, c, {}, 0, 1.2f);
      AddProp(PropMesh::GlowColumn, {at.x, at.y + 0.9f, at.z}, 0, {0.5f, 1.8f, 0.5f}, PropStyle::GlowColumn, c, {},
              0, pulse);
    }
  }
}

void SceneGather::GatherEffects(World& world) {
  world.ForEachWithName("MilitaryPost", [&](GameObject* post) {
    if (!post->activeInHierarchy()) return;
    const Vector3 at = post->transform().position();
    if (!Visible({at.x, at.y + 1, at.z}, 3)) return;
    AddProp(PropMesh::Box, {at.x, at.y + 0.45f, at.z}, 0, {2.2f, 0.9f, 2.2f}, PropStyle::Lit, {0.56f, 0.52f, 0.36f, 1});
    const Transform* point = post->transform().Find("MilitaryPoint");
    const Transform& gun = point ? *point : post->transform();
    const Vector3 g = gun.position();
    const Vector3 fwd = gun.forward();
    const float yaw = YawOf(fwd);
    AddProp(PropMesh::Cylinder, {g.x, g.y + 0.25f, g.z}, 0, {0.9f, 0.5f, 0.9f}, PropStyle::Lit, {0.28f, 0.34f, 0.24f, 1});
    const Vector3 barrel = Vector3{g.x, g.y + 0.55f, g.z} + Vector3{fwd.x, 0, fwd.z} * 0.75f;
    AddProp(PropMesh::Box, {g.x, g.y + 0.6f, g.z}, yaw, {0.7f, 0.4f, 0.9f}, PropStyle::Lit, {0.24f, 0.30f, 0.22f, 1});
    AddProp(PropMesh::Box, barrel, yaw, {0.16f, 0.16f, 1.5f}, PropStyle::Lit, {0.12f, 0.12f, 0.12f, 1});
  });
  world.ForEachWithName("MuzzleFlash", [&](GameObject* o) {
    if (!o->activeInHierarchy()) return;
    const Vector3 at = o->transform().position();
    AddProp(PropMesh::GlowQuad, at, 0, {1.1f, 1.1f, 1}, PropStyle::GlowSprite, {1, 0.75f, 0.25f, 1}, {}, 0, 2);
    AddProp(PropMesh::Box, at, YawOf(o->transform().forward()), {0.25f, 0.25f, 0.35f}, PropStyle::Unlit,
            {1, 0.95f, 0.6f, 1});
  });
  world.ForEachWithName("Shell", [&](GameObject* o) {
    if (!o->activeInHierarchy()) return;
    AddProp(PropMesh::Box, o->transform().position(), YawOf(o->transform().forward()), {0.08f, 0.08f, 0.18f},
            PropStyle::Lit, {0.95f, 0.72f, 0.25f, 1});
  });
  world.ForEachWithName("Bullet", [&](GameObject* o) {
    if (!o->activeInHierarchy()) return;
    AddProp(PropMesh::Box, o->transform().position(), YawOf(o->transform().forward()), {0.09f, 0.09f, 0.6f},
            PropStyle::Unlit, {1, 0.92f, 0.45f, 1});
  });
}

}  // namespace ht::render

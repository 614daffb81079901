#include "app/render/scene_gather.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "app/render/scene_meshes.hpp"
#include "platform/animation/animator.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/navigation/nav_mesh_agent.hpp"
#include "platform/navigation/nav_mesh_source.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/looks.hpp"
#include "platform/ui/world_text.hpp"
#include "platform/world.hpp"

namespace ht::render {

namespace {

constexpr Color kAsphalt{0.30f, 0.31f, 0.33f, 1};
constexpr Color kPavement{0.66f, 0.65f, 0.62f, 1};
constexpr Color kPlainBox{0.72f, 0.70f, 0.66f, 1};
constexpr Color kTrunk{0.42f, 0.30f, 0.20f, 1};
constexpr float kPavementMargin = 1.2f;  // world units of pavement round a building
// Height of a team ring above its figure's feet, world units: over the pavement round buildings
// (0.12 thick) and over the figure's shadow (0.14, drawn by the renderer from the figure).
constexpr float kRingLift = 0.16f;
/// How far a team figure's hair and trousers turn to its team's colour, 0..255 (the shader
/// mixes them, so the gather writes one byte).
constexpr uint8_t kTeamTint = 153;
/// Glows breathe at this rate, radians of game time per second, between 0.5 and 1 of their size.
constexpr float kPulseRate = 6;

float YawOf(Vector3 forward) { return std::atan2(forward.x, forward.z); }

inline void Prefetch(const void* p) {
  if (p) __builtin_prefetch(p);
}

/// Skin `i` of a wardrobe, wrapping round; a plain grey figure without one.
const FigureColors& Dress(const FigureWardrobe* w, int i) {
  static const FigureColors kPlain =
      FigureColors::From({0.8f, 0.7f, 0.6f, 1}, {0.6f, 0.6f, 0.6f, 1}, {0.3f, 0.3f, 0.35f, 1},
                         {0.2f, 0.15f, 0.1f, 1}, false);
  if (!w || w->skins.empty()) return kPlain;
  const size_t n = w->skins.size(), k = static_cast<size_t>(i < 0 ? -i : i);
  return w->skins[k < n ? k : k % n];  // no division for a skin in range
}

}  // namespace

FigureDetail DetailFor(float pixels) {
  if (pixels < kBareDetailPixels) return FigureDetail::Bare;
  if (pixels < kLowDetailPixels) return FigureDetail::Low;
  return FigureDetail::Full;
}

SceneGather::SceneGather() = default;
SceneGather::~SceneGather() = default;

size_t SceneGather::figure_count() const {
  size_t n = 0;
  for (const auto& f : figures_) n += f.size();
  return n;
}

int SceneGather::instance_count() const {
  size_t n = figure_count();
  for (const auto& p : props_) n += p.size();
  for (const auto& p : see_through_) n += p.size();
  return static_cast<int>(n);
}

void SceneGather::Gather(int width, int height) {
  for (auto& p : props_) p.clear();
  for (auto& p : see_through_) p.clear();
  for (auto& f : figures_) f.clear();
  sight_lines_ = 0;
  view_.has_camera = false;
  if (!Engine::exists()) return;
  World& world = Engine::current().world();
  PairScenery(world);
  PairSprites(world);
  if (!SetUpView(width, height)) return;
  GatherScenery(world);
  GatherFigures(world);
  GatherSprites();
  GatherShapes();
}

// ---------------------------------------------------------------------------------------------
// Finding what to draw

void SceneGather::PairScenery(World& world) {
  const ComponentSpan<NavMeshSource> boxes = world.ComponentsOfType<NavMeshSource>();
  const ComponentSpan<BuildingLook> buildings = world.ComponentsOfType<BuildingLook>();
  const ComponentSpan<TreeLook> trees = world.ComponentsOfType<TreeLook>();
  if (boxes.stamp() == box_stamp_ && buildings.stamp() == building_stamp_ &&
      trees.stamp() == tree_stamp_)
    return;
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

void SceneGather::PairSprites(World& world) {
  const ComponentSpan<SpriteRenderer> sprites = world.ComponentsOfType<SpriteRenderer>();
  const ComponentSpan<SpriteShape> shapes = world.ComponentsOfType<SpriteShape>();
  if (sprites.stamp() == sprite_stamp_ && shapes.stamp() == sprite_shape_stamp_) return;
  sprite_stamp_ = sprites.stamp();
  sprite_shape_stamp_ = shapes.stamp();
  sprites_.clear();
  for (size_t i = 0; i < sprites.size(); ++i)
    if (const SpriteRenderer* s = sprites[i])
      sprites_.push_back({s, s->GetComponent<SpriteShape>()});
}

// ---------------------------------------------------------------------------------------------
// Camera

bool SceneGather::SetUpView(int width, int height) {
  Camera* cam = Camera::main();
  if (!cam) return false;
  const Transform& t = cam->transform();
  const Vector3 eye = t.position() + cam->eyeOffset;
  const Quaternion q = t.rotation();
  const Vector3 r = q * Vector3::right(), u = q * Vector3::up(), f = q * Vector3::forward();
  const float aspect =
      static_cast<float>(std::max(width, 1)) / static_cast<float>(std::max(height, 1));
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
  view_.pixels_per_unit = 0.5f * static_cast<float>(std::max(height, 1)) * fy;
  view_.time = Time::time();
  if (const KeepInSight* k = cam->GetComponent<KeepInSight>();
      k && k->isActiveAndEnabled() && k->radius > 0) {
    // Sight lines to the middle of the watched crowd, low and high, and at a figure's chest to
    // eight points round it at half its radius and at its edge: a crowd beside a corner spills
    // round it on the far side, where a wall between hides it.
    const Vector3 p = k->point;
    const Vector3 along = Vector3{f.x, 0, f.z}.normalized();
    const Vector3 across = Vector3{r.x, 0, r.z}.normalized();
    const Vector3 chest = p + Vector3{0, 1.2f, 0};
    constexpr float kDiagonal = 0.70710678f;
    constexpr float kRound[8][2] = {
        {1, 0},  {kDiagonal, kDiagonal},   {0, 1},  {-kDiagonal, kDiagonal},
        {-1, 0}, {-kDiagonal, -kDiagonal}, {0, -1}, {kDiagonal, -kDiagonal}};
    sight_[0] = p + Vector3{0, 0.3f, 0};
    sight_[1] = p + Vector3{0, 2.2f, 0};
    int lines = 2;
    for (const float share : {0.5f, 1.0f})
      for (const auto& c : kRound)
        sight_[lines++] = chest + (across * c[0] + along * c[1]) * (k->radius * share);
    sight_lines_ = kSightLines;
    // Every sight line lies in the box round the eye and their ends: scenery outside it is
    // ruled out with one test.
    sight_lo_ = sight_hi_ = eye;
    for (const Vector3& e : sight_) {
      sight_lo_ = {std::min(sight_lo_.x, e.x), std::min(sight_lo_.y, e.y),
                   std::min(sight_lo_.z, e.z)};
      sight_hi_ = {std::max(sight_hi_.x, e.x), std::max(sight_hi_.y, e.y),
                   std::max(sight_hi_.z, e.z)};
    }
    see_through_alpha_ = Mathf::Clamp(k->seeThroughAlpha, 0.0f, 1.0f);
  }
  return true;
}

bool SceneGather::Visible(Vector3 c, float radius) const {
  for (const auto& p : planes_)
    if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius) return false;
  return true;
}

bool SceneGather::InTheWay(Vector3 c, Vector3 half) const {
  if (sight_lines_ == 0 || c.x + half.x < sight_lo_.x || c.x - half.x > sight_hi_.x ||
      c.y + half.y < sight_lo_.y || c.y - half.y > sight_hi_.y || c.z + half.z < sight_lo_.z ||
      c.z - half.z > sight_hi_.z)
    return false;
  const float eye[3] = {view_.eye.x, view_.eye.y, view_.eye.z};
  const float lo[3] = {c.x - half.x, c.y - half.y, c.z - half.z};
  const float hi[3] = {c.x + half.x, c.y + half.y, c.z + half.z};
  for (int i = 0; i < sight_lines_; ++i) {
    // The segment eye → sight_[i] against the box, one axis slab at a time.
    if (sight_dead_ & (1u << i)) continue;
    const float end[3] = {sight_[i].x, sight_[i].y, sight_[i].z};
    // A line that ends inside the box watches nothing there.
    if (end[0] >= lo[0] && end[0] <= hi[0] && end[1] >= lo[1] && end[1] <= hi[1] &&
        end[2] >= lo[2] && end[2] <= hi[2])
      continue;
    const float d[3] = {end[0] - eye[0], end[1] - eye[1], end[2] - eye[2]};
    float t0 = 0, t1 = 1;
    for (int a = 0; a < 3 && t0 <= t1; ++a) {
      if (std::fabs(d[a]) < 1e-6f) {
        if (eye[a] < lo[a] || eye[a] > hi[a]) t1 = -1;
        continue;
      }
      float ta = (lo[a] - eye[a]) / d[a], tb = (hi[a] - eye[a]) / d[a];
      if (ta > tb) std::swap(ta, tb);
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
    }
    if (t0 <= t1) return true;
  }
  return false;
}

void SceneGather::MarkDeadSightLines() {
  // A sight line that ends inside a building watches nothing (no creature stands there), and
  // would only turn the buildings before it see-through for nothing.
  sight_dead_ = 0;
  if (sight_lines_ == 0) return;
  for (const Building& b : buildings_) {
    if (!b.look->isActiveAndEnabled()) continue;
    const Vector3 c = b.box->center, h = b.box->size * 0.5f;
    if (c.x + h.x < sight_lo_.x || c.x - h.x > sight_hi_.x || c.z + h.z < sight_lo_.z ||
        c.z - h.z > sight_hi_.z)
      continue;
    for (int i = 0; i < sight_lines_; ++i) {
      const Vector3 e = sight_[i];
      if (std::fabs(e.x - c.x) <= h.x && std::fabs(e.y - c.y) <= h.y && std::fabs(e.z - c.z) <= h.z)
        sight_dead_ |= 1u << i;
    }
  }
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
  PackColor(p.color, c, c.a);
  PackColor(p.color2, c2, c2.a);
  p.floors = floors;
  p.pulse = pulse;
}

void SceneGather::AddSeeThrough(PropMesh m, Vector3 center, float yaw, Vector3 size,
                                PropStyle style, Color c, Color c2, float floors) {
  PropInstance& p = see_through_[static_cast<int>(m)].push();
  p.center[0] = center.x;
  p.center[1] = center.y;
  p.center[2] = center.z;
  p.yaw = yaw;
  p.size[0] = size.x;
  p.size[1] = size.y;
  p.size[2] = size.z;
  p.style = static_cast<float>(static_cast<int>(style));
  PackColor(p.color, c, see_through_alpha_);
  PackColor(p.color2, c2, see_through_alpha_);
  p.floors = floors;
  p.pulse = 1;
}

void SceneGather::GatherScenery(World& world) {
  for (const NavMeshSource* s : plain_boxes_) {
    if (!s->isActiveAndEnabled()) continue;
    const bool ground = s->kind == NavMeshSource::Kind::Ground;
    if (!ground && !Visible(s->center, s->size.magnitude() * 0.5f)) continue;
    AddProp(ground ? PropMesh::Ground : PropMesh::Box, s->center, 0, s->size, PropStyle::Lit,
            ground ? kAsphalt : kPlainBox);
  }

  const ComponentSpan<GroundLook> patches = world.ComponentsOfType<GroundLook>();
  for (size_t i = 0; i < patches.size(); ++i) {
    const GroundLook* p = patches[i];
    if (!p || !p->isActiveAndEnabled()) continue;
    // A thin slab just above the asphalt.
    AddProp(PropMesh::Box, {p->center.x, p->center.y + 0.03f, p->center.z}, 0,
            {p->size.x, 0.06f, p->size.y}, PropStyle::Lit, p->color);
  }

  MarkDeadSightLines();
  for (const Building& b : buildings_) {
    const NavMeshSource* s = b.box;
    const BuildingLook* look = b.look;
    if (!look->isActiveAndEnabled()) continue;
    if (!Visible(s->center, s->size.magnitude() * 0.5f + kPavementMargin)) continue;
    const PropStyle style = look->windows == BuildingLook::Windows::Rows   ? PropStyle::WindowRows
                            : look->windows == BuildingLook::Windows::Grid ? PropStyle::WindowGrid
                            : look->windows == BuildingLook::Windows::Tall ? PropStyle::WindowTall
                            : look->windows == BuildingLook::Windows::Shopfront
                                ? PropStyle::Shopfront
                                : PropStyle::Lit;
    // Lit plain walls still take the roof colour on top through the window styles' code path,
    // so buildings without windows use Rows with no floors.
    const bool none = style == PropStyle::Lit;
    const PropStyle drawn = none ? PropStyle::WindowRows : style;
    const float floors = none ? 0.0f : static_cast<float>(std::max(1, look->floors));
    if (InTheWay(s->center, s->size * 0.5f))
      AddSeeThrough(PropMesh::Building, s->center, 0, s->size, drawn, look->wall, look->roof,
                    floors);
    else
      AddProp(PropMesh::Building, s->center, 0, s->size, drawn, look->wall, look->roof, floors);
    const float base = s->center.y - s->size.y * 0.5f;
    AddProp(PropMesh::Box, {s->center.x, base + 0.06f, s->center.z}, 0,
            {s->size.x + 2 * kPavementMargin, 0.12f, s->size.z + 2 * kPavementMargin},
            PropStyle::Lit, kPavement);
  }

  for (const Tree& t : trees_) {
    const NavMeshSource* s = t.box;
    const TreeLook* look = t.look;
    if (!look->isActiveAndEnabled()) continue;
    const float r = look->crownRadius;
    const float top = s->center.y + s->size.y * 0.5f;
    const Vector3 crown{s->center.x, top + r * 0.55f, s->center.z};
    if (!Visible(crown, r * 1.2f + s->size.y)) continue;
    AddProp(PropMesh::Box, s->center, 0, {s->size.x * 0.45f, s->size.y, s->size.z * 0.45f},
            PropStyle::Lit, kTrunk);
    const Vector3 crownSize{2 * r, 1.7f * r, 2 * r};
    if (InTheWay(crown, crownSize * 0.5f))
      AddSeeThrough(PropMesh::Crown, crown, 0.4f, crownSize, PropStyle::Lit, look->crown);
    else
      AddProp(PropMesh::Crown, crown, 0.4f, crownSize, PropStyle::Lit, look->crown);
  }
}

// ---------------------------------------------------------------------------------------------
// Figures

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
    if (n == "Dead" || has("dead") || has("Lie"))
      p = Pose::Lie;
    else if (has("Die") || has("die") || has("Fall") || has("fall"))
      p = Pose::Fall;
    else if (has("Stand") || has("stand"))
      p = Pose::StandUp;
    else if (has("atk") || has("Attack") || has("attack") || has("Blow") || has("blow") ||
             has("Hit"))
      p = Pose::Blow;
    table.by_state.push_back(p);
  }
  return table;
}

void SceneGather::GatherFigures(World& world) {
  const float now = view_.time;
  const PoseTable* poses = nullptr;  // the last controller's, as figures mostly share one

  const ComponentSpan<ht::Figure> list = world.ComponentsOfType<ht::Figure>();
  const size_t count = list.size();
  // At most one figure and one ring each, written in place.
  FigureInstance* figures[kFigureDetails];
  size_t nf[kFigureDetails] = {};
  for (int d = 0; d < kFigureDetails; ++d) figures[d] = figures_[d].Reserve(count);
  PropInstance* const rings = props_[static_cast<int>(PropMesh::Ring)].Reserve(count);
  size_t nr = 0;
  const Vector3 eye = view_.eye, forward = view_.forward;
  const float height_px = kFigureHeight * view_.pixels_per_unit;  // at scale 1, one unit off
  constexpr float kNearest = 0.1f;  // world units: no nearer depth sizes a figure
  // Most of a big crowd is out of view, so a first pass reads only what culling needs, the
  // objects' flags and pose (the list holds the objects beside the figures); the second reads
  // the rest for the figures in view. Both ask for what they will read a few figures ahead, by
  // its real address.
  constexpr float kTallest = ht::Figure::kMaxScale;
  // Figures ahead whose parts are fetched: culling does little per figure, so it looks further.
  constexpr size_t kCullAhead = 40, kFar = 16, kNear = 8;
  // A slice at a time, so what the first pass brought into the cache is still there for the second.
  constexpr size_t kBlock = 256;
  for (size_t block = 0; block < count; block += kBlock) {
    const size_t end = std::min(count, block + kBlock);
    in_view_.clear();
    for (size_t i = block; i < end; ++i) {
      if (i + kCullAhead < count)
        if (const GameObject* far = list.owner(i + kCullAhead)) {
          Prefetch(far);  // its active flags
          Prefetch(&far->transform());
        }
      const GameObject* g = list.owner(i);
      if (!g || !g->activeInHierarchy()) continue;
      const Transform& t = g->transform();
      const Vector3 p = t.position();
      if (!Visible({p.x, p.y + 1.2f * kTallest, p.z}, 2.4f * kTallest)) continue;
      in_view_.push_back({list[i], p, t.rotation()});
    }

    const size_t shown = in_view_.size();
    for (size_t k = 0; k < shown; ++k) {
      if (k + kFar < shown) {
        const char* a = reinterpret_cast<const char*>(in_view_[k + kFar].figure);
        Prefetch(a);
        if constexpr (sizeof(ht::Figure) > 64) Prefetch(a + 64);
      }
      if (k + kNear < shown) {
        const ht::Figure* near = in_view_[k + kNear].figure;
        if (const Animator* anim = near->animator.get())
          Prefetch(&anim->runtimeAnimatorController());
      }
      const ht::Figure* fig = in_view_[k].figure;
      if (!fig->enabled()) continue;
      const Vector3 p = in_view_[k].at;
      const float scale = std::min(fig->scale, kTallest);
      if (scale < kTallest && !Visible({p.x, p.y + 1.2f * scale, p.z}, 2.4f * scale)) continue;

      // Height on screen from the depth of the figure's middle.
      const float depth = std::max(kNearest, Vector3::Dot(p - eye, forward) + scale * forward.y);
      const int detail = static_cast<int>(DetailFor(height_px * scale / depth));
      FigureInstance& f = figures[detail][nf[detail]++];
      f.pos[0] = p.x;
      f.pos[1] = p.y;
      f.pos[2] = p.z;
      f.scale = scale;
      if (fig->faceCamera) {
        const Vector3 to = view_.eye - p;
        const float len = std::sqrt(to.x * to.x + to.z * to.z);
        f.dir[0] = len > 1e-4f ? to.x / len : 0;
        f.dir[1] = len > 1e-4f ? to.z / len : -1;
      } else {
        const Vector3 fwd = in_view_[k].rotation * Vector3::forward();
        const float len2 = fwd.x * fwd.x + fwd.z * fwd.z;
        const float inv = len2 > 1e-8f ? 1.0f / std::sqrt(len2) : 0.0f;
        f.dir[0] = len2 > 1e-8f ? fwd.x * inv : 0;
        f.dir[1] = len2 > 1e-8f ? fwd.z * inv : 1;
      }

      float speed2 = 0;
      if (const NavMeshAgent* nav = fig->mover.get()) {
        const Vector3 v = nav->velocity();
        speed2 = v.x * v.x + v.z * v.z;
      }
      float phase = now / 0.8f, swing = 0, fall = 0, blow = 0;
      const Animator* anim = fig->animator.get();
      if (!anim) {
        if (fig->lying) fall = 1;
      } else {
        const AnimatorStateInfo st = anim->GetCurrentState();
        const float nt = st.normalizedTime;
        Pose pose = Pose::Move;
        if (const AnimatorController* controller = anim->runtimeAnimatorController().get();
            controller && st.index >= 0) {
          if (!poses || poses->controller != controller) poses = &PoseTableOf(controller);
          const size_t state = static_cast<size_t>(st.index);
          if (state < poses->by_state.size()) pose = poses->by_state[state];
        }
        switch (pose) {
          case Pose::Move:
            phase = nt;
            break;
          case Pose::Fall:
            fall = Mathf::Clamp(nt, 0.0f, 1.0f);
            break;
          case Pose::Lie:
            fall = 1;
            break;
          case Pose::StandUp:
            fall = 1 - Mathf::Clamp(nt, 0.0f, 1.0f);
            break;
          case Pose::Blow:
            blow = std::sin(Mathf::Clamp(nt, 0.0f, 1.0f) * Mathf::PI);
            break;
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

      const FigureColors& look = Dress(fig->wardrobe.get(), fig->skin);
      std::memcpy(f.skin, look.skin, 4);
      std::memcpy(f.pants, look.pants, 4);
      std::memcpy(f.hair, look.hair, 4);
      f.hair[3] = static_cast<uint8_t>(Mathf::Clamp(blow, 0.0f, 1.0f) * 255.0f + 0.5f);
      if (!fig->hasTeamColor()) {
        std::memcpy(f.shirt, look.shirt, 4);
        f.pants[3] = 0;
        continue;
      }
      // The team reads from the shirt, from hair and trousers of its hue (the high camera sees
      // mostly the tops of heads) and from the ring under the feet, so a crowd seen from above
      // is one patch of its colour.
      const uint8_t* team = fig->teamColor();
      std::memcpy(f.shirt, team, 4);
      f.pants[3] = kTeamTint;
      if (detail == static_cast<int>(FigureDetail::Bare)) continue;
      PropInstance& ring = rings[nr++];
      ring.center[0] = p.x;
      ring.center[1] = p.y + kRingLift;
      ring.center[2] = p.z;
      ring.yaw = 0;
      ring.size[0] = ring.size[2] = 1.5f * scale;
      ring.size[1] = 1;
      ring.style = static_cast<float>(static_cast<int>(PropStyle::Unlit));
      std::memcpy(ring.color, team, 4);
      std::memset(ring.color2, 0, 4);
      ring.floors = 0;
      ring.pulse = 1;
    }
  }
  for (int d = 0; d < kFigureDetails; ++d) figures_[d].Commit(nf[d]);
  props_[static_cast<int>(PropMesh::Ring)].Commit(nr);
}

// ---------------------------------------------------------------------------------------------
// Sprites and shapes

void SceneGather::GatherSprites() {
  for (const Sprite& s : sprites_) {
    if (!s.sprite->isActiveAndEnabled()) continue;
    const Vector3 scale = s.sprite->transform().lossyScale();
    const Vector2 unscaled = s.shape ? s.shape->size : Vector2{1, 1};
    const Vector2 size{unscaled.x * std::fabs(scale.x), unscaled.y * std::fabs(scale.y)};
    const Vector3 at = s.sprite->transform().position();
    if (!Visible(at, std::max(size.x, size.y))) continue;
    const bool pointer = s.shape && s.shape->shape == SpriteShape::Shape::Pointer;
    const Color tone = s.shape ? s.shape->tone : Color::white();
    const Color c = s.sprite->color;
    AddProp(pointer ? PropMesh::Pointer : PropMesh::Quad, at, 0, {size.x, size.y, 1},
            PropStyle::Billboard, {c.r * tone.r, c.g * tone.g, c.b * tone.b, c.a * tone.a});
  }
}

void SceneGather::GatherShapes() {
  const float pulse = 0.75f + 0.25f * std::sin(view_.time * kPulseRate);
  // Only those switched on: most wait hidden on their objects.
  for (const ShapeLook* s : ShownShapes::Get().shapes()) {
    const GameObject* g = &s->gameObject();
    const Transform& t = g->transform();
    const Vector3 at = t.position();
    float yaw = 0;
    Vector3 offset = s->offset;
    if (s->turn) {
      const Vector3 fwd = t.forward();
      yaw = YawOf(fwd);
      // Along the heading in the ground plane, so a gun that aims down keeps its barrel level.
      offset = Vector3{fwd.x, 0, fwd.z} * s->offset.z + Vector3{fwd.z, 0, -fwd.x} * s->offset.x +
               Vector3{0, s->offset.y, 0};
    }
    Vector3 center = at + offset;
    if (s->onGround) center.y = offset.y;
    switch (s->mesh) {
      case ShapeLook::Mesh::Box:
      case ShapeLook::Mesh::Cylinder:
        if (!Visible(center, s->size.magnitude() * 0.5f)) continue;
        AddProp(s->mesh == ShapeLook::Mesh::Box ? PropMesh::Box : PropMesh::Cylinder, center, yaw,
                s->size, s->unlit ? PropStyle::Unlit : PropStyle::Lit, s->color);
        break;
      case ShapeLook::Mesh::GlowSprite: {
        const float k = s->pulse ? pulse : 1.0f;
        if (!Visible(center, std::max(s->size.x, s->size.y) * k)) continue;
        AddProp(PropMesh::GlowQuad, center, 0, {s->size.x * k, s->size.y * k, 1},
                PropStyle::GlowSprite, s->color, {}, 0, s->glow);
        break;
      }
      case ShapeLook::Mesh::GlowColumn:
        if (!Visible(center, s->size.magnitude() * 0.5f)) continue;
        AddProp(PropMesh::GlowColumn, center, 0, s->size, PropStyle::GlowColumn, s->color, {}, 0,
                s->glow * (s->pulse ? pulse : 1.0f));
        break;
    }
  }
}

}  // namespace ht::render

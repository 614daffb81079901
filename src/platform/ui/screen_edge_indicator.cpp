/*
 * Places markers on an inset rectangle near the window's edge and slides them clear of
 * obstructions. Refresh projects the target, tests its line of sight and hands both to
 * UpdateFromProjection, which stores what PlaceOnScreenEdge returns. ClearOnScreenEdge works
 * separately: it measures positions as one distance along the rectangle's outline, turns each
 * obstruction into blocked stretches of that distance, and picks the nearest end of a stretch that
 * is free. Projected points have y up, while placements and the outline have y down.
 */
#include "platform/ui/screen_edge_indicator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/engine.hpp"
#include "platform/navigation/nav_mesh_source.hpp"
#include "platform/portable_math.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui_system.hpp"
#include "platform/world.hpp"

namespace ht {
namespace {

bool InsideScreen(Vector3 projected, Vector2 screen) {
  return projected.z > 0 && projected.x >= 0 && projected.x <= screen.x && projected.y >= 0 &&
         projected.y <= screen.y;
}

// The inset rectangle's sides, clockwise from the top-left corner (window pixels, y down).
struct LoopSides {
  std::array<Vector2, 4> start;
  std::array<Vector2, 4> dir;  // unit
  std::array<float, 4> length, offset;
  float total = 0;

  explicit LoopSides(const EdgeLoop& l) {
    const Vector2 c = l.screen * 0.5f;
    // Margins larger than half the window collapse a side to the centre instead of turning the
    // rectangle inside out. An 800x600 window with margin 40 and topMargin 100 gives x 40 to 760,
    // y 100 to 560, sides of 720, 460, 720 and 460, and a total of 2360.
    const float halfW = std::fmax(c.x - l.margin, 0.0f);
    const float up = std::fmax(c.y - l.topMargin, 0.0f), down = std::fmax(c.y - l.margin, 0.0f);
    const float x0 = c.x - halfW, x1 = c.x + halfW, y0 = c.y - up, y1 = c.y + down;
    start = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    dir = {{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
    length = {x1 - x0, y1 - y0, x1 - x0, y1 - y0};
    for (size_t k = 0; k < 4; ++k) {
      offset[k] = total;
      total += length[k];
    }
  }

  // Distance along the loop of the loop point nearest to p.
  float Project(Vector2 p) const {
    float best = std::numeric_limits<float>::max(), s = 0;
    for (size_t k = 0; k < 4; ++k) {
      const Vector2 d = p - start[k];
      const float t = std::clamp(d.x * dir[k].x + d.y * dir[k].y, 0.0f, length[k]);
      const float e = (start[k] + dir[k] * t - p).sqrMagnitude();
      if (e < best) {
        best = e;
        s = offset[k] + t;
      }
    }
    return s;
  }

  Vector2 At(float s) const {
    // The second fmod brings negative distances into range: with a total of 2360, -10 becomes
    // 2350. The total must be above zero, which ClearOnScreenEdge checks first.
    s = std::fmod(std::fmod(s, total) + total, total);
    for (size_t k = 0; k < 4; ++k)
      if (s <= offset[k] + length[k] || k == 3) return start[k] + dir[k] * (s - offset[k]);
    return start[0];
  }
};

// Adds side k's stretch (t0, t1), clipped to the side. A stretch that runs past a corner is
// pushed a pixel beyond it, so the corner itself never reads as free.
void AddSpan(const LoopSides& sides, size_t k, float t0, float t1, EdgeClearScratch& out) {
  const float len = sides.length[k];
  if (t1 <= 0 || t0 >= len || t1 <= t0) return;
  // Spans may therefore start at -1 or end one pixel past the total; Free allows for that.
  const float from = t0 <= 0 ? -1.0f : t0, to = t1 >= len ? len + 1 : t1;
  out.blocked.push_back({sides.offset[k] + from, sides.offset[k] + to});
}

// Where along side k a disc centre lies inside `r` grown by `grow` on every side.
void BlockRect(const LoopSides& sides, size_t k, const Rect& r, float grow, EdgeClearScratch& out) {
  const Vector2 a = sides.start[k], u = sides.dir[k];
  const float lo[2] = {r.xMin() - grow, r.yMin() - grow},
              hi[2] = {r.xMax() + grow, r.yMax() + grow};
  const float pa[2] = {a.x, a.y}, pu[2] = {u.x, u.y};
  float t0 = -std::numeric_limits<float>::max(), t1 = std::numeric_limits<float>::max();
  // Intersects the side with the grown rectangle one axis at a time. A side runs along a single
  // axis, so on the other it is either outside the rectangle's range, and nothing is blocked, or
  // inside it and unconstrained.
  for (int axis = 0; axis < 2; ++axis) {
    if (pu[axis] == 0) {
      if (pa[axis] <= lo[axis] || pa[axis] >= hi[axis]) return;
      continue;
    }
    float e0 = (lo[axis] - pa[axis]) / pu[axis], e1 = (hi[axis] - pa[axis]) / pu[axis];
    if (e0 > e1) std::swap(e0, e1);
    t0 = std::fmax(t0, e0);
    t1 = std::fmin(t1, e1);
  }
  AddSpan(sides, k, t0, t1, out);
}

// Where along side k a disc centre comes closer than `reach` to `c`.
void BlockDisc(const LoopSides& sides, size_t k, Vector2 c, float reach, EdgeClearScratch& out) {
  const Vector2 d = c - sides.start[k];
  const float along = d.x * sides.dir[k].x + d.y * sides.dir[k].y;
  // Squared distance from the centre to the side's line, by Pythagoras. With reach 50 and a centre
  // 30 away from the line, h is 40, so 40 pixels either way are blocked.
  const float across2 = d.sqrMagnitude() - along * along;
  if (across2 >= reach * reach) return;
  const float h = std::sqrt(reach * reach - across2);
  AddSpan(sides, k, along - h, along + h, out);
}

// Comparisons are strict, so the end of a span counts as free, which the search for a new spot
// relies on. Trying s one loop lower and higher covers the seam: with a total of 2360, the span -1
// to 20 also blocks 2359.5.
bool Free(float s, float total, const EdgeClearScratch& scratch) {
  for (const EdgeClearScratch::Span& b : scratch.blocked)
    for (float w : {s, s - total, s + total})
      if (b.from < w && w < b.to) return false;
  return true;
}

// Segment a→b against the box's slabs; a inside the box counts as no hit.
bool SegmentHitsBox(Vector3 a, Vector3 b, Vector3 centre, Vector3 size) {
  const float pa[3] = {a.x, a.y, a.z}, pd[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  const float c[3] = {centre.x, centre.y, centre.z}, h[3] = {size.x / 2, size.y / 2, size.z / 2};
  bool aInside = true;
  float t0 = 0, t1 = 1;
  // Narrows the part of the segment, from 0 at a to 1 at b, that lies between each pair of faces.
  // Once the range is empty the segment misses; merely grazing an edge is a miss too. Axes with
  // almost no movement are tested by position, avoiding a division by nearly zero.
  for (int i = 0; i < 3; ++i) {
    const float lo = c[i] - h[i], hi = c[i] + h[i];
    aInside = aInside && pa[i] > lo && pa[i] < hi;
    if (std::fabs(pd[i]) < 1e-9f) {
      if (pa[i] <= lo || pa[i] >= hi) return false;
      continue;
    }
    float e0 = (lo - pa[i]) / pd[i], e1 = (hi - pa[i]) / pd[i];
    if (e0 > e1) std::swap(e0, e1);
    t0 = std::fmax(t0, e0);
    t1 = std::fmin(t1, e1);
    if (t0 >= t1) return false;
  }
  return !aInside;
}

}  // namespace

EdgePlacement PlaceOnScreenEdge(Vector3 projected, Vector2 screen, float margin, float topMargin,
                                bool hidden) {
  EdgePlacement out;
  const Vector2 centre = screen * 0.5f;
  Vector2 d{projected.x - centre.x, projected.y - centre.y};  // y up
  const bool inFront = projected.z > 0;
  if (!hidden && InsideScreen(projected, screen)) {
    out.onScreen = true;
    out.position = {projected.x, screen.y - projected.y};
    out.angle = pmath::Atan2(d.y, d.x) * Mathf::Rad2Deg;
    return out;
  }
  if (!inFront) d = Vector2{0, 0} - d;  // (not d * -1: a -0 would turn 180° into -180°)
  // Too close to the centre to have a direction; y is up here, so the marker goes to the bottom
  // edge with angle -90.
  if (d.sqrMagnitude() < 1e-6f) d = {0, -1};
  // Slide out from the centre along d until the inset rectangle's edge.
  const float halfW = std::fmax(centre.x - margin, 0.0f);
  const float up = std::fmax(centre.y - topMargin, 0.0f), down = std::fmax(centre.y - margin, 0.0f);
  constexpr float kFar = std::numeric_limits<float>::max();
  const float tx = std::fabs(d.x) > 0 ? halfW / std::fabs(d.x) : kFar;
  const float ty = d.y > 0 ? up / d.y : d.y < 0 ? down / -d.y : kFar;
  // The smaller factor belongs to the side reached first. In an 800x600 window with margins of 40,
  // d = (720, 130) gives tx 0.5 and ty 2, so the edge point is (760, 365), or (760, 235) with y
  // down.
  const Vector2 edge = centre + d * std::fmin(tx, ty);
  out.position = {edge.x, screen.y - edge.y};
  out.angle = pmath::Atan2(d.y, d.x) * Mathf::Rad2Deg;
  return out;
}

Vector2 ClearOnScreenEdge(Vector2 at, const EdgeLoop& loop, float radius,
                          const std::vector<Rect>& keepOut, const std::vector<EdgeDisc>& others,
                          EdgeClearScratch& scratch) {
  const LoopSides sides(loop);
  if (sides.total <= 0) return at;
  scratch.blocked.clear();
  for (size_t k = 0; k < 4; ++k) {
    for (const Rect& r : keepOut) BlockRect(sides, k, r, radius, scratch);
    for (const EdgeDisc& o : others) BlockDisc(sides, k, o.centre, radius + o.radius, scratch);
  }
  const float s0 = sides.Project(at);
  if (Free(s0, sides.total, scratch)) return at;
  // The nearest free point is the end of some blocked stretch.
  float best = std::numeric_limits<float>::max(), bestS = s0;
  for (const EdgeClearScratch::Span& b : scratch.blocked)
    for (float s : {b.from, b.to}) {
      const float w = std::fmod(std::fmod(s, sides.total) + sides.total, sides.total);
      // Takes the shorter way round: a gap of 2300 on a loop of 2360 is really 60.
      const float gap = std::fabs(w - s0), dist = std::fmin(gap, sides.total - gap);
      if (dist < best && Free(w, sides.total, scratch)) {
        best = dist;
        bestS = w;
      }
    }
  return best == std::numeric_limits<float>::max() ? at : sides.At(bestS);
}

bool ObstacleBetween(Vector3 from, Vector3 to, float minHeight) {
  const ComponentSpan<NavMeshSource> boxes =
      Engine::current().world().ComponentsOfType<NavMeshSource>();
  for (size_t i = 0; i < boxes.size(); ++i) {
    const NavMeshSource* s = boxes[i];
    if (!s || s->kind != NavMeshSource::Kind::Obstacle || s->size.y < minHeight ||
        !s->isActiveAndEnabled())
      continue;
    if (SegmentHitsBox(from, to, s->center, s->size)) return true;
  }
  return false;
}

void ScreenEdgeIndicator::Awake() {
  Engine::current().Service<UISystem>().RegisterIndicator(*this);
}

bool ScreenEdgeIndicator::hasTarget() const {
  const Transform* t = target.get();
  return t && t->gameObject().activeInHierarchy() && isActiveAndEnabled();
}

EdgeLoop ScreenEdgeIndicator::loop(Vector2 screen) const {
  const float scale = Engine::current().Service<UISystem>().referenceScale();
  return {screen, edgeMargin * scale, edgeMarginTop * scale};
}

void ScreenEdgeIndicator::UpdateFromProjection(Vector3 projected, Vector2 screen, bool hidden) {
  // The same margins shape this placement and the loop, so an off-screen marker starts on the
  // outline it is later moved along.
  const EdgeLoop l = loop(screen);
  placement_ = PlaceOnScreenEdge(projected, screen, l.margin, l.topMargin, hidden);
  // Stays false for a target outside the screen even when the caller passes hidden, since such a
  // target would be at the edge anyway.
  hidden_ = hidden && InsideScreen(projected, screen);
  placed_ = true;
}

void ScreenEdgeIndicator::Refresh() {
  const Camera* camera = Camera::main();
  if (!hasTarget() || !camera) {
    // The old placement_ is kept; clearing placed_ is what makes visible() and offScreen() turn
    // false.
    placed_ = false;
    hidden_ = false;
    return;
  }
  const Vector3 at = target->position() + worldOffset;
  const Vector3 projected = camera->WorldToScreenPoint(at);
  const Vector2 screen = Engine::current().Service<UISystem>().screenSize();
  // Only a target that would show needs the line-of-sight test.
  const bool hidden = occluderMinHeight > 0 && InsideScreen(projected, screen) &&
                      ObstacleBetween(camera->transform().position(), at, occluderMinHeight);
  UpdateFromProjection(projected, screen, hidden);
}

void ScreenEdgeKeepOut::Awake() { Engine::current().Service<UISystem>().RegisterKeepOut(*this); }

}  // namespace ht

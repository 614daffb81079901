/*
 * Turns the frame's UI and world texts into one list of coloured, textured triangles and draws it
 * with a single draw call. Each pass (world texts, edge indicators, widgets, GUI textures,
 * joysticks) appends window-pixel triangles to a shared vertex vector through Tri, so the order of
 * the passes decides what covers what. Filled shapes and glyphs share one shader and one atlas
 * texture, as shapes sample a solid spot in it. Init has to succeed before Draw does anything, and
 * Draw reads the screen size and scale from the UI system before it gathers and submits.
 */
#include "app/render/ui_renderer.hpp"

#include "app/gl_api.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/render/font_atlas.hpp"
#include "app/render/gl_program.hpp"
#include "platform/engine.hpp"
#include "platform/game_object.hpp"
#include "platform/joystick.hpp"
#include "platform/log.hpp"
#include "platform/ref.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/looks.hpp"
#include "platform/ui/ui.hpp"
#include "platform/world.hpp"

namespace ht {
namespace {

// Kept to what GLSL ES 3.00 also accepts: only the version line differs there, put in front.
constexpr const char* kVertexShader = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

// The atlas has one channel, read as coverage: it scales alpha only, so a glyph's soft edge keeps
// its full colour. The output is not premultiplied, which the blend function in Submit relies on.
constexpr const char* kFragmentShader = R"(
precision mediump float;
uniform sampler2D uAtlas;
in vec2 vUv;
in vec4 vColor;
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r);
}
)";

// Uploaded as raw bytes, so the field types must agree with the attribute pointers set in Init.
struct Vertex {
  float x, y;  // window pixels, y down
  float u, v;
  uint8_t r, g, b, a;
};
// Four floats and four bytes make 20 with no padding; a new field needs this number and the
// attribute setup changed too.
static_assert(sizeof(Vertex) == 20);

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Clamping comes first because the cast would wrap: 1.2 would round to 306 and be stored as 50.
// Half rounds up, so 0.5 gives 127.5 and then 128.
uint8_t Byte(float f) { return static_cast<uint8_t>(std::lround(Mathf::Clamp01(f) * 255.0f)); }
Rgba ToRgba(Color c) { return {Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a)}; }
// Alpha is multiplied as well, so a tint can fade a colour as well as shade it.
Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

constexpr double kCaretBlinkSeconds = 0.53;  // each of on and off

using Shape = SpriteShape::Shape;

// Images without a shape of their own: plain rectangles, or rounded ones when they name a sprite.
Shape ShapeOf(const Image& img, Color& tone) {
  // A disabled SpriteShape counts as none, and the image falls back to the sprite name test.
  if (const SpriteShape* look = img.GetComponent<SpriteShape>(); look && look->enabled()) {
    tone = look->tone;
    return look->shape;
  }
  // Both paths set tone, so callers may pass it in uninitialised.
  tone = Color::white();
  return img.sprite.empty() ? Shape::Rect : Shape::Rounded;
}

// GUI textures by name: health-bar style fills get a colour from their name.
Color GuiTextureColor(std::string_view name) {
  // A case-sensitive search anywhere in the name, and the first test to match wins: "blood_black"
  // comes out near-black. A name with none of the words ends up grey.
  auto has = [&](std::string_view w) { return name.find(w) != std::string_view::npos; };
  // Colour words first: "blood_green" is a green fill, not a red one.
  if (has("black")) return {0.05f, 0.05f, 0.05f, 0.85f};
  if (has("green")) return {0.20f, 0.75f, 0.25f, 1};
  if (has("blood") || has("red") || has("health")) return {0.80f, 0.08f, 0.08f, 1};
  if (has("yellow") || has("gold")) return {0.98f, 0.78f, 0.15f, 1};
  if (has("blue")) return {0.20f, 0.45f, 0.90f, 1};
  if (has("white")) return Color::white();
  return {0.6f, 0.6f, 0.6f, 1};
}

}  // namespace

// Owns the GL objects and the buffers reused from frame to frame. The passes communicate only by
// appending to verts; the other vectors are scratch space, so a helper that fills outline must
// finish reading it before another one runs.
struct UiRenderer::Impl {
  FontAtlas font;
  GLuint program = 0, vao = 0, vbo = 0, texture = 0;
  GLint u_screen = -1;
  // Tracks the size of the storage behind vbo, so it has to return to 0 whenever that buffer is
  // deleted.
  size_t vbo_capacity = 0;  // vertices
  // Set as the last step of Init and cleared by Shutdown; Draw does nothing without it.
  bool ready = false;

  // Three entries a triangle, in painting order: with the depth test off, later ones cover earlier
  // ones.
  std::vector<Vertex> verts;
  std::vector<UIDrawItem> items;

  // Clip rectangle for partly filled images (axis-aligned, window pixels).
  bool clipping = false;
  // Read by Tri only while clipping is set, so a stale value from an earlier image does no harm.
  Rect clip;
  std::vector<Vertex> poly_a, poly_b;
  std::vector<Vector2> outline;

  // Kept as a member so that Print can hand the same storage to each layout; its contents last
  // until the next Print.
  TextLayout layout;  // of the text being drawn

  // The caret's blink is timed from construction, not from when a field gains focus.
  std::chrono::steady_clock::time_point clock_start = std::chrono::steady_clock::now();

  // ---- Geometry -------------------------------------------------------------------------

  Vertex V(float x, float y, Rgba c) const {
    // For untextured fills: the coordinates point at the atlas's solid spot, so the shader's
    // coverage leaves the colour as it is.
    return {x, y, font.solidU(), font.solidV(), c.r, c.g, c.b, c.a};
  }
  static Vertex V(float x, float y, float u, float v, Rgba c) {
    return {x, y, u, v, c.r, c.g, c.b, c.a};
  }

  // Sutherland–Hodgman against one edge: keeps points with sign * (coord - limit) <= 0.
  static void ClipEdge(const std::vector<Vertex>& in, std::vector<Vertex>& out, bool xAxis,
                       float limit, float sign) {
    // `in` and `out` must be different vectors, since the output is emptied before the input is
    // read.
    out.clear();
    // A polygon already clipped away has no points, so the loop is skipped and the result stays
    // empty.
    const size_t n = in.size();
    for (size_t k = 0; k < n; ++k) {
      const Vertex& a = in[k];
      const Vertex& b = in[(k + 1) % n];
      const float da = sign * ((xAxis ? a.x : a.y) - limit);
      const float db = sign * ((xAxis ? b.x : b.y) - limit);
      // A point exactly on the limit is kept here, and the strict comparisons below then add no
      // crossing for it, so it is not emitted twice.
      if (da <= 0) out.push_back(a);
      if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
        // The two distances have opposite signs, so the divisor cannot be zero. From x 10 to 30
        // with limit 25 and sign 1, da is -15 and db is 5, so t is 0.75 and the cut lands at 25.
        const float t = da / (da - db);
        // The colour is copied from one end without blending, which is enough because the callers
        // give all three corners of a triangle the same colour.
        Vertex m = a;
        m.x = a.x + (b.x - a.x) * t;
        m.y = a.y + (b.y - a.y) * t;
        m.u = a.u + (b.u - a.u) * t;
        m.v = a.v + (b.v - a.v) * t;
        out.push_back(m);
      }
    }
  }

  void Tri(const Vertex& a, const Vertex& b, const Vertex& c) {
    // The usual case: only partly filled images switch clipping on.
    if (!clipping) {
      verts.push_back(a);
      verts.push_back(b);
      verts.push_back(c);
      return;
    }
    const float minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    const float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    // Triangles wholly inside the clip rectangle go through unchanged, which saves the four edge
    // passes.
    if (minX >= clip.xMin() && maxX <= clip.xMax() && minY >= clip.yMin() && maxY <= clip.yMax()) {
      verts.push_back(a);
      verts.push_back(b);
      verts.push_back(c);
      return;
    }
    // Touching the rectangle only along an edge counts as outside, since no area would be left to
    // draw.
    if (maxX <= clip.xMin() || minX >= clip.xMax() || maxY <= clip.yMin() || minY >= clip.yMax())
      return;
    // The two vectors swap roles on each pass. Four passes bring the result back into poly_a, so
    // adding or removing an edge would change which one to read afterwards.
    poly_a.assign({a, b, c});
    ClipEdge(poly_a, poly_b, true, clip.xMin(), -1);
    ClipEdge(poly_b, poly_a, true, clip.xMax(), 1);
    ClipEdge(poly_a, poly_b, false, clip.yMin(), -1);
    ClipEdge(poly_b, poly_a, false, clip.yMax(), 1);
    // Clipping a triangle leaves a convex polygon, so a fan covers it; each edge adds at most one
    // point, giving up to seven points and five triangles. Writing k + 1 < size avoids the
    // unsigned wrap that size - 1 would have on an empty polygon.
    for (size_t k = 1; k + 1 < poly_a.size(); ++k) {
      verts.push_back(poly_a[0]);
      verts.push_back(poly_a[k]);
      verts.push_back(poly_a[k + 1]);
    }
  }

  void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
            Rgba c) {
    // a and b are the top corners, d and e the ones below them; both triangles share the diagonal
    // from a to e.
    const Vertex a = V(x0, y0, u0, v0, c), b = V(x1, y0, u1, v0, c), d = V(x0, y1, u0, v1, c),
                 e = V(x1, y1, u1, v1, c);
    Tri(a, b, e);
    Tri(a, e, d);
  }

  void SolidRect(const Rect& r, Rgba c) {
    // Empty, inverted and fully transparent rectangles add no vertices.
    if (r.width <= 0 || r.height <= 0 || c.a == 0) return;
    Quad(r.xMin(), r.yMin(), r.xMax(), r.yMax(), font.solidU(), font.solidV(), font.solidU(),
         font.solidV(), c);
  }

  // A convex outline filled as a fan from its first point.
  void FillConvex(const std::vector<Vector2>& pts, Rgba c) {
    // Fewer than three points draw nothing. An outline with a dent would be filled across it,
    // which is why the star has its own fan.
    for (size_t k = 1; k + 1 < pts.size(); ++k)
      Tri(V(pts[0].x, pts[0].y, c), V(pts[k].x, pts[k].y, c), V(pts[k + 1].x, pts[k + 1].y, c));
  }

  // Half a segment per pixel of radius, within limits: radius 40 gives 20, anything below 26 gives
  // 12, and 128 or more gives 64.
  static int Segments(float radius) { return std::clamp(static_cast<int>(radius * 0.5f), 12, 64); }

  void RoundedRect(const Rect& r, float radius, Rgba c) {
    // Capped at half of each side, so opposite corners can meet but never cross. An empty or
    // inverted rectangle falls below 1 and goes to SolidRect, which rejects it.
    radius = std::min({radius, r.width * 0.5f, r.height * 0.5f});
    if (radius < 1) return SolidRect(r, c);
    outline.clear();
    // Steps in one quarter turn: radius 40 gives 20 / 4 = 5, so each corner has six points and the
    // outline 24.
    const int seg = std::max(3, Segments(radius) / 4);
    // The order must follow the angles below: corner k covers k * 90 to k * 90 + 90 degrees,
    // starting at the bottom right because y runs down. Another order would make the outline cross
    // itself.
    const Vector2 centres[4] = {{r.xMax() - radius, r.yMax() - radius},
                                {r.xMin() + radius, r.yMax() - radius},
                                {r.xMin() + radius, r.yMin() + radius},
                                {r.xMax() - radius, r.yMin() + radius}};
    for (int k = 0; k < 4; ++k)
      for (int s = 0; s <= seg; ++s) {
        // y down: angle 0 right, 90 down.
        const float a = (static_cast<float>(k) * 90.0f +
                         90.0f * static_cast<float>(s) / static_cast<float>(seg)) *
                        Mathf::Deg2Rad;
        outline.push_back(
            {centres[k].x + std::cos(a) * radius, centres[k].y + std::sin(a) * radius});
      }
    FillConvex(outline, c);
  }

  void Disc(Vector2 centre, float radius, Rgba c) {
    if (radius <= 0) return;
    outline.clear();
    const int seg = Segments(radius);
    // The last point is not a repeat of the first; the fan's outer triangles close the circle.
    for (int s = 0; s < seg; ++s) {
      const float a = 2 * Mathf::PI * static_cast<float>(s) / static_cast<float>(seg);
      outline.push_back({centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius});
    }
    FillConvex(outline, c);
  }

  void Ring(Vector2 centre, float outer, float inner, Rgba c) {
    if (outer <= 0) return;
    const int seg = Segments(outer);
    // Each step adds a four-sided piece of the band as two triangles, leaving the middle open so
    // that a fill of another opacity can go there.
    for (int s = 0; s < seg; ++s) {
      const float a0 = 2 * Mathf::PI * static_cast<float>(s) / static_cast<float>(seg);
      const float a1 = 2 * Mathf::PI * static_cast<float>(s + 1) / static_cast<float>(seg);
      const Vertex o0 = V(centre.x + std::cos(a0) * outer, centre.y + std::sin(a0) * outer, c);
      const Vertex o1 = V(centre.x + std::cos(a1) * outer, centre.y + std::sin(a1) * outer, c);
      const Vertex i0 = V(centre.x + std::cos(a0) * inner, centre.y + std::sin(a0) * inner, c);
      const Vertex i1 = V(centre.x + std::cos(a1) * inner, centre.y + std::sin(a1) * inner, c);
      Tri(o0, o1, i1);
      Tri(o0, i1, i0);
    }
  }

  // Five-pointed star, point up; a fan from the centre.
  void StarShape(Vector2 centre, float outer, Rgba c) {
    const float inner = outer * 0.45f;
    Vector2 pts[10];
    for (int k = 0; k < 10; ++k) {
      // -90 degrees is straight up with y down. Even points lie on the outer radius and odd ones
      // on the inner, 36 degrees apart.
      const float a = (-90.0f + 36.0f * static_cast<float>(k)) * Mathf::Deg2Rad;
      const float rad = (k % 2 == 0) ? outer : inner;
      pts[k] = {centre.x + std::cos(a) * rad, centre.y + std::sin(a) * rad};
    }
    for (int k = 0; k < 10; ++k) {
      const Vector2& a = pts[k];
      const Vector2& b = pts[(k + 1) % 10];
      Tri(V(centre.x, centre.y, c), V(a.x, a.y, c), V(b.x, b.y, c));
    }
  }

  // The point where a ray from the centre at `deg` (counter-clockwise from right, y up) leaves r.
  static Vector2 RectEdge(const Rect& r, float deg) {
    const Vector2 c = r.center();
    const float dx = std::cos(deg * Mathf::Deg2Rad), dy = -std::sin(deg * Mathf::Deg2Rad);
    const float hw = r.width * 0.5f, hh = r.height * 0.5f;
    // A ray parallel to a pair of sides never meets them, so a huge distance stands in for a
    // division by almost zero and the other pair decides.
    const float tx = std::abs(dx) > 1e-6f ? hw / std::abs(dx) : 1e30f;
    const float ty = std::abs(dy) > 1e-6f ? hh / std::abs(dy) : 1e30f;
    // The nearer side is where the ray leaves. In a 100 by 50 rectangle at 45 degrees, tx is about
    // 70.7 and ty about 35.4, so the point is 25 right of the centre and 25 up, on the top edge.
    const float t = std::min(tx, ty);
    return {c.x + dx * t, c.y + dy * t};
  }

  // A pie cut of the rectangle: from `startDeg` sweeping `sweepDeg` (negative: clockwise).
  void Pie(const Rect& r, float startDeg, float sweepDeg, Rgba c) {
    // A sweep of zero has no area, and a full turn is simply the whole rectangle.
    if (std::abs(sweepDeg) <= 0 || r.width <= 0 || r.height <= 0) return;
    if (std::abs(sweepDeg) >= 360) return SolidRect(r, c);
    const Vector2 centre = r.center();
    // Corner directions, so every triangle's far side lies on one edge of the rectangle.
    const float cornerDeg = std::atan2(r.height, r.width) * Mathf::Rad2Deg;
    // Degrees counter-clockwise from the right, starting at the top right corner; a square gives
    // 45, 135, 225 and 315.
    const float corners[4] = {cornerDeg, 180 - cornerDeg, 180 + cornerDeg, 360 - cornerDeg};
    outline.clear();
    outline.push_back(RectEdge(r, startDeg));
    const float dir = sweepDeg > 0 ? 1.0f : -1.0f;
    const float span = std::abs(sweepDeg);
    // Corners met along the way, in sweep order.
    float passed[8];
    int n = 0;
    for (int turn = 0; turn < 2; ++turn)
      for (float corner : corners) {
        // How far along the sweep the corner lies. Going clockwise from 90, the corner at 45 is 45
        // degrees away, while the one at 135 gives -45 and becomes 315.
        float d = dir > 0 ? corner - startDeg : startDeg - corner;
        d = std::fmod(d, 360.0f);
        // fmod keeps the sign of its first operand, so a negative distance needs a full turn
        // added.
        if (d < 0) d += 360;
        d += 360.0f * static_cast<float>(turn);
        // Strict on both ends, because the start and end points are pushed separately and would
        // otherwise appear twice.
        if (d > 0 && d < span) passed[n++] = d;
      }
    // At most eight: an insertion sort (std::sort here trips a false array-bounds warning).
    for (int k = 1; k < n; ++k)
      for (int m = k; m > 0 && passed[m - 1] > passed[m]; --m) std::swap(passed[m - 1], passed[m]);
    // Corners go between the two end points in the order met; without them the triangles would cut
    // straight across the rectangle's corners.
    for (int k = 0; k < n; ++k) outline.push_back(RectEdge(r, startDeg + dir * passed[k]));
    outline.push_back(RectEdge(r, startDeg + sweepDeg));
    for (size_t k = 0; k + 1 < outline.size(); ++k)
      Tri(V(centre.x, centre.y, c), V(outline[k].x, outline[k].y, c),
          V(outline[k + 1].x, outline[k + 1].y, c));
  }

  // `tone` matters only to Face and Badge, and `scale` only to the corner limit of Rounded. Round
  // shapes use the shorter side, so they stay circles centred in a long rectangle.
  void DrawShape(Shape shape, const Rect& r, Color color, Color tone, float scale) {
    const Rgba c = ToRgba(color);
    const float radius = std::min(r.width, r.height) * 0.5f;
    const Vector2 centre = r.center();
    switch (shape) {
      case Shape::Rect:
      case Shape::Plate:
        return SolidRect(r, c);
      case Shape::Rounded:
        // At scale 1 a 100 by 40 rectangle gets corners of 8 pixels, while 200 by 100 would get 20
        // and is held to 14.
        return RoundedRect(r, std::min(radius * 0.4f, 14.0f * scale), c);
      case Shape::Disc:
        return Disc(centre, radius, c);
      case Shape::Ring:
        // The band and the fainter disc meet at 0.86 of the radius without overlapping, so no
        // translucent pixels are blended twice.
        Ring(centre, radius, radius * 0.86f, c);
        return Disc(centre, radius * 0.86f, ToRgba(Mul(color, {1, 1, 1, 0.35f})));
      case Shape::Star:
        return StarShape(centre, radius, c);
      case Shape::Face: {
        Disc(centre, radius, ToRgba(Mul(color, tone)));
        // Taken from the image colour too, so the eyes and mouth fade together with the face.
        const Rgba dark = ToRgba(Mul(color, {0.08f, 0.1f, 0.06f, 1}));
        Disc({centre.x - radius * 0.35f, centre.y - radius * 0.15f}, radius * 0.17f, dark);
        Disc({centre.x + radius * 0.35f, centre.y - radius * 0.15f}, radius * 0.17f, dark);
        return SolidRect(
            {centre.x - radius * 0.4f, centre.y + radius * 0.38f, radius * 0.8f, radius * 0.12f},
            dark);
      }
      case Shape::Badge:
        Disc(centre, radius, ToRgba(Mul(color, {0.12f, 0.12f, 0.16f, 0.9f})));
        return StarShape(centre, radius * 0.85f, ToRgba(Mul(color, tone)));
      case Shape::Pointer: {
        const Rgba rgba = c;
        return Tri(V(r.xMin(), r.yMin(), rgba), V(r.xMax(), r.yMin(), rgba),
                   V(centre.x, r.yMax(), rgba));
      }
    }
  }

  // ---- Text -----------------------------------------------------------------------------

  // Lays `runs` out in `r` (a zero-size rect anchors the block at its corner) and emits the
  // glyphs. `scale` turns the runs' sizes into window pixels. With `caret`, also draws the
  // edit caret after the last glyph, at `baseSize` when there is no text.
  void Print(const std::vector<TextRun>& runs, const Rect& r, TextAnchor align, Vector2 scale,
             bool wrap, bool caret, int baseSize, Color caretColor) {
    // Without a font there is no layout either, so the caret is skipped along with the text.
    if (!font.hasFont()) return;
    LayOutText(font, runs, r, align, scale, wrap, baseSize, layout);
    for (const LaidGlyph& l : layout.glyphs) {
      const Glyph& g = *static_cast<const Glyph*>(l.glyph);  // the atlas's own, found by the layout
      // Glyph boxes are offsets from the pen position and baseline in atlas units; sx and sy bring
      // them to window pixels.
      Quad(l.x + g.x0 * l.sx, l.baseline + g.y0 * l.sy, l.x + g.x1 * l.sx, l.baseline + g.y1 * l.sy,
           g.u0, g.v0, g.u1, g.v1, ToRgba(l.color));
    }
    if (caret) SolidRect(layout.caret, ToRgba(caretColor));
  }

  // ---- Scene parts ------------------------------------------------------------------------

  void WorldTexts(const World& world, Vector2 screen) {
    const Camera* cam = Camera::main();
    if (!cam) return;
    // Heights are measured along the camera's up direction, so a text's own rotation does not
    // change its size on screen.
    const Vector3 up = cam->transform().up();
    // Many texts wait hidden on their objects: the object's flag rules most out first.
    const ComponentSpan<TextMesh> texts = world.ComponentsOfType<TextMesh>();
    for (size_t i = 0; i < texts.size(); ++i) {
      const GameObject* o = texts.owner(i);
      if (!o || !o->activeInHierarchy()) continue;
      TextMesh* t = texts[i];  // its rich-text runs are parsed on first use
      if (!t->enabled() || t->text.empty() || t->color.a <= 0) continue;
      const Vector3 at = t->transform().position();
      const Vector3 p = cam->WorldToScreenPoint(at);
      if (p.z <= cam->nearClipPlane) continue;  // behind the camera
      // A line is fontSize × characterSize / 10 world units; its projected height gives the scale.
      const float lineWorld = static_cast<float>(t->fontSize) * t->characterSize * 0.1f *
                              std::abs(t->transform().lossyScale().y);
      const Vector3 q = cam->WorldToScreenPoint(at + up * lineWorld);
      const float linePx = std::hypot(q.x - p.x, q.y - p.y);
      // Drops lines too small to read, and keeps a zero font size away from the division below.
      if (linePx < 3 || t->fontSize <= 0) continue;
      // The projected point has y running up, while the vertices have it running down.
      const Vector2 pt{p.x, screen.y - p.y};
      // A full screen of margin on each side, because a text whose anchor is off screen can still
      // reach into view.
      if (pt.x < -screen.x || pt.x > 2 * screen.x || pt.y < -screen.y || pt.y > 2 * screen.y)
        continue;
      const float s = linePx / static_cast<float>(t->fontSize);
      // The colours come from the runs; the white is only the caret's, and no caret is drawn here.
      Print(t->runs(), {pt.x, pt.y, 0, 0}, t->anchor, {s, s}, false, false, t->fontSize,
            Color::white());
    }
  }

  void Indicators(float refScale) {
    UISystem::Get().ForEachIndicator([&](ScreenEdgeIndicator& ind) {
      if (!ind.visible()) return;
      const EdgePlacement& pl = ind.placement();
      const float radius = 22 * refScale;
      const Vector2 c = pl.position;
      const float a = pl.angle * Mathf::Deg2Rad;
      // The angle runs counter-clockwise with y up, so the sine is negated for window pixels.
      const Vector2 dir{std::cos(a), -std::sin(a)};  // toward the target, y down
      const Vector2 side{-dir.y, dir.x};
      Color fill = ind.color;
      fill.a = std::min(fill.a, 0.92f);
      const Rgba rgba = ToRgba(fill);
      Disc(c, radius, rgba);
      const Vector2 tip = c + dir * (radius * 1.6f);
      // The arrow's base corners are about 0.97 of the radius from the centre, just inside the
      // disc, so no gap shows between the two.
      const Vector2 b0 = c + dir * (radius * 0.8f) + side * (radius * 0.55f);
      const Vector2 b1 = c + dir * (radius * 0.8f) - side * (radius * 0.55f);
      Tri(V(tip.x, tip.y, rgba), V(b0.x, b0.y, rgba), V(b1.x, b1.y, rgba));
      if (!ind.label.empty()) {
        // Perceived brightness, with green weighing most: yellow gives 0.886 and takes dark
        // lettering, red gives 0.299 and takes white.
        const float lum = 0.299f * ind.color.r + 0.587f * ind.color.g + 0.114f * ind.color.b;
        const Color ink = lum > 0.6f ? Color(0.1f, 0.1f, 0.1f, 1) : Color::white();
        const TextRun run{ind.label, ink, 20};
        // Refills the same vector for each label, which keeps its storage between indicators.
        label_runs.assign(1, run);
        Print(label_runs, {c.x - radius, c.y - radius, 2 * radius, 2 * radius},
              TextAnchor::MiddleCenter, {refScale, refScale}, false, false, 20, ink);
      }
    });
  }
  std::vector<TextRun> label_runs;

  void Sticks(const World& world, float refScale) {
    const ComponentSpan<Joystick> sticks = world.ComponentsOfType<Joystick>();
    for (size_t i = 0; i < sticks.size(); ++i) {
      const Joystick* j = sticks[i];
      if (!j || !j->isActiveAndEnabled() || !j->dragging()) continue;
      const float ring = j->dragRadius * refScale;
      const Vector2 o = j->dragOrigin();
      Vector2 k = j->dragPosition() - o;
      const float len = k.magnitude();
      // The knob stops at the ring however far the finger goes: with a ring of 80, an offset of
      // (120, 160) has length 200 and becomes (48, 64). A zero offset does not reach the division
      // when the ring is not negative.
      if (len > ring) k = k * (ring / len);
      Disc(o, ring, ToRgba({1, 1, 1, 0.12f}));
      Ring(o, ring, ring - std::max(2.0f, 4 * refScale), ToRgba({1, 1, 1, 0.55f}));
      Disc(o + k, ring * 0.42f, ToRgba({1, 1, 1, 0.75f}));
    }
  }

  // Window pixels per reference pixel for `g`: its root canvas's factor times the local
  // scales of the objects between (the graphic's own included).
  static Vector2 WidgetScale(const Graphic& g) {
    Vector2 s{1, 1};
    const Canvas* root = nullptr;
    for (const Transform* t = &g.transform(); t; t = t->parent()) {
      const Canvas* c = t->gameObject().GetComponent<Canvas>();
      if (c && c->isRootCanvas()) {
        // The walk stops before the root canvas's own local scale is multiplied in; scaleFactor
        // stands for it. A factor of 1.5 with a parent at 0.5 and the graphic at 2 gives 1.5.
        root = c;
        break;
      }
      const Vector3 ls = t->localScale();
      s = {s.x * ls.x, s.y * ls.y};
    }
    const float f = root ? root->scaleFactor() : 1.0f;
    // A widget mirrored by a negative scale still needs positive text and corner sizes.
    return {std::abs(s.x * f), std::abs(s.y * f)};
  }

  bool CaretOn() const {
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - clock_start).count();
    // One cycle is 1.06 seconds: at 2.5 seconds the remainder is 0.38, below 0.53, so the caret
    // shows.
    return std::fmod(t, 2 * kCaretBlinkSeconds) < kCaretBlinkSeconds;
  }

  void Widgets() {
    UISystem& ui = UISystem::Get();
    // The list's order is kept as the painting order, so later items cover earlier ones.
    ui.BuildDrawList(items);
    const InputField* focused = ui.focusedField();
    // Stays null when no field is focused or the field has no text component, and then no text
    // matches it below.
    const Text* caretText = focused ? focused->textComponent.get() : nullptr;
    for (const UIDrawItem& item : items) {
      Graphic* g = item.graphic;
      if (auto* img = dynamic_cast<Image*>(g)) {
        Color color = img->color;
        if (const Selectable* s = img->GetComponent<Selectable>(); s && s->enabled())
          color = Mul(color, s->tint());
        // Tested after the tint, which can bring alpha down to zero by itself.
        if (color.a <= 0 || img->fillAmount() <= 0) continue;
        const Vector2 scale = WidgetScale(*img);
        Color tone;
        const Shape shape = ShapeOf(*img, tone);
        // A partial radial fill is cut from the plain rectangle, whatever shape the image would
        // have when full.
        if (img->fillMethod == Image::FillMethod::Radial360 && img->fillAmount() < 1) {
          float start = 0;
          switch (img->fillOrigin) {
            case Image::FillOrigin::Right:
              start = 0;
              break;
            case Image::FillOrigin::Top:
              start = 90;
              break;
            case Image::FillOrigin::Left:
              start = 180;
              break;
            case Image::FillOrigin::Bottom:
              start = -90;
              break;
          }
          // Clockwise is negative because Pie counts degrees counter-clockwise. A quarter fill
          // from the top, clockwise, starts at 90 and sweeps -90, covering the top right quarter.
          const float sweep = 360 * img->fillAmount() * (img->fillClockwise ? -1.0f : 1.0f);
          Pie(item.rect, start, sweep, ToRgba(color));
          continue;
        }
        const Rect filled = img->FilledRect(item.rect);
        // The shape is drawn at its full size and cut to the filled part, so a rounded bar keeps
        // its corners instead of being squeezed.
        clipping = img->fillAmount() < 1;
        clip = filled;
        DrawShape(shape, item.rect, color, tone, scale.y);
        // Has to be reset, or the texts and passes that follow would be cut to this image's
        // rectangle.
        clipping = false;
      } else if (auto* text = dynamic_cast<Text*>(g)) {
        // The blink is checked only for the focused field's text, so other texts never show a
        // caret.
        const bool caret = text == caretText && CaretOn();
        Print(text->runs(), item.rect, text->alignment, WidgetScale(*text), true, caret,
              text->fontSize, text->color);
      }
    }
  }

  // Draws each queued texture as a flat block, with a colour chosen from its name alone.
  void Gui() {
    for (const GuiTextureDraw& d : UISystem::Get().guiDraws())
      SolidRect(d.rect, ToRgba(GuiTextureColor(d.texture)));
  }

  // ---- GL ---------------------------------------------------------------------------------

  void Submit(int width, int height, Vector2 coords) {
    // Returning before any GL call leaves the state untouched when there is nothing to draw.
    if (verts.empty() || width <= 0 || height <= 0) return;
    // Only these four switches are put back at the end; the viewport, blend function, program and
    // texture binding stay as set here.
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST), cull = glIsEnabled(GL_CULL_FACE),
                    blend = glIsEnabled(GL_BLEND), scissor = glIsEnabled(GL_SCISSOR_TEST);
    // The viewport uses the framebuffer's size and the shader the UI's, so if they differ the UI
    // is stretched to fill the picture.
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque target stays opaque: 0.5 over 1 gives 0.5 + 0.5
    // = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program);
    // At least 1, as the shader divides by both.
    glUniform2f(u_screen, std::max(1.0f, coords.x), std::max(1.0f, coords.y));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Doubling keeps the size from creeping up frame by frame: 1001 vertices in room for 1000 make
    // it 2000.
    if (verts.size() > vbo_capacity)
      vbo_capacity = std::max<size_t>(vbo_capacity * 2, verts.size());
    // Fresh storage each frame (orphaning), so the driver need not wait for last frame's draw.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vbo_capacity * sizeof(Vertex)), nullptr,
                 GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(verts.size() * sizeof(Vertex)),
                    verts.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size()));
    glBindVertexArray(0);
    if (depth) glEnable(GL_DEPTH_TEST);
    if (cull) glEnable(GL_CULL_FACE);
    if (!blend) glDisable(GL_BLEND);
    if (scissor) glEnable(GL_SCISSOR_TEST);
  }
};

UiRenderer::UiRenderer() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl. It does not delete the
// GL objects, so Shutdown belongs before it.
UiRenderer::~UiRenderer() = default;

bool UiRenderer::Init(const std::string& font_path) {
  // Calling Init again releases the earlier objects first, so both need the context current.
  Shutdown();
  Impl& m = *impl_;
  m.font.Load(font_path);  // logs its own error; shapes draw without it

  // The version line must be the first thing in the source, hence the joining in this order.
  m.program = render::LinkProgram(std::string(gl::ShaderVersionLine()) + kVertexShader,
                                  std::string(gl::ShaderVersionLine()) + kFragmentShader, "UI");
  if (!m.program) {
    Shutdown();
    return false;
  }
  m.u_screen = glGetUniformLocation(m.program, "uScreen");
  glUseProgram(m.program);
  // Texture unit 0 is the one Submit binds to. The program remembers the setting, but it has to be
  // in use while it is set.
  glUniform1i(glGetUniformLocation(m.program, "uAtlas"), 0);
  glUseProgram(0);

  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glBindVertexArray(m.vao);
  // The attribute pointers record the buffer bound at this moment. Submit later replaces its
  // storage but keeps its name, so they stay valid.
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  const auto offset = [](size_t bytes) { return reinterpret_cast<const void*>(bytes); };
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), offset(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), offset(offsetof(Vertex, u)));
  glEnableVertexAttribArray(2);
  // Normalised, so the shader sees bytes 0 to 255 as 0 to 1.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        offset(offsetof(Vertex, r)));
  glBindVertexArray(0);
  m.vbo_capacity = 0;

  glGenTextures(1, &m.texture);
  glBindTexture(GL_TEXTURE_2D, m.texture);
  // Atlas rows are tightly packed single bytes; the default alignment of 4 would skew the picture
  // when the width is not a multiple of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, m.font.width(), m.font.height(), 0, GL_RED,
               GL_UNSIGNED_BYTE, m.font.pixels().data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Glyphs are baked large and drawn smaller: mipmaps keep downscaled text smooth; the glyph
  // padding covers three levels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2);
  // Comes after the level limit, so that only levels 0 to 2 are built.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);

  m.verts.reserve(16384);
  m.ready = true;
  return true;
}

void UiRenderer::Draw(int width, int height) {
  Impl& m = *impl_;
  // Quietly draws nothing before a successful Init or without a current engine.
  if (!m.ready || !Engine::exists()) return;
  Engine& engine = Engine::current();
  UISystem& ui = UISystem::Get();
  const Vector2 screen = ui.screenSize();
  const float refScale = ui.referenceScale();

  const World& world = engine.world();
  // Empties the list but keeps its memory, so a steady frame needs no new allocation.
  m.verts.clear();
  // World texts under the screen UI, the GUI pass and the stick over everything.
  m.WorldTexts(world, screen);
  m.Indicators(refScale);
  m.Widgets();
  m.Gui();
  m.Sticks(world, refScale);
  m.Submit(width, height, screen);
}

void UiRenderer::Shutdown() {
  Impl& m = *impl_;
  if (m.program) glDeleteProgram(m.program);
  if (m.vbo) glDeleteBuffers(1, &m.vbo);
  if (m.vao) glDeleteVertexArrays(1, &m.vao);
  if (m.texture) glDeleteTextures(1, &m.texture);
  // Zeroed names make a second call harmless, and let Init use this to clean up when the program
  // fails to link.
  m.program = m.vbo = m.vao = m.texture = 0;
  m.vbo_capacity = 0;
  m.ready = false;
}

}  // namespace ht

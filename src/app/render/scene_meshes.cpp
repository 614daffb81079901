#include "app/render/scene_meshes.hpp"

#include <cmath>

#include "platform/math.hpp"

namespace ht::render {

namespace {

struct V3 {
  float x, y, z;
};
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Mul(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 Cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Normalize(V3 a) {
  const float l = std::sqrt(Dot(a, a));
  return l > 0 ? Mul(a, 1 / l) : a;
}

struct Builder {
  MeshData mesh;
  float pivot[4] = {0, 0, 0, 0};

  uint16_t Vertex(V3 p, V3 n) {
    mesh.vertices.push_back(
        {{p.x, p.y, p.z}, {n.x, n.y, n.z}, {pivot[0], pivot[1], pivot[2], pivot[3]}});
    return static_cast<uint16_t>(mesh.vertices.size() - 1);
  }
  /// A figure's box from `lo` to `hi`, swinging about `joint` as part `p`; `skip`: faces left out.
  void Part(FigurePart p, V3 joint, V3 lo, V3 hi, unsigned skip) {
    pivot[0] = joint.x;
    pivot[1] = joint.y;
    pivot[2] = joint.z;
    pivot[3] = static_cast<float>(static_cast<int>(p));
    Box(lo, hi, skip);
  }
  /// A triangle of vertices already made, wound so that its front faces `outward`.
  void Face(uint16_t i, uint16_t j, uint16_t k, V3 outward) {
    auto at = [&](uint16_t v) {
      const float* p = mesh.vertices[v].pos;
      return V3{p[0], p[1], p[2]};
    };
    if (Dot(Cross(Sub(at(j), at(i)), Sub(at(k), at(i))), outward) < 0) std::swap(j, k);
    mesh.indices.insert(mesh.indices.end(), {i, j, k});
  }
  /// A flat triangle whose front faces `outward` (any vector pointing out of the surface).
  void Triangle(V3 a, V3 b, V3 c, V3 outward) {
    V3 n = Normalize(Cross(Sub(b, a), Sub(c, a)));
    if (Dot(n, outward) < 0) {
      std::swap(b, c);
      n = Mul(n, -1);
    }
    const uint16_t i = Vertex(a, n), j = Vertex(b, n), k = Vertex(c, n);
    mesh.indices.insert(mesh.indices.end(), {i, j, k});
  }
  /// A box from `lo` to `hi`: four vertices a face, so the faces shade flat. Faces whose bit is
  /// set in `skip` are left out (bits in the order +x, −x, +y, −y, +z, −z).
  void Box(V3 lo, V3 hi, unsigned skip = 0) {
    const V3 c = Mul(Add(lo, hi), 0.5f);
    const V3 h = Mul(Sub(hi, lo), 0.5f);
    // Normal, then u and v with u × v = normal.
    const V3 faces[6][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                            {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                            {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    for (int i = 0; i < 6; ++i) {
      if (skip & (1u << i)) continue;
      const auto& f = faces[i];
      const V3 n = f[0];
      const V3 fc = Add(c, {n.x * h.x, n.y * h.y, n.z * h.z});
      const V3 u{f[1].x * h.x, f[1].y * h.y, f[1].z * h.z};
      const V3 v{f[2].x * h.x, f[2].y * h.y, f[2].z * h.z};
      const uint16_t a = Vertex(Sub(Sub(fc, u), v), n);
      const uint16_t b = Vertex(Sub(Add(fc, u), v), n);
      const uint16_t cc = Vertex(Add(Add(fc, u), v), n);
      const uint16_t d = Vertex(Add(Sub(fc, u), v), n);
      mesh.indices.insert(mesh.indices.end(), {a, b, cc, a, cc, d});
    }
  }
};

}  // namespace

MeshData UnitBox() {
  Builder b;
  b.Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
  return std::move(b.mesh);
}

MeshData Crown() {
  // An octahedron split once and pushed onto the sphere: 32 facets read as a low-poly crown.
  const V3 o[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const int faces[8][3] = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0},
                           {0, 4, 3}, {4, 1, 3}, {1, 5, 3}, {5, 0, 3}};
  Builder b;
  for (const auto& f : faces) {
    const V3 a = o[f[0]], c = o[f[1]], d = o[f[2]];
    const V3 ac = Normalize(Mul(Add(a, c), 0.5f)), cd = Normalize(Mul(Add(c, d), 0.5f)),
             da = Normalize(Mul(Add(d, a), 0.5f));
    const V3 tris[4][3] = {{a, ac, da}, {ac, c, cd}, {da, cd, d}, {ac, cd, da}};
    for (const auto& t : tris) {
      const V3 centre = Mul(Add(Add(t[0], t[1]), t[2]), 1.0f / 3);
      b.Triangle(Mul(t[0], 0.5f), Mul(t[1], 0.5f), Mul(t[2], 0.5f), centre);
    }
  }
  return std::move(b.mesh);
}

MeshData Cylinder(int sides) {
  Builder b;
  const float step = 2 * Mathf::PI / static_cast<float>(sides);
  for (int i = 0; i < sides; ++i) {
    const float a0 = step * static_cast<float>(i), a1 = step * static_cast<float>(i + 1);
    const V3 p0{0.5f * std::cos(a0), 0, 0.5f * std::sin(a0)};
    const V3 p1{0.5f * std::cos(a1), 0, 0.5f * std::sin(a1)};
    const V3 out = Normalize(Add(p0, p1));
    const V3 lo0 = Add(p0, {0, -0.5f, 0}), lo1 = Add(p1, {0, -0.5f, 0});
    const V3 hi0 = Add(p0, {0, 0.5f, 0}), hi1 = Add(p1, {0, 0.5f, 0});
    b.Triangle(lo0, lo1, hi1, out);
    b.Triangle(lo0, hi1, hi0, out);
    b.Triangle({0, 0.5f, 0}, hi0, hi1, {0, 1, 0});
    b.Triangle({0, -0.5f, 0}, lo1, lo0, {0, -1, 0});
  }
  return std::move(b.mesh);
}

MeshData Ring(int sides, float inner) {
  // Flat and facing up: neighbouring quads share their corners.
  Builder b;
  const float step = 2 * Mathf::PI / static_cast<float>(sides);
  const float ri = 0.5f * inner;
  for (int i = 0; i < sides; ++i) {
    const float a = step * static_cast<float>(i);
    b.Vertex({0.5f * std::cos(a), 0, 0.5f * std::sin(a)}, {0, 1, 0});
    b.Vertex({ri * std::cos(a), 0, ri * std::sin(a)}, {0, 1, 0});
  }
  for (int i = 0; i < sides; ++i) {
    const auto o0 = static_cast<uint16_t>(2 * i), i0 = static_cast<uint16_t>(2 * i + 1);
    const auto o1 = static_cast<uint16_t>(2 * ((i + 1) % sides)),
               i1 = static_cast<uint16_t>(o1 + 1);
    b.Face(i0, o0, o1, {0, 1, 0});
    b.Face(i0, o1, i1, {0, 1, 0});
  }
  return std::move(b.mesh);
}

MeshData Disc(int sides) {
  Builder b;
  const float step = 2 * Mathf::PI / static_cast<float>(sides);
  // Corners beyond the circle, so every side touches it: the shader's round falloff shows whole.
  const float r = 0.5f / std::cos(step * 0.5f);
  const uint16_t centre = b.Vertex({0, 0, 0}, {0, 1, 0});
  for (int i = 0; i < sides; ++i) {
    const float a = step * static_cast<float>(i);
    b.Vertex({r * std::cos(a), 0, r * std::sin(a)}, {0, 1, 0});
  }
  for (int i = 0; i < sides; ++i)
    b.Face(centre, static_cast<uint16_t>(1 + i), static_cast<uint16_t>(1 + (i + 1) % sides),
           {0, 1, 0});
  return std::move(b.mesh);
}

MeshData Quad() {
  Builder b;
  // Faces the viewer: billboards lie in the camera's right/up plane, the viewer along −z.
  b.Triangle({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {0, 0, -1});
  b.Triangle({-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
  return std::move(b.mesh);
}

MeshData Pointer() {
  Builder b;
  b.Triangle({-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, -0.5f, 0}, {0, 0, -1});
  return std::move(b.mesh);
}

MeshData Figure() {
  Builder b;
  // Faces no camera sees are left out (thousands of figures a frame): the tops of the legs lie
  // inside the body, the underside of the hair inside the head, the underside of the head
  // 0.02 above the body. Soles and the body's underside stay: a fallen figure shows them to a
  // camera past its feet, and running legs swing the soles 47° up. The arms keep every face.
  constexpr unsigned kTop = 1u << 2, kBottom = 1u << 3;
  // World units at scale 1; the joints are the hips and shoulders the limbs swing about.
  b.Part(FigurePart::LeftLeg, {-0.14f, 0.86f, 0}, {-0.26f, 0, -0.13f}, {-0.03f, 0.86f, 0.13f},
         kTop);
  b.Part(FigurePart::RightLeg, {0.14f, 0.86f, 0}, {0.03f, 0, -0.13f}, {0.26f, 0.86f, 0.13f}, kTop);
  b.Part(FigurePart::Body, {0, 0, 0}, {-0.29f, 0.84f, -0.17f}, {0.29f, 1.50f, 0.17f}, 0);
  b.Part(FigurePart::LeftArm, {-0.38f, 1.44f, 0}, {-0.47f, 0.86f, -0.10f}, {-0.29f, 1.50f, 0.10f},
         0);
  b.Part(FigurePart::RightArm, {0.38f, 1.44f, 0}, {0.29f, 0.86f, -0.10f}, {0.47f, 1.50f, 0.10f}, 0);
  b.Part(FigurePart::Head, {0, 0, 0}, {-0.19f, 1.52f, -0.18f}, {0.19f, 1.90f, 0.20f}, kBottom);
  b.Part(FigurePart::Hair, {0, 0, 0}, {-0.21f, 1.82f, -0.21f}, {0.21f, 1.98f, 0.17f}, kBottom);
  return std::move(b.mesh);
}

MeshData FigureLow() {
  Builder b;
  // The same parts and sizes as Figure(), world units at scale 1.
  constexpr unsigned kTop = 1u << 2, kBottom = 1u << 3;
  b.Part(FigurePart::Legs, {0, 0, 0}, {-0.26f, 0, -0.13f}, {0.26f, 0.86f, 0.13f}, kTop | kBottom);
  b.Part(FigurePart::Body, {0, 0, 0}, {-0.29f, 0.84f, -0.17f}, {0.29f, 1.50f, 0.17f}, kBottom);
  b.Part(FigurePart::LeftArm, {-0.38f, 1.44f, 0}, {-0.47f, 0.86f, -0.10f}, {-0.29f, 1.50f, 0.10f},
         kBottom);
  b.Part(FigurePart::RightArm, {0.38f, 1.44f, 0}, {0.29f, 0.86f, -0.10f}, {0.47f, 1.50f, 0.10f},
         kBottom);
  b.Part(FigurePart::Head, {0, 0, 0}, {-0.19f, 1.52f, -0.18f}, {0.19f, 1.90f, 0.20f}, kBottom);
  b.Part(FigurePart::Hair, {0, 0, 0}, {-0.21f, 1.82f, -0.21f}, {0.21f, 1.98f, 0.17f}, kBottom);
  return std::move(b.mesh);
}

}  // namespace ht::render

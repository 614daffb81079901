/*
 * Turns per-instance attributes into lit, fogged pixels for plain props, buildings, glows, figures
 * and the shadows under them. The bodies carry no version line, and those that call Light or Fog
 * do not define them, so the version line and then kLighting must stand ahead of them in the
 * compiled source. The three prop fragment bodies read the outputs of the one prop vertex body, so
 * names, types and flat qualifiers have to change together. The figure and shadow vertex bodies
 * take position, scale and fall from the same attribute locations, which lets one instance buffer
 * feed both.
 */
#pragma once
// GLSL for the scene: "#version 330 core" kept to what OpenGL ES 3.0 also accepts (explicit
// attribute locations, flat varyings, no geometry stages, no doubles), so the same bodies
// compile under "#version 300 es" for the browser build.

namespace ht::render::shaders {

/// Lighting shared by the shaders: a low sun, sky/ground ambient and distance fog. Every face is
/// flat, so the light is worked out once a vertex; only the fog changes across a face.
inline constexpr const char* kLighting = R"(
uniform vec3 uSunDir;     // towards the sun
uniform vec3 uFogColor;
uniform vec2 uFogRange;   // world units: start, end
uniform vec3 uEye;
// What a surface facing `n` multiplies its colour by.
vec3 Light(vec3 n) {
  float sun = max(dot(n, uSunDir), 0.0);
  vec3 ambient = mix(vec3(0.32, 0.30, 0.28), vec3(0.52, 0.58, 0.68), n.y * 0.5 + 0.5);
  return ambient + vec3(1.0, 0.95, 0.86) * sun * 0.75;
}
vec3 Fog(vec3 c, vec3 world) {
  float d = length(world - uEye);
  float f = clamp((d - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
  return mix(c, uFogColor, f * f);
}
)";

/// For every prop program. The software rasteriser runs every branch of a shader for every
/// pixel, so props are drawn by three small fragment shaders (plain, building, glow) rather
/// than one that asks each pixel what it is.
inline constexpr const char* kPropVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aPivot;
layout(location = 3) in vec4 iCenterYaw;
layout(location = 4) in vec4 iSizeStyle;
layout(location = 5) in vec4 iColor;
layout(location = 6) in vec4 iColor2;
layout(location = 7) in vec2 iExtra;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
out vec3 vWorld;
out vec3 vLocal;
flat out vec3 vLight;
flat out vec3 vObjNormal;
flat out vec3 vSize;
flat out vec4 vColor;
flat out vec4 vColor2;
flat out vec2 vExtra;
flat out int vStyle;
void main() {
  int style = int(iSizeStyle.w + 0.5);
  vec3 size = iSizeStyle.xyz;
  vec3 world;
  vec3 n;
  if (style == 6 || style == 7) {
    // Billboards lie in the camera's right/up plane.
    world = iCenterYaw.xyz + uCamRight * (aPos.x * size.x) + uCamUp * (aPos.y * size.y);
    n = -cross(uCamRight, uCamUp);
  } else {
    float c = cos(iCenterYaw.w), s = sin(iCenterYaw.w);
    vec3 p = aPos * size;
    world = iCenterYaw.xyz + vec3(p.x * c + p.z * s, p.y, -p.x * s + p.z * c);
    n = vec3(aNormal.x * c + aNormal.z * s, aNormal.y, -aNormal.x * s + aNormal.z * c);
  }
  vWorld = world;
  vLocal = aPos * size;
  // Flat colours (rings, billboards) take no light.
  vLight = style >= 5 ? vec3(1.0) : Light(normalize(n));
  vObjNormal = aNormal;
  vSize = size;
  vColor = iColor;
  // Alpha below 1 only for scenery drawn see-through; flat colours are drawn opaque.
  if (style >= 5) vColor.a = 1.0;
  vColor2 = iColor2;
  vExtra = iExtra;
  vStyle = style;
  gl_Position = uViewProj * vec4(world, 1.0);
  // Billboard quads keep their raw corner for the glow falloff.
  if (style == 7) vLocal = aPos;
}
)";

/// Lit and flat solids: boxes, crowns, cylinders, rings, billboards.
inline constexpr const char* kPropFragment = R"(
in vec3 vWorld;
flat in vec3 vLight;
flat in vec4 vColor;
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = vec4(Fog(vColor.rgb * vLight, vWorld), vColor.a);
}
)";

/// Buildings: walls with a window pattern, the roof's colour on top.
inline constexpr const char* kBuildingFragment = R"(
in vec3 vWorld;
in vec3 vLocal;
flat in vec3 vLight;
flat in vec3 vObjNormal;
flat in vec3 vSize;
flat in vec4 vColor;
flat in vec4 vColor2;
flat in vec2 vExtra;
flat in int vStyle;
layout(location = 0) out vec4 fragColor;

// 1 inside a window of the given kind, for a wall point `u` metres along and `h` metres up.
float Windows(int kind, float u, float width, float h, float height, float floors) {
  if (floors < 0.5) return 0.0;
  float floorH = height / floors;
  float level = floor(h / floorH);
  float fy = fract(h / floorH);
  float n = max(1.0, floor(width / 3.0));
  float fu = fract((u + width * 0.5) / (width / n));
  // Keep a plain band at the corners and under the roof.
  if (u < -width * 0.5 + 0.4 || u > width * 0.5 - 0.4 || h > height - 0.35) return 0.0;
  if (kind == 1) return step(0.38, fy) * step(fy, 0.72);                        // rows
  if (kind == 3) return step(0.15, fy) * step(fy, 0.88) * step(0.36, fu) * step(fu, 0.64);  // tall
  if (kind == 4 && level < 0.5)                                                 // shop glass
    return step(0.12, fy) * step(fy, 0.80) * step(0.06, fu) * step(fu, 0.94);
  return step(0.35, fy) * step(fy, 0.75) * step(0.22, fu) * step(fu, 0.78);     // grid
}

void main() {
  vec3 base = vColor.rgb;
  if (vObjNormal.y > 0.5) {
    base = vColor2.rgb;
  } else if (vObjNormal.y > -0.5) {
    bool alongX = abs(vObjNormal.z) > 0.5;
    float u = alongX ? vLocal.x : vLocal.z;
    float width = alongX ? vSize.x : vSize.z;
    float h = vLocal.y + vSize.y * 0.5;
    float w = Windows(vStyle, u, width, h, vSize.y, vExtra.x);
    // Glass: dark blue with the sky in it, lighter towards the top of each pane.
    vec3 glass = mix(vec3(0.13, 0.18, 0.28), vec3(0.45, 0.58, 0.72), 0.35 + 0.3 * fract(h / 3.0));
    base = mix(base * (0.92 + 0.08 * step(0.5, fract(h / 3.0))), glass, w);
  }
  fragColor = vec4(Fog(base * vLight, vWorld), vColor.a);
}
)";

/// Glows, added on top: sprites bright in the middle, columns fading upwards.
inline constexpr const char* kGlowFragment = R"(
in vec3 vLocal;
flat in vec3 vSize;
flat in vec4 vColor;
flat in vec2 vExtra;
flat in int vStyle;
layout(location = 0) out vec4 fragColor;
void main() {
  float a;
  if (vStyle == 7) {
    float d = clamp(length(vLocal.xy) * 2.0, 0.0, 1.0);
    a = (1.0 - d) * (1.0 - d) * vExtra.y;
  } else {
    float up = clamp(vLocal.y / vSize.y + 0.5, 0.0, 1.0);
    a = (1.0 - up) * 0.8 * vExtra.y;
  }
  fragColor = vec4(vColor.rgb * a, a);
}
)";

inline constexpr const char* kFigureVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aPivot;
layout(location = 3) in vec4 iPosScale;
layout(location = 4) in vec4 iDirPhaseSwing;
layout(location = 5) in float iFall;
layout(location = 6) in vec4 iSkin;
layout(location = 7) in vec4 iShirt;
layout(location = 8) in vec4 iPants;
layout(location = 9) in vec4 iHair;
uniform mat4 uViewProj;
out vec3 vWorld;
flat out vec3 vColor;  // lit

// Turns about x: positive angles swing a hanging limb forward (+z) and tip an upright body back.
vec3 RotX(vec3 v, float a) {
  float c = cos(a), s = sin(a);
  return vec3(v.x, v.y * c + v.z * s, -v.y * s + v.z * c);
}

void main() {
  int part = int(aPivot.w + 0.5);
  vec3 p = aPos;
  vec3 n = aNormal;
  float swing = iDirPhaseSwing.w;
  float wave = sin(6.2831853 * iDirPhaseSwing.z);
  float zombie = step(0.5, iSkin.a);  // arms held forward
  float blow = iHair.a;
  float angle = 0.0;
  if (part == 4) angle = wave * 0.55 * swing;
  else if (part == 5) angle = -wave * 0.55 * swing;
  else if (part == 2) angle = -wave * 0.45 * swing * (1.0 - zombie * 0.6) + zombie * 1.35 + blow * 1.4;
  else if (part == 3) angle = wave * 0.45 * swing * (1.0 - zombie * 0.6) + zombie * 1.35 + blow * 1.4;
  if (angle != 0.0) {
    p = aPivot.xyz + RotX(p - aPivot.xyz, angle);
    n = RotX(n, angle);
  }
  // A little bounce in the step; a fall tips the whole figure onto its back.
  float fall = iFall;
  p.y += abs(wave) * 0.05 * swing * (1.0 - fall);
  if (fall > 0.0) {
    float a = fall * 1.5707963;
    p = RotX(p, a);
    n = RotX(n, a);
    p.y += 0.17 * fall;
  }
  p *= iPosScale.w;
  // Facing: +z turned onto (dir.x, dir.y) in the xz plane.
  vec2 d = iDirPhaseSwing.xy;
  vec3 world = iPosScale.xyz + vec3(p.x * d.y + p.z * d.x, p.y, -p.x * d.x + p.z * d.y);
  vec3 normal = vec3(n.x * d.y + n.z * d.x, n.y, -n.x * d.x + n.z * d.y);
  vWorld = world;
  vec3 color = iShirt.rgb;
  // A team's figures wear its colour on the shirt and mixed into hair and trousers, so a crowd
  // seen from high up (mostly the tops of heads) is one patch of it.
  if (part == 1) color = iSkin.rgb;
  else if (part == 2 || part == 3) color = mix(iShirt.rgb, iSkin.rgb, zombie);
  else if (part == 4 || part == 5 || part == 7) color = mix(iPants.rgb, iShirt.rgb, iPants.a);
  else if (part == 6) color = mix(iHair.rgb, iShirt.rgb, iPants.a);
  vColor = color * Light(normalize(normal));
  gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// The colour arrives lit and flat, so each triangle takes it whole from one vertex and only the
// fog is worked out per pixel. Fog squares its share of the distance: halfway through uFogRange f
// is 0.5, so a quarter of uFogColor is mixed in, and past the end the figure is all fog. The
// range's end must differ from its start, as Fog divides by the gap. Alpha is fixed at 1 because
// the alphas of the skin, trouser and hair attributes carry pose and tint values, not opacity.
inline constexpr const char* kFigureFragment = R"(
in vec3 vWorld;
flat in vec3 vColor;
layout(location = 0) out vec4 fragColor;
void main() {
  fragColor = vec4(Fog(vColor, vWorld), 1.0);
}
)";

/// A soft dark disc under every figure, drawn from the figures' own instances (so shadows cost
/// the CPU nothing), blended over the ground with the depth buffer left alone.
inline constexpr const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iPosScale;
layout(location = 5) in float iFall;
uniform mat4 uViewProj;
out vec2 vDisc;
void main() {
  // World units: wider for a figure lying down; just over the pavement (0.12) and under the
  // team ring (0.16).
  float size = (2.0 + 0.6 * iFall) * iPosScale.w;
  vec3 world = iPosScale.xyz + vec3(aPos.x * size, 0.14, aPos.z * size);
  vDisc = aPos.xz * 2.0;
  gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// vDisc is twice the mesh position, so on a quad reaching 0.5 from its middle it has length 1
// halfway along a side and more in the corners, where the clamp leaves no shadow. Alpha is 0.45 up
// to 0.3 of the way out, 0.225 at 0.65, where smoothstep gives 0.5, and 0 at 1. The shape lives in
// alpha alone: with blending the ground keeps 55 percent of its brightness in the middle, and
// without it the whole quad would come out black.
inline constexpr const char* kShadowFragment = R"(
in vec2 vDisc;
layout(location = 0) out vec4 fragColor;
void main() {
  float d = clamp(length(vDisc), 0.0, 1.0);
  fragColor = vec4(0.0, 0.0, 0.0, 0.45 * (1.0 - smoothstep(0.3, 1.0, d)));
}
)";

}  // namespace ht::render::shaders

/*
 * Draws the gathered scene with instanced OpenGL calls. Init links five programs and builds one
 * vertex array per mesh, all reading their instances from two shared buffers, one for props and
 * one for figures. Draw gathers the frame, refills both buffers and runs its passes in a fixed
 * order: opaque, then blended shadows and see-through scenery, then billboards, then glow. The
 * passes hand state on to each other (current program, depth mask, blending, culling), so moving
 * one means checking its neighbours. Init, Draw and Shutdown need the OpenGL context current.
 */
#include "app/render/scene_renderer.hpp"

#include "app/gl_api.hpp"

#include <chrono>
#include <cstddef>
#include <string>

#include "app/render/gl_program.hpp"
#include "app/render/scene_meshes.hpp"
#include "app/render/scene_shaders.hpp"
#include "platform/log.hpp"

namespace ht {

using render::FigureInstance;
using render::PropInstance;
using render::PropMesh;

namespace {

constexpr float kFogStart = 140;  // world units from the eye
constexpr float kFogEnd = 480;

// With a buffer bound, glVertexAttribPointer takes a byte offset into it, passed in the shape of a
// pointer.
const void* Offset(size_t bytes) {
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(bytes));
}

// Sets the per-vertex attributes 0 to 2. The vertex array and the mesh's vertex buffer must be
// bound already, since glVertexAttribPointer records both.
void MeshAttributes() {
  const GLsizei stride = sizeof(render::MeshVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                        Offset(offsetof(render::MeshVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                        Offset(offsetof(render::MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                        Offset(offsetof(render::MeshVertex, pivot)));
}

}  // namespace

SceneRenderer::SceneRenderer() = default;
SceneRenderer::~SceneRenderer() = default;

// Links one program and looks up its uniforms. A uniform the linked program does not use gets
// location -1, which glUniform calls ignore, so one Program layout serves all five. On failure the
// id stays 0.
bool SceneRenderer::BuildProgram(Program& p, const char* vertex, const char* fragment,
                                 const char* name) {
  // The same bodies serve OpenGL ES 3.0 under its own version line.
  const std::string version = gl::ShaderVersionLine();
  const std::string precision = "precision highp float;\nprecision highp int;\n";
  // The version line has to lead, as GLSL allows nothing but comments and white space before it;
  // the lighting code goes in front of both bodies so either can call it.
  const std::string common = version + precision + render::shaders::kLighting;
  p.id = render::LinkProgram(common + vertex, common + fragment, name);
  if (!p.id) return false;
  p.view_proj = glGetUniformLocation(p.id, "uViewProj");
  p.cam_right = glGetUniformLocation(p.id, "uCamRight");
  p.cam_up = glGetUniformLocation(p.id, "uCamUp");
  p.sun = glGetUniformLocation(p.id, "uSunDir");
  p.fog_color = glGetUniformLocation(p.id, "uFogColor");
  p.fog_range = glGetUniformLocation(p.id, "uFogRange");
  p.eye = glGetUniformLocation(p.id, "uEye");
  return true;
}

// Starts from a clean slate, so it can be called again. Any failure releases what was built so far
// and returns false, leaving ready_ unset.
bool SceneRenderer::Init() {
  Shutdown();
  if (!BuildProgram(props_program_, render::shaders::kPropVertex, render::shaders::kPropFragment,
                    "prop") ||
      !BuildProgram(building_program_, render::shaders::kPropVertex,
                    render::shaders::kBuildingFragment, "building") ||
      !BuildProgram(glow_program_, render::shaders::kPropVertex, render::shaders::kGlowFragment,
                    "glow") ||
      !BuildProgram(figure_program_, render::shaders::kFigureVertex,
                    render::shaders::kFigureFragment, "figure") ||
      !BuildProgram(shadow_program_, render::shaders::kShadowVertex,
                    render::shaders::kShadowFragment, "shadow")) {
    Shutdown();
    return false;
  }
  glGenBuffers(1, &prop_instances_);
  glGenBuffers(1, &figure_instances_);

  // Leaves the mesh's vertex array bound, so the caller can add instance attributes to it. The
  // index buffer binding is part of the vertex array; the GL_ARRAY_BUFFER binding is not, and is
  // captured by each attribute pointer instead.
  auto upload = [](Mesh& m, const render::MeshData& data) {
    glGenVertexArrays(1, &m.vao);
    glBindVertexArray(m.vao);
    glGenBuffers(1, &m.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.vertices.size() * sizeof(render::MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &m.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    m.index_count = static_cast<int>(data.indices.size());
    MeshAttributes();
  };
  // In the order of PropMesh, which indexes it: entry 4 is the Ring, entry 8 the GlowColumn's
  // cylinder.
  const render::MeshData meshes[render::kPropMeshes] = {
      render::UnitBox(),       render::UnitBox(), render::Crown(),   render::Cylinder(10),
      render::Ring(20, 0.55f), render::Quad(),    render::Pointer(), render::Quad(),
      render::Cylinder(12),    render::UnitBox()};
  // With a longer enum the array's last entries would be empty meshes that draw nothing, without
  // any compile error.
  static_assert(render::kPropMeshes == 10, "a mesh for every prop list above");
  for (int i = 0; i < render::kPropMeshes; ++i) {
    upload(prop_meshes_[i], meshes[i]);
    // Attributes 3 and up must point into the instance buffer, not the vertex buffer that upload
    // left bound. Divisor 1 advances them once per instance instead of once per vertex.
    glBindBuffer(GL_ARRAY_BUFFER, prop_instances_);
    for (GLuint a = 3; a <= 7; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
    PointPropInstances(0);
  }
  for (auto [mesh, data] :
       {std::pair{&figure_, render::Figure()}, std::pair{&figure_low_, render::FigureLow()}}) {
    upload(*mesh, data);
    glBindBuffer(GL_ARRAY_BUFFER, figure_instances_);
    for (GLuint a = 3; a <= 9; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
    // The buffer has no storage yet; the pointers record just its name and offsets, so they stay
    // valid when Upload gives it a new store.
    PointFigureInstances(0);
  }
  // Shadows: a disc per figure, read from the figures' instances (position, scale, fall).
  upload(shadow_, render::Disc(8));
  glBindBuffer(GL_ARRAY_BUFFER, figure_instances_);
  // Attribute 3 carries position and scale, 5 the fall. PointFigureInstances sets the other
  // pointers too, but attributes left disabled are not read from the buffer.
  for (GLuint a : {3u, 5u}) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  PointFigureInstances(0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    Log::Error("Scene renderer: OpenGL error {:#x} while setting up", err);
    Shutdown();
    return false;
  }
  ready_ = true;
  return true;
}

// Points attributes 3 to 7 at instance `first`, standing in for a base instance in the draw call.
// The mesh's vertex array and the instance buffer must be bound. For first = 10 the base is 480
// bytes, and attribute 4 starts at 496.
void SceneRenderer::PointPropInstances(size_t first) {
  const GLsizei stride = sizeof(PropInstance);
  const size_t base = first * sizeof(PropInstance);
  // Four floats from a field of three: yaw follows center directly, as style follows size and
  // pulse follows floors. Reordering PropInstance breaks these reads.
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                        Offset(base + offsetof(PropInstance, center)));
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride,
                        Offset(base + offsetof(PropInstance, size)));
  // Normalised: a byte of 255 reaches the shader as 1.0.
  glVertexAttribPointer(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        Offset(base + offsetof(PropInstance, color)));
  glVertexAttribPointer(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        Offset(base + offsetof(PropInstance, color2)));
  glVertexAttribPointer(7, 2, GL_FLOAT, GL_FALSE, stride,
                        Offset(base + offsetof(PropInstance, floors)));
}

// The same for figures, 52 bytes apart. Attribute 4 takes dir, phase and swing as one vec4, so
// those fields must stay adjacent. For first = 100, fall is read from byte 5232.
void SceneRenderer::PointFigureInstances(size_t first) {
  const GLsizei stride = sizeof(FigureInstance);
  const size_t base = first * sizeof(FigureInstance);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                        Offset(base + offsetof(FigureInstance, pos)));
  glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride,
                        Offset(base + offsetof(FigureInstance, dir)));
  glVertexAttribPointer(5, 1, GL_FLOAT, GL_FALSE, stride,
                        Offset(base + offsetof(FigureInstance, fall)));
  glVertexAttribPointer(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        Offset(base + offsetof(FigureInstance, skin)));
  glVertexAttribPointer(7, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        Offset(base + offsetof(FigureInstance, shirt)));
  glVertexAttribPointer(8, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        Offset(base + offsetof(FigureInstance, pants)));
  glVertexAttribPointer(9, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                        Offset(base + offsetof(FigureInstance, hair)));
}

// Zero handles are skipped and each handle is reset once deleted, so this works on a half-built
// renderer and can run twice.
void SceneRenderer::Shutdown() {
  ready_ = false;
  auto free = [](Mesh& m) {
    if (m.vao) glDeleteVertexArrays(1, &m.vao);
    if (m.vbo) glDeleteBuffers(1, &m.vbo);
    if (m.ibo) glDeleteBuffers(1, &m.ibo);
    m = Mesh{};
  };
  for (Mesh& m : prop_meshes_) free(m);
  free(figure_);
  free(figure_low_);
  free(shadow_);
  if (prop_instances_) glDeleteBuffers(1, &prop_instances_);
  if (figure_instances_) glDeleteBuffers(1, &figure_instances_);
  prop_instances_ = figure_instances_ = 0;
  prop_capacity_ = figure_capacity_ = 0;
  for (Program* p :
       {&props_program_, &building_program_, &glow_program_, &figure_program_, &shadow_program_}) {
    if (p->id) glDeleteProgram(p->id);
    *p = Program{};
  }
}

// The time measured covers gathering on the CPU, not the uploads or the drawing.
void SceneRenderer::Gather(int width, int height) {
  const auto start = std::chrono::steady_clock::now();
  gather_.Gather(width, height);
  stats_.prepare_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  stats_.instances = gather_.instance_count();
}

// Gives the buffer a new store and leaves it bound, which Draw's piecewise writes rely on. Null
// data just allocates. Capacity at least doubles when exceeded: from 1000 bytes, a need of 1200
// gives 2000, a need of 5000 gives 5000.
void SceneRenderer::Upload(uint32_t buffer, size_t& capacity, const void* data, size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
  // A fresh store each frame: the driver need not wait for last frame's draws to finish.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  if (data && bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Makes the program current as well as filling its uniforms. Uniform values belong to a program,
// so each one needs its own copy of the frame's camera, sun and fog.
void SceneRenderer::SetCommonUniforms(const Program& p) {
  const render::FrameView& v = gather_.view();
  glUseProgram(p.id);
  glUniformMatrix4fv(p.view_proj, 1, GL_FALSE, v.view_proj);
  if (p.cam_right >= 0) glUniform3f(p.cam_right, v.right.x, v.right.y, v.right.z);
  if (p.cam_up >= 0) glUniform3f(p.cam_up, v.up.x, v.up.y, v.up.z);
  // Afternoon sun from the south-west, high enough to light the streets.
  const Vector3 sun = Vector3{-0.45f, 0.8f, -0.35f}.normalized();
  glUniform3f(p.sun, sun.x, sun.y, sun.z);
  const Color& bg = v.background;
  // Fog is 60% background and 40% a pale blue, so a black background still fogs to (0.3, 0.32,
  // 0.352).
  glUniform3f(p.fog_color, bg.r * 0.6f + 0.4f * 0.75f, bg.g * 0.6f + 0.4f * 0.8f,
              bg.b * 0.6f + 0.4f * 0.88f);
  // A near far plane pulls the fog in, so things fade before they are clipped: a far plane of 200
  // gives 100 to 200, one of 1000 gives 140 to 480.
  glUniform2f(p.fog_range, std::min(kFogStart, v.far_plane * 0.5f), std::min(kFogEnd, v.far_plane));
  glUniform3f(p.eye, v.eye.x, v.eye.y, v.eye.z);
}

void SceneRenderer::Draw(int width, int height) {
  Gather(width, height);
  stats_.draw_calls = 0;
  const render::FrameView& v = gather_.view();
  glViewport(0, 0, width, height);
  const Color bg = v.has_camera ? v.background : Color{0, 0, 0, 1};
  glClearColor(bg.r, bg.g, bg.b, 1);
  // glClear obeys the depth mask, so writing must be on or the old depths would stay.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Returns after the clear, so the picture is a plain colour rather than stale content.
  if (!ready_ || !v.has_camera) return;

  // Every prop list back to back in one buffer, the see-through ones after the rest; each mesh
  // draws its own range.
  size_t first[render::kPropMeshes] = {}, first_see_through[render::kPropMeshes] = {};
  size_t total = 0;
  // Running sums: with 3 buildings and 2 boxes, Building starts at 0, Box at 3 and Crown at 5.
  for (int m = 0; m < render::kPropMeshes; ++m) {
    first[m] = total;
    total += gather_.props(static_cast<PropMesh>(m)).size();
  }
  for (int m = 0; m < render::kPropMeshes; ++m) {
    first_see_through[m] = total;
    total += gather_.seeThrough(static_cast<PropMesh>(m)).size();
  }
  Upload(prop_instances_, prop_capacity_, nullptr, total * sizeof(PropInstance));
  // Writes into the buffer Upload has just bound; nothing between may bind another.
  auto put = [](size_t at, const render::InstanceList<PropInstance>& list) {
    if (!list.empty())
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at * sizeof(PropInstance)),
                      static_cast<GLsizeiptr>(list.size() * sizeof(PropInstance)), list.data());
  };
  for (int m = 0; m < render::kPropMeshes; ++m) {
    put(first[m], gather_.props(static_cast<PropMesh>(m)));
    put(first_see_through[m], gather_.seeThrough(static_cast<PropMesh>(m)));
  }
  // Figures back to back by detail: full, low, bare. Shadows go under the first two.
  const auto& full = gather_.figures(render::FigureDetail::Full);
  const auto& low = gather_.figures(render::FigureDetail::Low);
  const auto& bare = gather_.figures(render::FigureDetail::Bare);
  // Low and bare share the low mesh, and full and low both have shadows, so each group is one
  // unbroken range. With 10 full, 30 low and 200 bare, the low mesh draws 230 from instance 10,
  // and the shadows are the first 40.
  const size_t lighter = low.size() + bare.size(), shadows = full.size() + low.size();
  Upload(figure_instances_, figure_capacity_, nullptr,
         (full.size() + lighter) * sizeof(FigureInstance));
  size_t written = 0;
  for (const auto* list : {&full, &low, &bare}) {
    if (!list->empty())
      glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(written * sizeof(FigureInstance)),
                      static_cast<GLsizeiptr>(list->size() * sizeof(FigureInstance)), list->data());
    written += list->size();
  }

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glDisable(GL_BLEND);

  // Repoints the mesh's attributes on each call, since a list's start moves from frame to frame.
  auto drawRange = [&](PropMesh which, size_t at, size_t count) {
    const int m = static_cast<int>(which);
    if (count == 0) return;
    glBindVertexArray(prop_meshes_[m].vao);
    glBindBuffer(GL_ARRAY_BUFFER, prop_instances_);
    PointPropInstances(at);
    glDrawElementsInstanced(GL_TRIANGLES, prop_meshes_[m].index_count, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(count));
    ++stats_.draw_calls;
  };
  auto drawProps = [&](PropMesh which) {
    drawRange(which, first[static_cast<int>(which)], gather_.props(which).size());
  };
  auto drawSeeThrough = [&](PropMesh which) {
    drawRange(which, first_see_through[static_cast<int>(which)], gather_.seeThrough(which).size());
  };

  // Opaque, nearest and tallest first, so that what they cover of the ground is never shaded.
  SetCommonUniforms(building_program_);
  drawProps(PropMesh::Building);
  if (!full.empty() || lighter > 0) SetCommonUniforms(figure_program_);
  if (!full.empty()) {
    // No repointing needed: this vertex array has pointed at instance 0 since Init, where the full
    // figures begin.
    glBindVertexArray(figure_.vao);
    glDrawElementsInstanced(GL_TRIANGLES, figure_.index_count, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(full.size()));
    ++stats_.draw_calls;
  }
  if (lighter > 0) {
    glBindVertexArray(figure_low_.vao);
    glBindBuffer(GL_ARRAY_BUFFER, figure_instances_);
    PointFigureInstances(full.size());
    glDrawElementsInstanced(GL_TRIANGLES, figure_low_.index_count, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(lighter));
    ++stats_.draw_calls;
  }
  SetCommonUniforms(props_program_);
  for (PropMesh m :
       {PropMesh::Box, PropMesh::Crown, PropMesh::Cylinder, PropMesh::Ring, PropMesh::Ground})
    drawProps(m);

  // Shadows darken what lies under them and leave the depth buffer alone; then the scenery in
  // the way of what the camera keeps in sight, blended over it (front faces only).
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  // Shadows also read from instance 0, so the bare figures at the end of the buffer are left out
  // by the count alone.
  if (shadows > 0) {
    SetCommonUniforms(shadow_program_);
    glBindVertexArray(shadow_.vao);
    glDrawElementsInstanced(GL_TRIANGLES, shadow_.index_count, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(shadows));
    ++stats_.draw_calls;
  }
  if (!gather_.seeThrough(PropMesh::Building).empty()) {
    SetCommonUniforms(building_program_);
    drawSeeThrough(PropMesh::Building);
  }
  // Set even when no crown follows: the billboards below draw with this program too.
  SetCommonUniforms(props_program_);
  drawSeeThrough(PropMesh::Crown);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);

  // Billboards face the camera whichever way their quads were wound. They are labels and
  // markers over leaders and bars over heads: a wall behind one must not cut into its plate, so
  // they are drawn over the scene.
  glDisable(GL_CULL_FACE);
  // With the depth test off OpenGL writes no depth either, so the glow pass is tested against the
  // scene and not against billboards. Among billboards, the later drawn covers the earlier.
  glDisable(GL_DEPTH_TEST);
  drawProps(PropMesh::Quad);
  drawProps(PropMesh::Pointer);
  glEnable(GL_DEPTH_TEST);

  // Glow adds light on top and leaves the depth buffer alone.
  glEnable(GL_BLEND);
  // Plain addition gives the same result in any order, so glow needs no sorting. Source alpha does
  // not scale it, so fading has to be in the shader's colour. Culling is still off here.
  glBlendFunc(GL_ONE, GL_ONE);
  glDepthMask(GL_FALSE);
  SetCommonUniforms(glow_program_);
  drawProps(PropMesh::GlowQuad);
  drawProps(PropMesh::GlowColumn);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);

  // Unbinds so that later OpenGL calls cannot alter these objects by accident. Depth testing is
  // left on and culling off.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glUseProgram(0);
}

}  // namespace ht

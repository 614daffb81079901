#pragma once
// Draws the current engine's scene from the main camera, from its look components only
// (platform/render/looks.hpp): ground and boxes, buildings with windows, trees, ground patches,
// every active figure posed in its skin and team colour on a soft shadow, scenery in the way of
// what the camera keeps in sight see-through, world sprites, and simple shapes and glows.
// Figures and their shadows are drawn instanced, so thousands cost three draw calls (figures a
// few pixels tall take a lighter mesh, and the smallest no shadow or ring); the whole scene is
// a handful. Needs a current OpenGL 3.3 core context (through libepoxy) for Init, Draw and
// Shutdown.

#include <cstdint>

#include "app/render/scene_gather.hpp"

namespace ht {

class SceneRenderer {
 public:
  struct Stats {
    int draw_calls = 0;
    int instances = 0;
    double prepare_ms = 0;  ///< CPU time gathering this frame's instances (steady clock)
  };

  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  /// Compiles the shaders and uploads the meshes; false (with a logged error) when the context
  /// cannot do it.
  bool Init();
  /// Clears to the camera's background and draws the scene into the bound framebuffer, a
  /// `width` × `height` pixel picture. Without a camera only the clear happens.
  void Draw(int width, int height);
  void Shutdown();
  const Stats& stats() const { return stats_; }

  /// The CPU half of Draw: gathers the frame's instances without touching OpenGL (benchmarks
  /// and tests call it without a context). Updates stats().prepare_ms and instances.
  void Gather(int width, int height);
  const render::SceneGather& gathered() const { return gather_; }

 private:
  struct Mesh {
    uint32_t vbo = 0, ibo = 0, vao = 0;
    int index_count = 0;
  };
  struct Program {
    uint32_t id = 0;
    int view_proj = -1, cam_right = -1, cam_up = -1, sun = -1, fog_color = -1, fog_range = -1,
        eye = -1;
  };

  bool BuildProgram(Program& p, const char* vertex, const char* fragment, const char* name);
  void SetCommonUniforms(const Program& p);
  /// Sets up `m`'s instance attributes to start at `first` instances into the buffer.
  void PointPropInstances(size_t first);
  /// Sets up the bound figure mesh's instance attributes to start `first` instances in.
  void PointFigureInstances(size_t first);
  void Upload(uint32_t buffer, size_t& capacity, const void* data, size_t bytes);

  render::SceneGather gather_;
  Stats stats_;
  bool ready_ = false;
  Program props_program_, building_program_, glow_program_, figure_program_, shadow_program_;
  Mesh prop_meshes_[render::kPropMeshes];
  Mesh figure_, figure_low_, shadow_;
  uint32_t prop_instances_ = 0, figure_instances_ = 0;
  size_t prop_capacity_ = 0, figure_capacity_ = 0;
};

}  // namespace ht

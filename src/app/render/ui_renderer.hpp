#pragma once
// Draws the UI model over the scene: canvases and their widgets, the immediate-mode GUI pass,
// the screen-edge markers, the on-screen joystick while it is dragged, and world-space texts
// projected onto the screen. Everything goes into one dynamic vertex buffer over one texture
// (the glyph atlas with an opaque block for shapes), so a frame of UI is a single draw call.
//
// Needs a current OpenGL 3.3 core (or ES 3.0) context for Init, Draw and Shutdown.

#include <memory>
#include <string>

namespace ht {

class UiRenderer {
 public:
  UiRenderer();
  ~UiRenderer();  // frees CPU memory only: call Shutdown while the context is current
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  /// Builds the shader, buffers and the glyph atlas from the TrueType font at `font_path`.
  /// A font that cannot be read costs one error line: text is then not drawn, the rest is.
  /// False only when the GL objects cannot be made (the error is logged).
  bool Init(const std::string& font_path);
  /// The current engine's UI for a framebuffer of `width` × `height` pixels. Widget rectangles
  /// are in Screen's window pixels and are stretched to the framebuffer.
  void Draw(int width, int height);
  void Shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ht

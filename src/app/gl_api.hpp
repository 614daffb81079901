#pragma once
// The OpenGL entry points: libepoxy's loader on the desktop, WebGL 2 as OpenGL ES 3.0 in the
// browser. The renderers keep to what both have; only the shaders' version line differs.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace ht::gl {

/// Desktop OpenGL (GLSL 3.30 core), or OpenGL ES 3.0 (GLSL ES 3.00).
inline bool IsDesktop() {
#ifdef __EMSCRIPTEN__
  return false;
#else
  return epoxy_is_desktop_gl();
#endif
}

/// The version line the shaders of this context start with.
inline const char* ShaderVersionLine() {
  return IsDesktop() ? "#version 330 core\n" : "#version 300 es\n";
}

}  // namespace ht::gl

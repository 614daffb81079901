/*
 * Builds a GL program from two shader sources: LinkProgram sends each through CompileStage, then
 * links the results, all on the current GL context.
 */
#include "app/render/gl_program.hpp"

#include "platform/log.hpp"

namespace ht::render {

namespace {

GLuint CompileStage(GLenum kind, const std::string& source, const char* what) {
  const GLuint s = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // GL cuts a longer log to fit and still ends it with a null.
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::Error("The {} {} shader does not compile: {}", what,
               kind == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GLuint LinkProgram(const std::string& vertex, const std::string& fragment, const char* what) {
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex, what);
  // A failed vertex stage skips the fragment compile, so one call logs at most one error.
  const GLuint fs = vs ? CompileStage(GL_FRAGMENT_SHADER, fragment, what) : 0;
  if (!vs || !fs) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // While attached, the shaders are only marked for deletion; GL frees them when the program
  // itself is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    Log::Error("The {} shaders do not link: {}", what, log);
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace ht::render

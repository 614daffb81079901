#pragma once
// Shader programs for the front end's renderers: compiled and linked in one place, with one
// clear log line naming the program when a driver refuses it.

#include "app/gl_api.hpp"

#include <string>

namespace ht::render {

/// Compiles both complete sources and links them. 0, with one error line naming `what`, when
/// either stage fails; nothing is left allocated then.
GLuint LinkProgram(const std::string& vertex, const std::string& fragment, const char* what);

}  // namespace ht::render

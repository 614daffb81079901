/*
 * Reads and sets the picture size through the running engine, checking that one exists before each
 * use of it.
 */
#include "platform/render/screen.hpp"

#include "platform/engine.hpp"

namespace ht {

int Screen::width() { return Engine::exists() ? Engine::current().screen_width() : kDefaultWidth; }

int Screen::height() {
  return Engine::exists() ? Engine::current().screen_height() : kDefaultHeight;
}

void Screen::SetSize(int w, int h) {
  if (Engine::exists()) Engine::current().SetScreenSize(w, h);
}

}  // namespace ht

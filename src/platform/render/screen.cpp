#include "platform/render/screen.hpp"

namespace ht {

void Screen::SetSize(int w, int h) {
  width_ = w < 1 ? 1 : w;
  height_ = h < 1 ? 1 : h;
}

}  // namespace ht

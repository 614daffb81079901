/*
 * Copies the rendered back buffer into an RGB picture and stores it as a PNG. Rows stay tightly
 * packed at three bytes a pixel throughout, so the read, the flip, At and the PNG stride agree. A
 * size of zero or less gives an empty picture, which WritePng refuses.
 */
#include "app/gl_screenshot.hpp"

#include "app/gl_api.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstring>

#include "platform/log.hpp"

namespace ht {

void RgbImage::At(int x, int y, uint8_t rgb[3]) const {
  if (x < 0 || y < 0 || x >= width || y >= height) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  // In a picture 4 wide, (1, 2) is pixel 2 * 4 + 1 = 9, at byte 27.
  const size_t i =
      (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  std::memcpy(rgb, &pixels[i], 3);
}

RgbImage ReadFramebuffer(int width, int height) {
  RgbImage img;
  if (width <= 0 || height <= 0) return img;
  img.width = width;
  img.height = height;
  const size_t row = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> bottomUp(row * static_cast<size_t>(height));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // The default alignment of 4 would pad a 5-pixel row from 15 bytes to 16 and run past the
  // buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
  // OpenGL's rows run from the bottom; pictures' from the top.
  img.pixels.resize(bottomUp.size());
  for (int y = 0; y < height; ++y)
    std::memcpy(&img.pixels[static_cast<size_t>(y) * row],
                &bottomUp[static_cast<size_t>(height - 1 - y) * row], row);
  return img;
}

bool WritePng(const std::string& path, const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      !stbi_write_png(path.c_str(), image.width, image.height, 3, image.pixels.data(),
                      image.width * 3)) {
    Log::Error("Could not write the screenshot {}", path);
    return false;
  }
  return true;
}

}  // namespace ht

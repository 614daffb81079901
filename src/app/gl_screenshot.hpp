#pragma once
// Reading back the picture the renderers drew, and writing it as a PNG.

#include <cstdint>
#include <string>
#include <vector>

namespace ht {

/// An RGB picture, 8 bits per channel, rows from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  ///< width × height × 3

  /// The pixel at (x, y), y from the top; black outside the picture.
  void At(int x, int y, uint8_t rgb[3]) const;
};

/// The current draw framebuffer's colour (the back buffer before the swap), `width` × `height`
/// pixels from its lower-left corner, turned so rows run from the top. Needs a current context.
RgbImage ReadFramebuffer(int width, int height);

/// Writes `image` as a PNG. False (with one error line in the log) when the file cannot be written.
bool WritePng(const std::string& path, const RgbImage& image);

}  // namespace ht

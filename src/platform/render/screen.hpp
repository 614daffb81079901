#pragma once
// The size of the picture in pixels. The front end sets it when the window opens or resizes;
// headless runs keep the default 1280 × 720, the canvas's reference resolution.

namespace ht {

class Screen {
 public:
  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 720;

  static int width() { return width_; }
  static int height() { return height_; }
  /// Sizes below 1 pixel are taken as 1. Main thread only.
  static void SetSize(int w, int h);

 private:
  static inline int width_ = kDefaultWidth;
  static inline int height_ = kDefaultHeight;
};

}  // namespace ht

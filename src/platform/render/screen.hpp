#pragma once
// The size of the picture in pixels, kept by the running engine. The front end sets it when the
// window opens or resizes; headless runs keep the default 1280 × 720, the canvas's reference
// resolution.

namespace ht {

class Screen {
 public:
  static constexpr int kDefaultWidth = 1280;
  static constexpr int kDefaultHeight = 720;

  /// The running engine's size; the default while no engine runs.
  static int width();
  static int height();
  /// Sizes below 1 pixel are taken as 1. Main thread only; ignored while no engine runs.
  static void SetSize(int w, int h);
};

}  // namespace ht

#pragma once
// UI image on a canvas: a sprite tinted with a colour, optionally only partly filled (progress
// bars, cool-down overlays).

#include <string>

#include "platform/ui/graphic.hpp"
#include "platform/ui/rect.hpp"

namespace ht {

class Image : public Graphic {
 public:
  enum class FillMethod { Horizontal, Vertical, Radial360 };
  /// Horizontal: Left or Right. Vertical: Bottom or Top. Radial360: the edge the sweep starts
  /// from, Bottom, Right, Top or Left.
  enum class FillOrigin { Left, Right, Bottom, Top };

  /// Sprite name, resolved by the renderer; empty draws a plain rectangle in `color`.
  std::string sprite;
  FillMethod fillMethod = FillMethod::Horizontal;
  FillOrigin fillOrigin = FillOrigin::Left;
  bool fillClockwise = true;  ///< Radial360 only

  /// Share of the image drawn, 0 (nothing) to 1 (all of it).
  float fillAmount() const { return fill_amount_; }
  /// Clamped to 0..1; NaN reads as 0.
  void set_fillAmount(float amount);

  /// For Horizontal and Vertical fills: the part of `rect` (window pixels, y from the top) that
  /// is drawn, the rest being cut off from the far side of the origin. Radial360 gives `rect`
  /// (the renderer cuts the pie from fillAmount, fillOrigin and fillClockwise).
  Rect FilledRect(const Rect& rect) const;

 private:
  float fill_amount_ = 1;
};

}  // namespace ht

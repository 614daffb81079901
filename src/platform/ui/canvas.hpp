#pragma once
// The root of a screen-space UI: its widgets are laid out in reference pixels and scaled to the
// window, like a canvas that scales with the screen size.

#include "platform/component.hpp"
#include "platform/math.hpp"
#include "platform/ui/rect_transform.hpp"

namespace ht {

/// Factor from reference pixels to window pixels. `matchWidthOrHeight` 0 follows the width,
/// 1 the height, values between blend the two on a log scale (so 0.5 of a window twice as wide
/// and as tall as the reference gives 2, not the average of some other pair).
float CanvasScaleFactor(Vector2 screen, Vector2 referenceResolution, float matchWidthOrHeight);

/// A root canvas spans the whole window; its RectTransform, if it has one, is ignored. A Canvas
/// below another Canvas lays out like any other RectTransform and draws with its parent.
class Canvas : public Component {
 public:
  /// How the reference rectangle meets the window.
  enum class ScreenMatchMode {
    MatchWidthOrHeight,  ///< blend of the two by matchWidthOrHeight
    /// The whole reference rectangle always fits: a layout made for it keeps every widget on
    /// the screen and apart from the others in portrait and wide windows alike; the window's
    /// extra width or height becomes room between the edges' widgets.
    Shrink,
  };

  Vector2 referenceResolution{1280, 720};  ///< reference pixels
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
  /// 0 width, 1 height. 0.5 by default, so a window wider or taller than 16:9 keeps the layout
  /// readable both ways.
  float matchWidthOrHeight = 0.5f;
  /// Root canvases draw in increasing order; equal orders draw in the order they were created.
  int sortingOrder = 0;
  /// Which part of the window a root canvas lays out in.
  enum class Area {
    AboveBottomStrip,  ///< the window less the banner strip, so no widget lies under a banner
    BottomStrip,       ///< the banner strip itself (see UISystem::bottomStripHeight)
    Window,            ///< the whole window
  };
  Area area = Area::AboveBottomStrip;

  void Awake() override;

  /// Window pixels per reference pixel at the current screen size (of this canvas's area).
  float scaleFactor() const;
  /// The rectangle a root canvas lays out in, window pixels with y up.
  LayoutRect areaRect() const;
  /// True when no Canvas sits above this one.
  bool isRootCanvas() const;
};

}  // namespace ht

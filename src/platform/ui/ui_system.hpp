#pragma once
// The UI system: walks the canvases in draw order, finds what a click hits and presses it, keeps
// the pointer's hover and press for the renderer, the focused input field, the frame's GUI pass
// and the screen-edge markers.
//
// Coordinates are window pixels with y from the top (platform/ui/rect.hpp); the front end
// reports the pointer in the same space. The screen size is Screen's (platform/render).
//
// Draw order: root canvases by sortingOrder, then creation; inside a canvas, the hierarchy
// depth first, a parent before its children, later siblings over earlier ones. A click goes to
// the top-most active, enabled raycast-target widget under the point, and from there to the
// nearest enabled Button or InputField on it or above it; whatever is under that widget gets
// nothing.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.hpp"
#include "platform/event.hpp"
#include "platform/math.hpp"
#include "platform/ref.hpp"
#include "platform/ui/gui.hpp"
#include "platform/ui/rect.hpp"
#include "platform/ui/screen_edge_indicator.hpp"

namespace ht {

class Canvas;
class Graphic;
class InputField;
class ScreenEdgeIndicator;
class ScreenEdgeKeepOut;
class Selectable;

/// A widget to draw this frame and its rectangle. The pointer is valid until the scene changes.
struct UIDrawItem {
  Graphic* graphic;
  Rect rect;  ///< window pixels, y from the top
};

/// Height in window pixels of a banner across the full width of a window `screenHeight` pixels
/// tall: 32 up to 400, 50 up to 720, 90 above (the ad networks' smart-banner steps).
float SmartBannerHeight(float screenHeight);

class UISystem : public EngineService {
 public:
  explicit UISystem(Engine& engine);

  /// The current engine's UI system (created on first use).
  static UISystem& Get() { return Engine::current().Service<UISystem>(); }

  /// Window pixels, from Screen.
  Vector2 screenSize() const;
  /// Window pixels kept free at the bottom for a banner: SmartBannerHeight while anything holds
  /// the strip, else 0. Root canvases of Area::AboveBottomStrip (the default) lay out above it.
  float bottomStripHeight() const;
  /// Holds the strip (a banner is placed at the bottom) or lets it go; holds are counted.
  void HoldBottomStrip() { ++bottom_strip_holders_; }
  void ReleaseBottomStrip() {
    if (bottom_strip_holders_ > 0) --bottom_strip_holders_;
  }

  /// Scale of a default canvas (1280 × 720 reference, matching width and height equally), for
  /// sizes given in reference pixels outside any canvas.
  float referenceScale() const;

  /// A click (press and release) at `screenPoint`: ends the edit of a focused field elsewhere,
  /// then presses what the click reaches. True when an interactable button or field took it.
  bool Click(Vector2 screenPoint);
  /// A click at the centre of the button (or field) with this object name, exactly as a real
  /// click there, but only if that click would reach it: a hidden button, one covered by
  /// another widget, or one not interactable is not pressed, nothing else is either, and the
  /// result is false. With several of that name, the first one such a click reaches is pressed.
  bool Click(std::string_view buttonObjectName);

  /// The top-most raycast-target widget under the point; null when none.
  Graphic* Raycast(Vector2 screenPoint) const;
  /// The button or field a click at the point reaches, interactable or not; null when none.
  Selectable* SelectableAt(Vector2 screenPoint) const;
  /// A click at the pointer would land on a widget (so it is not meant for the game world).
  bool IsPointerOverUI() const;

  /// What the pointer is over, and what it went down on while it stays held.
  Selectable* hovered() const { return hovered_.get(); }
  Selectable* pressed() const { return pressed_.get(); }
  bool pointerHeld() const { return pointer_held_; }

  InputField* focusedField() const;
  /// Moves the focus (null: none). The field that loses it ends its edit.
  void Focus(InputField* field);

  /// Every widget to draw, in draw order, into `out` (cleared first; its storage is reused).
  void BuildDrawList(std::vector<UIDrawItem>& out) const;

  /// This frame's DrawTexture calls in call order. Read after Engine::Frame returns; the list
  /// is emptied when the next frame's UI pass begins (after Update), or by ClearGui.
  const std::vector<GuiTextureDraw>& guiDraws() const { return gui_; }
  void ClearGui() { gui_.clear(); }
  void AddGuiDraw(const Rect& rect, std::string_view texture);

  /// Markers alive in the scene (null entries are skipped by ForEach).
  template <class F>
  void ForEachIndicator(F&& f) const {
    for (const Ref<ScreenEdgeIndicator>& r : indicators_)
      if (ScreenEdgeIndicator* i = r.get()) f(*i);
  }

  // Called by the widgets when they wake.
  void RegisterCanvas(Canvas& canvas);
  void RegisterIndicator(ScreenEdgeIndicator& indicator);
  void RegisterKeepOut(ScreenEdgeKeepOut& keepOut);

  /// A button or field was pressed (a click, or Click by name), after it acted.
  Event<Selectable&> clicked;

  /// Once per frame after Update (Animation phase): starts the GUI pass, applies typing to the
  /// focused field, then hover, press and click from the pointer.
  void UpdatePointer();
  /// Once per frame after LateUpdate (Draw phase): places the screen-edge markers from the main
  /// camera, then keeps them clear of the marked widgets, of a drag's joystick ring and of each
  /// other.
  void UpdateIndicators();
  /// What the markers kept clear of in the last UpdateIndicators (window pixels, y down).
  const std::vector<Rect>& markerKeepOut() const { return keep_out_; }

 private:
  void PointerDown(Selectable* target);
  bool Activate(Selectable* target);
  void RootCanvases(std::vector<Canvas*>& out) const;

  Engine& engine_;
  std::vector<Ref<Canvas>> canvases_;  // creation order
  std::vector<Ref<ScreenEdgeIndicator>> indicators_;
  std::vector<Ref<ScreenEdgeKeepOut>> keep_outs_;
  std::vector<Rect> keep_out_;    // this frame's, reused
  std::vector<EdgeDisc> placed_;  // markers placed so far this frame, reused
  EdgeClearScratch edge_scratch_;
  Ref<Selectable> hovered_, pressed_;
  Ref<InputField> focused_;
  bool pointer_held_ = false;
  std::vector<GuiTextureDraw> gui_;
  std::set<std::string, std::less<>> textures_;  // interned names; nodes never move
  mutable std::vector<Canvas*> scratch_canvases_;
  int bottom_strip_holders_ = 0;
};

}  // namespace ht

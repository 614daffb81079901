#pragma once
// The immediate-mode GUI pass: components draw from OnGUI, e.g. a health bar over a unit
//   void OnGUI() override { GUI::DrawTexture({x, y, w, h}, blood_black); }
// The calls of a frame are collected in call order; the front end reads them after
// Engine::Frame returns (UISystem::guiDraws). The list is emptied when the next frame's UI pass
// begins, so a headless run never grows it and the front end need not clear it.

#include <string_view>

#include "platform/ui/rect.hpp"

namespace ht {

/// One DrawTexture call: the texture stretched over `rect` (window pixels, y from the top).
struct GuiTextureDraw {
  Rect rect;
  /// Interned by the UI system; stays valid for the engine's lifetime.
  std::string_view texture;
};

namespace GUI {
/// Draws `texture` stretched over `position` (window pixels, y from the top) in this frame's GUI
/// pass. Meant for OnGUI; a call made before the pass begins (in Update) is dropped with it.
void DrawTexture(const Rect& position, std::string_view texture);
}  // namespace GUI

}  // namespace ht

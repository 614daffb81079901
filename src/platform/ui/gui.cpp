/*
 * Forwards immediate-mode texture draws to the UI system's per-frame list.
 */
#include "platform/ui/gui.hpp"

#include "platform/ui/ui_system.hpp"

namespace ht {

void GUI::DrawTexture(const Rect& position, std::string_view texture) {
  UISystem::Get().AddGuiDraw(position, texture);
}

}  // namespace ht

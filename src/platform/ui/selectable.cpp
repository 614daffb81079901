/*
 * Works out a control's button state and tint on demand from what the UI system reports as hovered
 * and pressed.
 */
#include "platform/ui/selectable.hpp"

#include "platform/ui/ui_system.hpp"

namespace ht {

ButtonState Selectable::state() const {
  if (!interactable) return ButtonState::Disabled;
  const UISystem& ui = UISystem::Get();
  if (ui.hovered() != this) return ButtonState::Normal;
  // A press shows only while the pointer is also over the control; held but dragged off, it looks
  // Normal.
  return ui.pressed() == this && ui.pointerHeld() ? ButtonState::Pressed : ButtonState::Hover;
}

Color Selectable::tint() const {
  switch (state()) {
    case ButtonState::Normal:
      return colors.normalColor;
    case ButtonState::Hover:
      return colors.highlightedColor;
    case ButtonState::Pressed:
      return colors.pressedColor;
    case ButtonState::Disabled:
      return colors.disabledColor;
  }
  return colors.normalColor;
}

}  // namespace ht

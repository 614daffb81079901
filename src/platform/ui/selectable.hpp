#pragma once
// Base of the widgets a click acts on (Button, InputField): whether they take clicks, and the
// look the renderer gives them from the pointer.

#include "platform/component.hpp"
#include "platform/math.hpp"

namespace ht {

/// What the pointer is doing to a widget, for the renderer's tint.
enum class ButtonState { Normal, Hover, Pressed, Disabled };

/// Tints per state, multiplied into the widget's image by the renderer.
struct ColorBlock {
  Color normalColor = Color::white();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
};

class Selectable : public Component {
 public:
  /// A widget that is not interactable still takes the click (nothing behind it gets one) but
  /// does nothing with it.
  bool interactable = true;
  ColorBlock colors;

  /// From the pointer this frame (hover, held down on it) and `interactable`.
  ButtonState state() const;
  Color tint() const;

  /// A click released over this widget. Called by the UI system only when interactable.
  virtual void OnPointerClick() {}
};

}  // namespace ht

#pragma once
// Base of the UI widgets that draw something on a canvas (Text, Image).

#include "platform/component.hpp"
#include "platform/math.hpp"

namespace ht {

class Graphic : public Component {
 public:
  Color color = Color::white();
  /// Whether a click on this widget's rectangle stops here (and reaches the button or field on
  /// it or above it). A widget that is not a raycast target lets the click through.
  bool raycastTarget = true;
};

}  // namespace ht

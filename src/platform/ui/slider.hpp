#pragma once
// A slider that shows a value between a minimum and a maximum (upgrade levels, progress). It is
// display-only: the pointer does not drag it.

#include "platform/ref.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/ui_event.hpp"

namespace ht {

class Slider : public Component {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  Direction direction = Direction::LeftToRight;
  /// Rounds the value to whole numbers.
  bool wholeNumbers = false;
  /// Optional parts moved with the value: the fill spans from the start to the value, the
  /// handle sits at the value (their anchors are rewritten on every change).
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  /// Called with the new value whenever it changes through set_value or set_normalizedValue.
  UIEvent<float> onValueChanged;

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  /// Changing a bound clamps the value again (and reports the change).
  void set_minValue(float v);
  void set_maxValue(float v);

  float value() const { return value_; }
  /// Clamped to minValue..maxValue (NaN reads as minValue).
  void set_value(float v);
  void SetValueWithoutNotify(float v);

  /// The value as a fraction of the range: 0 at minValue, 1 at maxValue (0 for an empty range).
  float normalizedValue() const;
  void set_normalizedValue(float n);

  void Start() override { UpdateVisuals(); }

 private:
  float Clamp(float v) const;
  void Set(float v, bool notify);
  void UpdateVisuals();

  float min_ = 0, max_ = 1, value_ = 0;
};

}  // namespace ht

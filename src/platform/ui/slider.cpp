/*
 * Keeps a value inside a range and mirrors it in the anchors of two optional parts. Each setter
 * ends in Set, which clamps, stores and redraws before any listener runs, so a listener reads the
 * new value. An unchanged value stops there, which also ends a loop of listeners setting each
 * other.
 */
#include "platform/ui/slider.hpp"

#include <cmath>

namespace ht {

float Slider::Clamp(float v) const {
  if (std::isnan(v)) v = min_;
  // Rounding comes before the clamp, so a fractional bound can still be the result: 2.4 in 0..2.5
  // gives 2, but 2.6 rounds to 3 and clamps to 2.5.
  if (wholeNumbers) v = std::round(v);
  // A range given backwards clamps into the same span.
  const float lo = std::fmin(min_, max_), hi = std::fmax(min_, max_);
  return Mathf::Clamp(v, lo, hi);
}

void Slider::Set(float v, bool notify) {
  const float next = Clamp(v);
  if (next == value_) return;
  value_ = next;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

void Slider::set_value(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::set_minValue(float v) {
  min_ = v;
  Set(value_, true);
}

void Slider::set_maxValue(float v) {
  max_ = v;
  Set(value_, true);
}

float Slider::normalizedValue() const {
  // Guards the division below against a zero span.
  if (max_ == min_) return 0;
  return Mathf::Clamp01((value_ - min_) / (max_ - min_));
}

void Slider::set_normalizedValue(float n) { set_value(Mathf::Lerp(min_, max_, n)); }

void Slider::UpdateVisuals() {
  const float n = normalizedValue();
  const bool horizontal =
      direction == Direction::LeftToRight || direction == Direction::RightToLeft;
  const bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  // Along the slider's axis the fill runs from its start edge to the value.
  const float lo = reversed ? 1 - n : 0, hi = reversed ? 1 : n;
  // Reversed at n = 0.25, the fill covers 0.75 to 1 and the handle sits at 0.75.
  const float at = reversed ? 1 - n : n;
  if (RectTransform* fill = fillRect.get()) {
    fill->anchorMin = horizontal ? Vector2{lo, 0} : Vector2{0, lo};
    fill->anchorMax = horizontal ? Vector2{hi, 1} : Vector2{1, hi};
  }
  if (RectTransform* handle = handleRect.get()) {
    handle->anchorMin = horizontal ? Vector2{at, 0} : Vector2{0, at};
    handle->anchorMax = horizontal ? Vector2{at, 1} : Vector2{1, at};
  }
}

}  // namespace ht

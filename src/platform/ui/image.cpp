#include "platform/ui/image.hpp"

#include <cmath>

namespace ht {

void Image::set_fillAmount(float amount) {
  fill_amount_ = std::isnan(amount) ? 0.0f : Mathf::Clamp01(amount);
}

Rect Image::FilledRect(const Rect& r) const {
  const float f = fill_amount_;
  switch (fillMethod) {
    case FillMethod::Horizontal:
      if (fillOrigin == FillOrigin::Right)
        return {r.x + r.width * (1 - f), r.y, r.width * f, r.height};
      return {r.x, r.y, r.width * f, r.height};
    case FillMethod::Vertical:
      // Screen y grows downward: a fill from the bottom keeps the lower part.
      if (fillOrigin == FillOrigin::Top) return {r.x, r.y, r.width, r.height * f};
      return {r.x, r.y + r.height * (1 - f), r.width, r.height * f};
    case FillMethod::Radial360:
      break;
  }
  return r;
}

}  // namespace ht

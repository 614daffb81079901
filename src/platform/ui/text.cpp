/*
 * Splits an anchor's row-by-row index into fractions: LowerCenter, 7, gives 0.5 and 1.
 */
#include "platform/ui/text.hpp"

namespace ht {

float HorizontalFraction(TextAnchor a) {
  return static_cast<float>(static_cast<int>(a) % 3) * 0.5f;
}

float VerticalFraction(TextAnchor a) { return static_cast<float>(static_cast<int>(a) / 3) * 0.5f; }

}  // namespace ht

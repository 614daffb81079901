#pragma once
// Loudness of rendered or generated sound in the audio tests.

#include <algorithm>
#include <cmath>
#include <vector>

namespace ht::test_util {

/// Root mean square of the samples; 0 for none.
inline double Rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

/// The largest magnitude among the samples.
inline float Peak(const std::vector<float>& s) {
  float top = 0;
  for (float v : s) top = std::max(top, std::fabs(v));
  return top;
}

}  // namespace ht::test_util

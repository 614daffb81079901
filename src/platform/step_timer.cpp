#include "platform/step_timer.hpp"

#include <cmath>

namespace ht {

namespace {
constexpr double kFirstEdge = 1e-6;  // seconds: the upper edge of bin 0
constexpr double kRatio = 1.01;
}  // namespace

void StepTimer::Record(double seconds) {
  int bin = 0;
  if (seconds > kFirstEdge)
    bin = static_cast<int>(std::ceil(std::log(seconds / kFirstEdge) / std::log(kRatio)));
  if (!(bin >= 0)) bin = 0;  // NaN
  if (bin >= kBins) bin = kBins - 1;
  ++bins_[static_cast<size_t>(bin)];
  ++count_;
}

double StepTimer::QuantileMs(double q) const {
  if (count_ == 0) return 0;
  q = q < 0 ? 0 : (q > 1 ? 1 : q);
  // The sample of rank ceil(q * n), counted from 1.
  int64_t rank = static_cast<int64_t>(std::ceil(q * static_cast<double>(count_)));
  if (rank < 1) rank = 1;
  int64_t seen = 0;
  for (int b = 0; b < kBins; ++b) {
    seen += bins_[static_cast<size_t>(b)];
    if (seen >= rank) {
      if (b == 0) return kFirstEdge * 0.5 * 1e3;
      // Bin b holds (edge / ratio, edge]: its geometric middle.
      const double edge = kFirstEdge * std::pow(kRatio, b);
      return edge / std::sqrt(kRatio) * 1e3;
    }
  }
  return 0;
}

void StepTimer::Reset() {
  bins_.fill(0);
  count_ = 0;
}

}  // namespace ht

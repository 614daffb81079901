#pragma once
// Wall time of the physics steps, kept as a histogram of 1 % wide bins so a run of any length
// holds a fixed few kilobytes and recording a step never allocates.

#include <array>
#include <cstdint>

namespace ht {

class StepTimer {
 public:
  /// One step that took `seconds` of wall time.
  void Record(double seconds);
  int64_t count() const { return count_; }
  /// The step time below which a share `q` (0 to 1) of the steps lie, in milliseconds; the
  /// middle of its bin, so within half a percent. 0 before any step.
  double QuantileMs(double q) const;
  void Reset();

 private:
  static constexpr int kBins = 2400;  // 1 µs * 1.01^2400: far beyond any step
  std::array<uint32_t, kBins> bins_{};
  int64_t count_ = 0;
};

}  // namespace ht

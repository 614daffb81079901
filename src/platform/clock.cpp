#include "platform/clock.hpp"

#include <algorithm>

namespace ht {

namespace {
// Frame times are sums of doubles; a step that is due "exactly now" must not slip a frame
// because of rounding in the last bits.
constexpr double kEpsilon = 1e-9;
}  // namespace

void Clock::BeginFrame(double real_seconds) {
  unscaled_delta_ = std::clamp(real_seconds, 0.0, kMaxFrameTime);
  unscaled_time_ += unscaled_delta_;
  delta_ = unscaled_delta_ * time_scale_;
  time_ += delta_;
  ++frame_count_;
}

bool Clock::StepOwed() const {
  return static_cast<double>(step_count_ + 1) * kFixedStep <= time_ + kEpsilon;
}

void Clock::BeginStep() {
  ++step_count_;
  fixed_time_ = static_cast<double>(step_count_) * kFixedStep;
  in_step_ = true;
}

}  // namespace ht

#pragma once
// Game time on the scaled clock. A frame advances it by the real frame time (capped) times the
// time scale; physics steps of 0.02 s follow it. Inside a step, "now" is the step's own time.

#include <cstdint>

namespace ht {

class Clock {
 public:
  static constexpr double kFixedStep = 0.02;    ///< seconds of game time per physics step
  static constexpr double kMaxFrameTime = 0.1;  ///< real seconds; longer frames are cut to this

  /// Starts a frame that took `real_seconds` of wall time (or the headless frame length).
  void BeginFrame(double real_seconds);
  /// True while the scaled clock owes another physics step.
  bool StepOwed() const;
  void BeginStep();
  void EndStep() { in_step_ = false; }

  /// Seconds of game time since start; the step's time inside a physics step.
  double now() const { return in_step_ ? fixed_time_ : time_; }
  /// Length of the current frame, or of the physics step inside one (game seconds).
  double delta() const { return in_step_ ? kFixedStep : delta_; }
  double unscaled_delta() const { return unscaled_delta_; }
  double unscaled_time() const { return unscaled_time_; }
  double fixed_time() const { return fixed_time_; }
  float time_scale() const { return time_scale_; }
  /// Negative scales are treated as 0.
  void set_time_scale(float s) { time_scale_ = s < 0 ? 0 : s; }
  int64_t frame_count() const { return frame_count_; }
  int64_t step_count() const { return step_count_; }
  bool in_step() const { return in_step_; }

 private:
  double time_ = 0;
  double fixed_time_ = 0;
  double delta_ = 0;
  double unscaled_delta_ = 0;
  double unscaled_time_ = 0;
  float time_scale_ = 1;
  int64_t frame_count_ = 0;
  int64_t step_count_ = 0;
  bool in_step_ = false;
};

}  // namespace ht
